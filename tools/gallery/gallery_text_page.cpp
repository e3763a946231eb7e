// The "text" page: edit text boxes in each line mode. Single-line boxes (empty, long enough to
// scroll sideways, digits only with a commit on every key, restricted keys, read-only), a
// wrapped box that grows with its text, and a box that scrolls inside a scroll area.
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_page_widgets.h"

#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_edit_text.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_scroller.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_gui_text.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

using gallery::card;
constexpr int k_box_font = 4;
constexpr std::int32_t k_inset = 6;  // between a box's edges and its text

enum : std::int32_t { id_folder = 1, id_name, id_path, id_year, id_code, id_read_only, id_search, id_notes, id_log };

// The page's texts by box id; the year keeps digits only, the read-only box refuses the focus.
class page_texts : public gui_text_provider {
public:
    void get_text(std::int32_t id, std::string& out) override { out = m_text[id]; }
    bool set_text(std::int32_t id, const std::string& text) override
    {
        if (id == id_read_only) return false;
        std::string kept = text;
        if (id == id_year) std::erase_if(kept, [](char c) { return c < '0' || c > '9'; });
        m_text[id] = kept;
        return true;
    }
    bool is_editable(std::int32_t id) override { return id != id_read_only; }
    void add_text_listener(std::int32_t, UTL_listener*, std::uint64_t, std::uint64_t) override {}

    std::map<std::int32_t, std::string> m_text;
};

// The page's background card, which keeps the page's texts.
class page_root : public card {
public:
    page_root(gui_widget* parent, gui_rect r) : card(parent, r, gallery::k_background) {}
    // Typing starts in this box: it takes the focus when the page is first drawn, since a page
    // is built before its root joins the window's focus chain.
    void focus_first(gui_edit_text* box) { m_first = box; }
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect& visible) override
    {
        card::draw(b, r, visible);
        if (m_first) GUI_take_focus(std::exchange(m_first, nullptr));
    }
    // The boxes go before the texts they read: a box that holds the focus hands its text over
    // when it goes.
    ~page_root() override
    {
        while (!children().empty()) delete children().front();
    }
    page_texts m_texts;

private:
    gui_edit_text* m_first = nullptr;
};

// A card whose wrapped box grows downwards with its text, as far as the card leaves room.
class grow_card : public card {
public:
    grow_card(gui_widget* parent, gui_rect r, std::int32_t box_top, std::int32_t lowest)
        : card(parent, r), m_box_top(box_top), m_lowest(lowest)
    {
    }
    void set_box(gui_edit_text* box) { m_box = box; }
    void layout_children() override
    {
        if (!m_box) return;
        gui_rect r = m_box->get_bounds();
        // The box's own measure allows for an inset of 3; these boxes keep more room.
        const std::int32_t h = std::max(m_box->get_measured_height(r.width()), m_box->text_height() + 2 * k_inset);
        r.bottom = std::max(m_lowest, m_box_top - h);
        r.top = m_box_top;
        m_box->set_bounds(r);
    }

private:
    gui_edit_text* m_box = nullptr;
    std::int32_t m_box_top, m_lowest;
};

// A text field's frame around a vertical scroll area.
class scroll_frame : public gui_widget {
public:
    scroll_frame(gui_widget* parent, gui_rect frame) : gui_widget(parent, 0)
    {
        set_bounds(frame);
        m_area = new gui_scroll_controller(false, true, "", this, &GUI_installer_style_table());
        m_area->set_bounds({frame.left + 2, frame.bottom + 2, frame.right - 2, frame.top - 2});
    }
    void draw(OGL_draw_batcher*, const gui_rect& r, const gui_rect&) override
    {
        GUI_draw_nine_slice("fill_box_text.png", r.left, r.bottom, r.right, r.top, 0, 0, 1, 2, 3, 3, 0, 56, 1.0f);
    }
    gui_scroll_controller* area() const { return m_area; }

private:
    gui_scroll_controller* m_area;
};

