// The "popups", "dialogs" and "loading" pages. Popups: the installer's main screen with its long
// list of scenery regions in a scroll area, and the modal settings popup fading in over it while
// the rest dims; once faded in, the popup's "Connection" list hangs open below its field. The
// main screen's "Settings" opens the popup again after "Done", "Cancel", Return or Escape.
// Dialogs: two centred dialogs. Loading: the loading screen with a status and a half-full bar.
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_panel.h"

#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_dropdown.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_loading_screen.h"
#include "core/GUI/GUI_popup.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/GUI/GUI_window_host.h"
#include "core/OGL/OGL_draw_batcher.h"

#include <array>
#include <memory>
#include <vector>

namespace {

// A widget that shows controllers' trees inside the page. The controllers own their trees, so
// they go first: their root widgets leave this widget before it deletes its other children.
class controller_host : public gui_widget {
public:
    controller_host(gui_widget* parent, gui_rect r) : gui_widget(parent, 0) { set_bounds(r); }
    ~controller_host() override { m_screens.clear(); }
    // The controller's tree fills r.
    void show(std::unique_ptr<gui_widget_controller> c, gui_rect r)
    {
        c->root_widget()->set_parent(this);
        c->root_widget()->layout(r);
        m_screens.push_back(std::move(c));
    }

private:
    std::vector<std::unique_ptr<gui_widget_controller>> m_screens;
};

// Square corners unless asked.
class fill : public gallery_panel {
public:
    fill(gui_widget* parent, gui_rect r, int color, int radius = 0)
        : gallery_panel(parent, r, color, static_cast<float>(radius))
    {
    }
};

gui_text* label(gui_widget* parent, gui_rect r, const std::string& text, int style, int align = 0)
{
    return gallery_label(parent, r, text, style, align, false);
}

// The page's own windows close with it; a popup the user closed has deleted itself already.
class windows_owner : public gui_widget {
public:
    explicit windows_owner(gui_widget* parent) : gui_widget(parent, 0) {}
    ~windows_owner() override;
};

// The installer's network settings, as a popup. The page's first popup opens its "Connection"
// list once it has faded in (0.25 s; the timer waits 0.4 s), so the list hangs open below its
// field over the finished popup rather than opaque over a half-faded one.
class settings_popup : public popup_widget_controller, public gui_timer {
public:
    static constexpr std::int32_t k_connection = 4;

    explicit settings_popup(bool open_list_later)
        : popup_widget_controller("Network settings", "Done", "Cancel", nullptr, 0, 0, 0, 0), gui_timer(0.4f)
    {
        build_layout(false);
        if (open_list_later) start();
    }
    void build_content(gui_layout_builder& b) override
    {
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Settings");
        b.set_padding_and_spacing(0, 0, 0, 4, 12);
        STYLE_add_dropdown(b, "Connection", k_connection, 34);
        STYLE_add_checkbox_row(b, "Use a proxy server", 1, "", true);
        STYLE_add_checkbox_row(b, "Keep downloaded files after installing", 2, "", true);
        STYLE_add_checkbox_row(b, "Send anonymous usage data", 3, "", true);
        b.end_container();
    }
    void tick() override
    {
        stop();
        open_connection_list();
    }
    void open_connection_list()
    {
        if (auto* d = dynamic_cast<gui_dropdown*>(find_widget(k_connection))) d->open_list();
    }
    float get_value(std::int32_t id) override { return id >= 1 && id <= 3 && m_checked[id - 1] ? 1.0f : 0.0f; }
    void set_value(std::int32_t id, float value) override
    {
        if (id >= 1 && id <= 3) m_checked[id - 1] = value != 0;
        popup_widget_controller::set_value(id, value);
    }
    std::int32_t item_count(std::int32_t id) override
    {
        return id == k_connection ? static_cast<std::int32_t>(k_connections.size()) : 0;
    }
    std::string item_text(std::int32_t id, std::int32_t i) override
    {
        return id == k_connection && i >= 0 && i < item_count(id) ? k_connections[static_cast<std::size_t>(i)] : "";
    }
    std::int32_t item_value(std::int32_t, std::int32_t i) override { return i; }
    void set_selection(std::int32_t id, std::int32_t i) override
    {
        if (id == k_connection) m_connection = i;
    }
    std::int32_t get_selection(std::int32_t id) override { return id == k_connection ? m_connection : -1; }

private:
    static constexpr std::array<const char*, 4> k_connections = {"Automatic", "Direct to the internet",
                                                                 "Through a proxy server", "Offline: discs only"};
    std::array<bool, 3> m_checked = {false, true, false};
    std::int32_t m_connection = 0;
};

// Opens the settings popup centred over the main window, fading in over 0.25 s while the rest
// dims. A still page has no clock to run the fade: it shows the end at once, the list open.
void open_settings(bool first)
{
    auto* popup = new settings_popup(first && !gallery_windows_still());
    STYLE_begin_popup_window(popup, 500, 320, GUI_LAYER_MODAL);
    if (first && gallery_windows_still()) {
        GUI_window_mgr()->set_window_visible(popup, true, GUI_TRANSITION_NONE, 0);
        // The list goes below its field, so the field needs its place first.
        gallery_layout_windows();
        popup->open_connection_list();
    }
}

// The installer's main screen in miniature, a window of the desktop filling the main window (so
// its buttons take input live): the scenery regions in a long scroll area, the action bar, and
// "Settings" opening the popup.
class main_screen : public gui_layout_widget_controller {
public:
    static constexpr std::int32_t k_settings = 74, k_install = 1, k_first_region = 100;

