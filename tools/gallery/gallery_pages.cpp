/*
 * Looks pages up by name and draws one as a still, keeping its widget tree from frame to frame.
 * The first draw builds the tree through the page's build function; later draws lay it out again,
 * draw it, put the floating windows over it and let the toolkit idle. One shared record holds the
 * tree, the page and size it was built for, and the off-screen switch. Changing the switch or
 * releasing the page drops the tree, and the next draw builds a new one.
 */
#include "tools/gallery/gallery_pages.h"

#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_immediate_draw.h"

#include <memory>

namespace {

// Pages add themselves here.
const std::vector<gallery_page> k_pages = {
    {"materials", &gallery_build_materials},
    {"scroll", &gallery_build_scroll},
    {"buttons", &gallery_build_buttons},
    {"windows", &gallery_build_windows},
    {"helptips", &gallery_build_helptips},
    {"controls", &gallery_build_controls},
    {"popups", &gallery_build_popups},
    {"dialogs", &gallery_build_dialogs},
    {"loading", &gallery_build_loading},
    {"dropdown", &gallery_build_dropdown},
    {"text", &gallery_build_text},
    {"language", &gallery_build_language},
    {"installer", &gallery_build_installer},
};

struct still_page {
    const gallery_page* page = nullptr;
    int width = 0, height = 0;
    bool offscreen = false;
    std::unique_ptr<gui_widget> root;
};

// Draws its one child into a pool target and composites the picture at alpha 1: the page looks
// the same, and the frame pays for the off-screen path.
class offscreen_root : public gui_widget {
public:
    offscreen_root() : gui_widget(nullptr, GUI_STYLE_CHILD_DRAW_MODE) {}
    int child_draw_mode(int, gui_widget*, gui_rect&, OGL_fbo*&) override { return GUI_CHILD_POOL_TARGET; }
    void composite_child(int, gui_widget*, OGL_fbo* target, const gui_rect&, const gui_rect& r) override
    {
        GUI_draw_target(&OGL_batcher(), target, r, 1.0f);
        OGL_batcher().flush_and_reset();
    }
};

still_page& still()
{
    static still_page s;
    return s;
}

}  // namespace

const std::vector<gallery_page>& gallery_pages() { return k_pages; }

gui_text* gallery_label(gui_widget* parent, gui_rect r, const std::string& text, int style, int align, bool wrap)
{
    auto* t = new gui_text(-1, new gui_simple_text_provider(text), style, parent, true);
    t->set_alignment(align);
    t->set_wrap(wrap);
    t->set_bounds(r);
    return t;
}

const gallery_page* gallery_find_page(const std::string& name)
{
    for (const gallery_page& p : k_pages)
        if (name == p.name) return &p;
    return nullptr;
}

void gallery_draw_page_still(const gallery_page& page, int width, int height)
{
    still_page& s = still();
    const gui_rect bounds{0, 0, width, height};
    // Pages are compared by address, which works because gallery_find_page returns pointers into
    // the constant table. An empty root forces a rebuild even when page and size still match.
    if (s.page != &page || s.width != width || s.height != height || !s.root) {
        s.root.reset();
        GUI_idle();  // widgets queued for deletion go before the new tree
        gui_widget* content = nullptr;
        if (s.offscreen) {
            s.root = std::make_unique<offscreen_root>();
            // The page gets one widget between itself and the root. Built directly on the root,
            // each of its top-level widgets would be a child to draw into a target of its own.
            content = new gui_widget(s.root.get(), 0);
            content->set_bounds(bounds);
        } else {
            s.root = std::make_unique<gui_widget>(nullptr, 0);
            content = s.root.get();
        }
        s.root->set_bounds(bounds);
        page.build(content, width, height);
        s.page = &page;
        s.width = width;
        s.height = height;
    }
    s.root->layout();
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    GUI_draw_tree(s.root.get(), bounds);
    gallery_draw_windows();
    GUI_idle();
}

void gallery_set_page_offscreen(bool on)
{
    // The switch is read only while a tree is being built, so the present tree has to go for it to
    // take effect.
    still().offscreen = on;
    still().root.reset();
}

void gallery_release_page_still()
{
    // Windows close before the page's tree goes. The idle call at the end clears widgets still
    // queued for deletion, since no later frame may come to do it.
    gallery_windows_end();
    still().root.reset();
    still().page = nullptr;
    GUI_idle();
}