// The box inside a scroll frame: the frame draws the field's frame.
class framed_box : public gui_edit_text {
public:
    using gui_edit_text::gui_edit_text;
    void draw_background(OGL_draw_batcher*, const gui_rect&) override {}
};

gui_edit_text* setup(gui_edit_text* b, gui_rect r)
{
    b->set_focus_image("focus_res_major.png");
    b->set_bounds(r);
    b->relayout();
    return b;
}

gui_edit_text* box(gui_widget* parent, page_texts* texts, std::int32_t id, gui_rect r, std::int32_t mode,
                   bool commit_every_key = false, int font = k_box_font, const char* image = "fill_box_text.png")
{
    return setup(
        new gui_edit_text(id, texts, GUI_get_font(font), parent, commit_every_key, mode, r.width() - 6, k_inset, image),
        r);
}

// A box as high as its text with the inset around it, at least `minimum`.
void fit_height(gui_edit_text* b, std::int32_t top, std::int32_t minimum)
{
    gui_rect r = b->get_bounds();
    const std::int32_t h = std::max(b->text_height() + 2 * k_inset, minimum);
    r.bottom = top - h;
    r.top = top;
    b->set_bounds(r);
    b->relayout();
}

// The installer's own fields, made by its style kit: a labelled box sized in characters with a
// note, and the installation folder's name with its path and a button.
class installer_fields : public gui_layout_widget_controller {
public:
    enum : std::int32_t { id_port = 1, id_folder_name, id_folder_path, id_change };
    installer_fields() : gui_layout_widget_controller("Installer fields")
    {
        m_text = {{id_port, "8080"}, {id_folder_name, "Talvor 11"}};
        gui_layout_builder b = STYLE_init_builder(this);
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Installer fields");
        b.set_padding_and_spacing(0, 0, 0, 0, 14);
        STYLE_add_editable_text(b, "Proxy port", "on the proxy server", id_port, 6, false, true);
        STYLE_add_file_name_field(b, "Folder name", id_folder_name, id_folder_path, "Change", id_change, 1);
        b.end_container();
        b.install_root();
    }
    void get_text(std::int32_t id, std::string& out) override
    {
        if (id == id_folder_path) out = "Installs into /home/pilot/" + m_text[id_folder_name];
        else out = m_text[id];
    }
    bool set_text(std::int32_t id, const std::string& text) override
    {
        m_text[id] = text;
        if (id == id_folder_name) root_widget()->invalidate(GUI_DIRTY_ALL);  // the path follows the name
        return true;
    }
    bool is_editable(std::int32_t id) override { return id == id_port || id == id_folder_name; }

private:
    std::map<std::int32_t, std::string> m_text;
};

// Holds a controller whose tree it shows; the controller goes first, taking its tree along.
class controller_card : public card {
public:
    controller_card(gui_widget* parent, gui_rect r, std::unique_ptr<gui_widget_controller> c, gui_rect content)
        : card(parent, r), m_controller(std::move(c))
    {
        m_controller->root_widget()->set_parent(this);
        m_controller->root_widget()->layout(content);
    }
    ~controller_card() override { m_controller.reset(); }

private:
    std::unique_ptr<gui_widget_controller> m_controller;
};

const char* const k_notes =
    "Scenery packs install beside the simulator and can be added or removed at any time. "
    "Type here: lines wrap at the width of the box, and the box grows with its text.";