    main_screen() : gui_layout_widget_controller("Main screen")
    {
        gui_layout_builder b = STYLE_init_builder(this);
        // The picture covers the screen and is cut at its edges.
        b.push_container(new gui_unary_container(nullptr, GUI_STYLE_CLIP));
        b.begin_packer_with_background("image_background_screenshot_ins.png", 4, "Main screen");
        b.pack_bottom();
        b.begin_row_with_padding(GUI_ALIGN_FILL, GUI_ALIGN_CENTER, 24, 20, 24, 20, 16, "Action bar");
        b.add_solid_background(41, 0.85f);
        b.add_label("Ready to install 4.12 GB", 3);
        b.set_next_weight(0);
        STYLE_add_tertiary_button(b, "Settings", k_settings, 15, 12);
        STYLE_add_minor_button(b, "Install", k_install, 15, 10);
        b.end_container();
        b.pack_top();
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Title");
        b.set_padding_and_spacing(24, 20, 24, 24, 6);
        b.add_label("Talvor Installer", 21);
        b.add_label("Choose what to install, then press Install.", 3);
        b.end_container();
        // The card takes a third of the width; the rest shows the picture.
        b.pack_fill();
        b.begin_weighted_row(GUI_ALIGN_FILL, "Body");
        b.set_padding_and_spacing(24, 24, 24, 0, 24);
        b.set_next_weight(34);
        b.begin_packer("Scenery regions");
        b.add_rounded_background(8, 41, 0.85f);
        b.set_packer_padding(16, 16);
        b.pack_top();
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Regions header");
        b.set_padding_and_spacing(0, 12, 0, 0, 4);
        b.add_label("Scenery regions", STYLE_HEADER_TEXT);
        b.add_label("Ticked regions are installed. Scroll for more.", 10);
        b.end_container();
        b.pack_fill();
        b.begin_vertical_scroll_area();
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Regions");
        b.set_padding_and_spacing(0, 4, 12, 0, 6);
        for (std::size_t i = 0; i < k_regions.size(); ++i)
            STYLE_add_checkbox_row(b, k_regions[i], k_first_region + static_cast<std::int32_t>(i), "", true);
        b.end_container();
        b.end_container();
        b.end_container();
        b.set_next_weight(66);
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_BOTTOM, "Gallery note");
        b.add_label("Centred dialogs: see the page \"dialogs\".", 10);
        b.set_label_alignment(2);
        b.end_container();
        b.end_container();
        b.end_container();
        b.end_container();
        b.install_root();
        for (std::size_t i = 0; i < k_regions.size(); ++i) m_ticked.push_back(i % 3 != 1);
    }
    void execute(std::int32_t command) override
    {
        // One settings popup at a time: its barrier keeps presses away while it shows.
        if (command == k_settings) open_settings(false);
    }
    float get_value(std::int32_t id) override
    {
        const std::size_t i = static_cast<std::size_t>(id - k_first_region);
        return id >= k_first_region && i < m_ticked.size() && m_ticked[i] ? 1.0f : 0.0f;
    }
    void set_value(std::int32_t id, float value) override
    {
        const std::size_t i = static_cast<std::size_t>(id - k_first_region);
        if (id >= k_first_region && i < m_ticked.size()) m_ticked[i] = value != 0;
        gui_layout_widget_controller::set_value(id, value);
    }

private:
    // More than the card shows at any usual size: the list scrolls.
    static constexpr std::array<const char*, 48> k_regions = {"Alaska",
                                                              "Pacific Northwest",
                                                              "California",
                                                              "Rocky Mountains",
                                                              "Southwest",
                                                              "Great Plains",
                                                              "Great Lakes",
                                                              "Gulf Coast",
                                                              "Florida",
                                                              "Northeast",
                                                              "Eastern Canada",
                                                              "Western Canada",
                                                              "Hawaii",
                                                              "Mexico",
                                                              "Central America",
                                                              "Caribbean",
                                                              "Andes",
                                                              "Amazon Basin",
                                                              "Southern Cone",
                                                              "Greenland",
                                                              "Iceland",
                                                              "British Isles",
                                                              "Scandinavia",
                                                              "Benelux",
                                                              "France",
                                                              "Iberia",
                                                              "Alps",
                                                              "Central Europe",
                                                              "Italy",
                                                              "Balkans",
                                                              "Eastern Europe",
                                                              "Turkey",
                                                              "Middle East",
                                                              "North Africa",
                                                              "West Africa",
                                                              "East Africa",
                                                              "Southern Africa",
                                                              "Central Asia",
                                                              "Russia: West",
                                                              "Siberia",
                                                              "India",
                                                              "China",
                                                              "Japan",
                                                              "Korea",
                                                              "Southeast Asia",
                                                              "Indonesia",
                                                              "Australia",
                                                              "New Zealand"};
    std::vector<bool> m_ticked;
};

