// The "installer" page: the installer's own small screens as a wizard page shows them. At the left
// the picker of an existing installation with three known copies, the second one chosen; at the
// right the disk-space line over a volume with room to spare and the support button.
// The "installer-setup" page: the screens of a new installation. At the left the licence page;
// at the right the placing of the new installation, and the settings popup over everything.
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_panel.h"

#include "app/Installer-f/screens/ins_ui_eula.h"
#include "app/Installer-f/screens/ins_ui_get_support.h"
#include "app/Installer-f/screens/ins_ui_pick_dest.h"
#include "app/Installer-f/screens/ins_ui_pick_install.h"
#include "app/Installer-f/screens/ins_ui_settings.h"
#include "app/Installer-f/screens/ins_ui_show_disk_space.h"
#include "app/Installer-f/texts/INS_format.h"
#include "core/GUI/GUI_fonts.h"
#include "core/installer/INS_engine_state.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_style_kit.h"

#include <memory>
#include <vector>

namespace {

// Holds the screens' controllers; their trees are its children and leave before it goes.
class screen_host : public gui_widget {
public:
    screen_host(gui_widget* parent, gui_rect r) : gui_widget(parent, 0) { set_bounds(r); }
    ~screen_host() override { m_screens.clear(); }
    void show(std::unique_ptr<gui_widget_controller> c, gui_rect r)
    {
        // Bindings and squishers hear the controller only while its tree shows: lay it out, let
        // them hear, and lay it out again with what they heard.
        c->root_widget()->set_parent(this);
        c->root_widget()->layout(r);
        c->per_frame_update();
        c->refresh_listeners();
        c->root_widget()->layout(r);
        m_screens.push_back(std::move(c));
    }

private:
    std::vector<std::unique_ptr<gui_widget_controller>> m_screens;
};

// The engine state the installer pages show, which outlives their screens (the settings popup
// closes by itself).
INS_engine_state& gallery_engine()
{
    static INS_engine_state engine;
    return engine;
}

}  // namespace

void gallery_build_installer(gui_widget* page, int width, int height)
{
    GUI_install_fonts();
    OGL_draw_batcher& batcher = OGL_batcher();
    if (!batcher.is_ready()) batcher.init(1048576, 16384);
    INS_engine_state& engine = gallery_engine();
    engine.reset();
    engine.m_known_installs = {"/home/ann/Talvor 11/", "/home/ann/Games/Talvor 11 beta/", "/data/sims/Talvor 11/"};
    engine.m_install_folder = engine.m_known_installs[1];
    engine.m_totals.m_disk_kib = 18.4 * 1024 * 1024;
    engine.m_totals.m_download_kib = 2.1 * 1024 * 1024;
    engine.m_directory_fetch_rate = 4.5e6f;
    INS_set_disk_space_provider(INS_fixed_disk_space(512ull << 30, 143ull << 30));

    const int m = 24, W = width, H = height;
    auto* bg = new gallery_panel(page, {0, 0, W, H}, 42, 0);
    // The first child is drawn last: the screens lie over the cards.
    auto* host = new screen_host(bg, {0, 0, W, H});
    gallery_label(bg, {m, H - 64, W - m, H - m}, "Installer screens", 21);
    const int mid = W / 2;
    const gui_rect left{m, m, mid - m / 2, H - 96};
    const gui_rect right_top{mid + m / 2, H / 2, W - m, H - 96};
    const gui_rect right_bottom{mid + m / 2, m, W - m, H / 2 - m};
    for (const gui_rect& r : {left, right_top, right_bottom}) new gallery_panel(bg, r, 41, 8);
    const auto inset = [](gui_rect r) { return gui_rect{r.left + 16, r.bottom + 16, r.right - 16, r.top - 16}; };
    host->show(
        std::make_unique<ins_ui_pick_dest>(engine, "The installer found the following copy of Talvor 11 to update.",
                                           "Please select which copy of Talvor 11 you would like to update."),
        inset(left));
    host->show(std::make_unique<ins_ui_show_disk_space>(engine, "You have enough free disk space to update Talvor 11.",
                                                        "You do not have enough free disk space to update Talvor 11."),
               inset(right_top));
    host->show(std::make_unique<ins_ui_get_support>(), inset(right_bottom));
}

namespace {

// The step's strings, which outlive the page's screens.
struct setup_state {
    bool agreed = true;
    bool send_usage = true;
    std::string folder = "/home/ann/Games/";
    std::string name = "Talvor 11";
};
setup_state& setup()
{
    static setup_state s;
    return s;
}

}  // namespace

void gallery_build_installer_setup(gui_widget* page, int width, int height)
{
    GUI_install_fonts();
    OGL_draw_batcher& batcher = OGL_batcher();
    if (!batcher.is_ready()) batcher.init(1048576, 16384);
    INS_engine_state& engine = gallery_engine();
    engine.reset();
    engine.m_totals.m_disk_kib = 18.4 * 1024 * 1024;
    INS_set_disk_space_provider(INS_fixed_disk_space(512ull << 30, 143ull << 30));

    const int m = 24, W = width, H = height;
    auto* bg = new gallery_panel(page, {0, 0, W, H}, 42, 0);
    auto* host = new screen_host(bg, {0, 0, W, H});
    gallery_label(bg, {m, H - 64, W - m, H - m}, "New installation", 21);
    const int split = W * 58 / 100;
    const gui_rect left{m, m, split - m / 2, H - 96};
    const gui_rect right{split + m / 2, H / 2, W - m, H - 96};
    for (const gui_rect& r : {left, right}) new gallery_panel(bg, r, 41, 8);
    const auto inset = [](gui_rect r) { return gui_rect{r.left + 16, r.bottom + 16, r.right - 16, r.top - 16}; };
    setup_state& st = setup();
    host->show(std::make_unique<ins_ui_eula>(&st.agreed, &st.send_usage, [](const std::string&) {}), inset(left));
    const INS_install_texts texts{"Talvor 11", "Please name the new installation.",
                                  "Where would you like to install Talvor 11?",
                                  "You have enough free disk space to install Talvor 11.",
                                  "You do not have enough free disk space to install Talvor 11."};
    host->show(std::make_unique<ins_ui_pick_install>(engine, &st.folder, &st.name, texts, UTL_postcard(nullptr, 0, 0),
                                                     [](const std::string&, const std::string&, const std::string&,
                                                        const std::string&) { return std::optional<std::string>(); }),
               inset(right));

    ins_ui_settings* settings = new ins_ui_settings(engine);
    ins_ui_settings::open(settings);
    if (gallery_windows_still()) {
        GUI_window_mgr()->set_window_visible(settings, true, GUI_TRANSITION_NONE, 0);
        gallery_layout_windows();
    }
}