// Release notes of several versions: more lines than the area shows.
std::string release_log()
{
    const char* const versions[][4] = {
        {"11.4", "Faster checksum pass over large installations.",
         "Scenery for Z\xC3\xBCrich, M\xC3\xBCnchen and S\xC3\xA3o Paulo refreshed.",
         "Paste keeps a path on one line in single-line fields."},
        {"11.3", "Downloads resume after a lost connection.", "The installer remembers the last folder you picked.",
         "Clearer messages when the disc is full."},
        {"11.2", "Help texts translated into eight languages.", "Smaller memory use while unpacking.",
         "Fixed: a folder name with a trailing space."},
        {"11.1", "Keyboard: Tab moves between fields, Escape drops your edit.", "Fixed: the progress bar jumping back.",
         "Fixed: a crash when the network went away during a check."},
        {"11.0", "A new installer that updates by checksum.", "Scenery regions picked on a world map.",
         "Installs from discs or over the network."},
        {"10.6", "Aircraft liveries download in the background.", "Fixed: the log missing on a read-only desktop.",
         "Quicker start on slow discs."},
        {"10.5", "Proxy settings taken from the system.", "The update check runs once a day.",
         "Fixed: two windows after a quick double click."},
        {"10.4", "Large scenery files resume where they stopped.", "Clearer progress while unpacking.",
         "Fixed: folder names with accents."},
        {"10.3", "Disc changes noticed without a restart.", "The simulator starts from the last screen.",
         "Fixed: a wrong free-space figure on large disks."},
        {"10.2", "Installs into a folder of your choice.", "Removes scenery you no longer want.",
         "Checks files before the simulator starts."},
    };
    std::string text;
    for (const auto& v : versions) {
        text += std::string("Version ") + v[0] + "\n";
        for (int i = 1; i < 4; ++i) text += std::string("  \xE2\x80\xA2 ") + v[i] + "\n";
        text += "\n";
    }
    return text + "The notes scroll with the wheel, the bar, or as the caret moves.";
}

}  // namespace