windows_owner::~windows_owner()
{
    gui_floating_window_mgr* mgr = GUI_window_mgr();
    std::vector<gui_widget_controller*> ours;
    for (gui_floating_window_controller* w : mgr->desktop()->windows())
        if (dynamic_cast<main_screen*>(w->content()) || dynamic_cast<settings_popup*>(w->content()))
            ours.push_back(w->content());
    for (gui_widget_controller* c : ours) mgr->close_window(c, true);
}

// Dialogs in the centred frame: the installer asking before it replaces a changed file (three
// buttons), and the language choice (one).
class file_dialog : public gui_layout_widget_controller {
public:
    file_dialog() : gui_layout_widget_controller("File modified dialog")
    {
        gui_layout_builder b = STYLE_init_builder(this);
        STYLE_begin_centered_window(b, "File changes detected", "Replace", 2, "Keep the Old File", 1, "Cancel", 4, 60);
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Message");
        b.add_label(
            "Aircraft/Cessna 172/c172.acf was changed since it was installed. Replace it with the new "
            "version, or keep your copy?",
            3);
        b.end_container();
        STYLE_end_centered_window(b);
        b.install_root();
    }
    // Shows the second button.
    float get_value(std::int32_t id) override { return id == 1 ? 1.0f : 0.0f; }
};

class language_dialog : public gui_layout_widget_controller {
public:
    language_dialog() : gui_layout_widget_controller("Language dialog")
    {
        gui_layout_builder b = STYLE_init_builder(this);
        STYLE_begin_centered_window(b, "Language", "Set Language", 1, "", -1, "", -1, 60);
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Languages");
        b.add_label(
            "The installer's texts will appear in English. Its other languages are German, French, "
            "Italian, Spanish, Portuguese, Russian, Chinese and Japanese.",
            3);
        b.end_container();
        STYLE_end_centered_window(b);
        b.install_root();
    }
};

}  // namespace

void gallery_build_popups(gui_widget* page, int width, int height)
{
    GUI_install_fonts();
    OGL_draw_batcher& batcher = OGL_batcher();
    if (!batcher.is_ready()) batcher.init(1048576, 16384);
    new windows_owner(page);
    gui_floating_window_mgr* mgr = GUI_window_mgr();
    auto* screen = new main_screen();
    mgr->open_window(screen, 0, 1, false);
    mgr->set_window_rect(screen, {0, 0, width, height});
    mgr->set_window_visible(screen, true, GUI_TRANSITION_NONE, 0);
    open_settings(true);
}

void gallery_build_dialogs(gui_widget* page, int width, int height)
{
    GUI_install_fonts();
    OGL_draw_batcher& batcher = OGL_batcher();
    if (!batcher.is_ready()) batcher.init(1048576, 16384);
    const int m = 24, W = width, H = height;
    auto* bg = new fill(page, {0, 0, W, H}, 42);
    // The first child is drawn last: the screens lie over the captions.
    auto* host = new controller_host(bg, {0, 0, W, H});
    label(bg, {m, H - 64, W - m, H - m}, "Dialogs", 21);
    label(bg, {m + 140, H - 58, W - m, H - 30}, "Centred dialogs with three buttons and with one", 10);
    const int top = H - 96, half = (top - 28 - m - 28 - m) / 2;
    const gui_rect upper{m, top - 28 - half, W - m, top - 28};
    const gui_rect lower{m, m, W - m, m + half};
    label(bg, {upper.left, top - 22, upper.right, top}, "File changes", 28);
    label(bg, {lower.left, lower.top + 6, lower.right, lower.top + 28}, "Language", 28);
    host->show(std::make_unique<file_dialog>(), upper);
    host->show(std::make_unique<language_dialog>(), lower);
}

void gallery_build_loading(gui_widget* page, int width, int height)
{
    GUI_install_fonts();
    OGL_draw_batcher& batcher = OGL_batcher();
    if (!batcher.is_ready()) batcher.init(1048576, 16384);
    auto* host = new controller_host(page, {0, 0, width, height});
    auto screen = std::make_unique<ui_screen_loading>(false);
    screen->set_status("Loading textures", 0.5f);
    host->show(std::move(screen), {0, 0, width, height});
}