void gallery_build_text(gui_widget* page, int width, int height)
{
    GUI_install_fonts();
    OGL_draw_batcher& batcher = OGL_batcher();
    if (!batcher.is_ready()) batcher.init(1048576, 16384);
    const int W = width, H = height, m = 20;
    page_root& root = *new page_root(page, {0, 0, W, H});
    page_texts* texts = &root.m_texts;
    texts->m_text = {
        {id_path, "/home/pilot/Talvor Flight Simulator/Custom Scenery/Europe/Switzerland"},
        {id_year, "2026"},
        {id_code, "EU-ALPS 2"},
        {id_read_only, "Talvor 11 (installed)"},
        {id_search, "Z\xC3\xBCrich"},
        {id_notes, k_notes},
        {id_log, release_log()},
    };

    gallery_label(&root, {m, H - 64, W - m, H - m}, "Text", 21);
    gallery_label(&root, {m + 84, H - 58, W - m, H - 30}, "Edit boxes on one line, wrapped, and in a scroll area", 10);

    // Column 1: single-line boxes, each under its caption.
    const int c1 = m, c1w = W / 2 - m - m / 2, bw = c1w - 32;
    int top = H - 76;
    const struct {
        std::int32_t id;
        const char* caption;
        bool commit_every_key;
    } rows[] = {
        {id_folder, "Folder name", false},
        {id_name, "Your name", false},
        {id_path, "Installation folder (scrolls sideways)", false},
        {id_year, "Year (digits only, kept on every key)", true},
        {id_code, "Region code (letters, digits, space, + and -)", false},
        {id_read_only, "Installed version (read only)", false},
    };
    const int row_h = 58;
    auto* single = new card(&root, {c1, top - 52 - 6 * row_h, c1 + c1w, top});
    gallery_label(single, {c1 + 16, top - 34, c1 + c1w, top - 12}, "Single line", 28);
    gui_edit_text* first = nullptr;
    int y = top - 44;
    for (const auto& r : rows) {
        gallery_label(single, {c1 + 16, y - 20, c1 + c1w - 16, y}, r.caption, 5);
        gui_edit_text* b = box(single, texts, r.id, {c1 + 16, y - 46, c1 + 16 + bw, y - 22}, GUI_EDIT_SINGLE_LINE,
                               r.commit_every_key);
        b->set_label(r.caption);
        if (r.id == id_code) b->set_key_mask(GUI_KEYS_EDIT_RESTRICTED);
        if (!first) first = b;
        y -= row_h;
    }
    top -= 52 + 6 * row_h + m;
    auto* spacious = new card(&root, {c1, top - 96, c1 + c1w, top});
    gallery_label(spacious, {c1 + 16, top - 34, c1 + c1w, top - 12}, "Spacious", 28);
    box(spacious, texts, id_search, {c1 + 16, top - 84, c1 + 16 + bw, top - 46}, GUI_EDIT_SINGLE_LINE, false, 6,
        "fill_box_text_spacious.png")
        ->set_label("Search scenery");

    // Column 2: a wrapped box that grows with its text, and a box in a scroll area.
    const int c2 = W / 2 + m / 2, c2w = W - m - c2, bw2 = c2w - 32;
    top = H - 76;
    gui_edit_text* notes = box(&root, texts, id_notes, {c2 + 16, top - 100, c2 + 16 + bw2, top - 44}, GUI_EDIT_WRAPPED);
    fit_height(notes, top - 44, 40);
    // Room for three more lines before the caption.
    const int notes_h = notes->get_bounds().height() + 3 * static_cast<int>(notes->line_height());
    auto* wrapped_card = new grow_card(&root, {c2, top - 44 - notes_h - 40, c2 + c2w, top}, top - 44,
                                       top - 44 - notes_h);
    notes->set_parent(wrapped_card);
    wrapped_card->set_box(notes);
    notes->set_label("Notes");
    notes->set_selection(0, 13);  // a wrapped box shows its selection without the focus too
    gallery_label(wrapped_card, {c2 + 16, top - 34, c2 + c2w, top - 12}, "Wrapped", 28);
    gallery_label(wrapped_card, {c2 + 16, top - 44 - notes_h - 30, c2 + c2w - 16, top - 44 - notes_h - 10},
                  "It grows with its text, and shows its selection without the focus.", 33);

    top -= 44 + notes_h + 40 + m;
    const int fields_h = 196;
    auto* fields = new controller_card(&root, {c2, top - fields_h, c2 + c2w, top}, std::make_unique<installer_fields>(),
                                       {c2 + 16, top - fields_h + 12, c2 + c2w - 16, top - 44});
    gallery_label(fields, {c2 + 16, top - 34, c2 + c2w, top - 12}, "Installer fields", 28);
    top -= fields_h + m;
    auto* scrolled_card = new card(&root, {c2, m, c2 + c2w, top});
    gallery_label(scrolled_card, {c2 + 16, top - 34, c2 + c2w, top - 12}, "In a scroll area", 28);
    auto* frame = new scroll_frame(scrolled_card, {c2 + 16, m + 16, c2 + 16 + bw2, top - 44});
    auto* log = new framed_box(id_log, texts, GUI_get_font(k_box_font), frame->area()->scroller(), false,
                               GUI_EDIT_SCROLLED, bw2 - 10, k_inset, "fill_box_text.png");
    log->set_focus_image("focus_res_major.png");
    log->set_label("Release notes");
    frame->area()->layout();

    // Under column 1: what the keys do in a box.
    top = H - 76 - 52 - 6 * row_h - m - 96 - m;
    if (top - m < 100) {  // a small window has no room for it
        root.focus_first(first);
        return;
    }
    auto* keys = new card(&root, {c1, m, c1 + c1w, top});
    gallery_label(keys, {c1 + 16, top - 34, c1 + c1w, top - 12}, "Keys in a box", 28);
    const char* const key_rows[][2] = {
        {"Ctrl+A", "Select everything"},
        {"Ctrl+C, Ctrl+X", "Copy or cut the selection"},
        {"Ctrl+V", "Paste; one line drops line breaks"},
        {"Shift+arrows, Shift+click", "Extend the selection"},
        {"Home, End", "Start or end of the text"},
        {"Escape", "Drop the edit and leave the box"},
        {"Return", "Leave a single-line box; a new line in the others"},
        {"Tab", "Next box; the text goes back when the focus leaves"},
    };
    int ky = top - 44;
    for (const auto& k : key_rows) {
        if (ky - 20 < m + 8) break;
        gallery_label(keys, {c1 + 16, ky - 20, c1 + 206, ky}, k[0], 5);
        gallery_label(keys, {c1 + 212, ky - 20, c1 + c1w - 16, ky}, k[1], 33);
        ky -= 26;
    }

    root.focus_first(first);
}
