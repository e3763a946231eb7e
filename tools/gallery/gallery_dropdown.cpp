// The "dropdown" page: dropdown fields in a card with their labels; a short list open below its
// field, a list too long for the window open beside them (moved into the window, cut and
// scrolling), one disabled field.
// The page is a screen window on the desktop and its lists are floating windows above it, so a
// live page opens, chooses and closes like the program.
#include "tools/gallery/gallery_pages.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_dropdown.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_providers.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a page of dropdown fields inside a controller that is opened as a desktop window, not
// hung directly under the caller's root. The root receives only a small owner widget, whose
// destructor closes and frees that controller, so the page's lifetime follows the root's tree.
// Each field reads its items and selection from its own provider object, which also stores what is
// chosen. Everything is built first, then the window is opened, sized and shown, and two of the
// lists are opened last.
constexpr int k_background = 41, k_panel = 42;

// A fixed list held in memory. The first argument of each override is ignored, so one object
// answers alike for whichever id asks and should serve a single field.
class choices : public gui_dropdown_provider {
public:
    choices(std::vector<std::string> items, std::int32_t selection, bool enabled = true)
        : m_items(std::move(items)), m_selection(selection), m_enabled(enabled)
    {
    }
    std::int32_t item_count(std::int32_t) override { return static_cast<std::int32_t>(m_items.size()); }
    std::string item_text(std::int32_t, std::int32_t i) override
    {
        // An index outside the list, such as -1, yields an empty text instead of reading past the
        // vector.
        return i >= 0 && i < item_count(0) ? m_items[static_cast<size_t>(i)] : std::string();
    }
    // Stored without a range check; item_text copes with a bad index, but get_selection hands it
    // back as it is.
    void set_selection(std::int32_t, std::int32_t i) override { m_selection = i; }
    std::int32_t get_selection(std::int32_t) override { return m_selection; }
    // The items never change after construction, so there is never a change to report.
    bool items_changed(std::int32_t) override { return false; }
    bool is_enabled(std::int32_t) override { return m_enabled; }

private:
    std::vector<std::string> m_items;
    std::int32_t m_selection;
    bool m_enabled;
};

gui_widget* panel(gui_widget* parent, const gui_rect& r, int color)
{
    auto* w = new gui_widget(parent, 0);
    w->set_bounds(r);
    w->add_decorator(std::make_unique<gui_decorator_rounded_solid_bkgnd>(w, 8, color, 1.0f));
    return w;
}

gui_dropdown* dropdown(gui_widget* parent, const gui_rect& r, gui_dropdown_provider* items)
{
    // Both styles are filled in by id before the constructor call: the first goes to the field,
    // the second, passed last, to the list.
    gui_text_style field, list;
    GUI_text_style_for_id(39, field);
    GUI_text_style_for_id(41, list);
    auto* d = new gui_dropdown(1, "dropdown.png", "dropdown_expanded.png", "dropdown_expanded_bottom.png", items,
                               parent, field, true, "button_rad_v11_dropdown.png", list);
    d->set_bounds(r);
    return d;
}

// The page's screen: a window of the desktop, so that its fields and their lists share the
// desktop's input live.
class page_screen : public gui_layout_widget_controller {
public:
    page_screen() : gui_layout_widget_controller("Dropdown page") {}
};

// Takes the screen's window off the desktop when the page's tree goes.
class screen_owner : public gui_widget {
public:
    screen_owner(gui_widget* parent, gui_widget_controller* screen) : gui_widget(parent, 0), m_screen(screen) {}
    ~screen_owner() override
    {
        // The window must be closed before the delete, or the window manager would be left with a
        // pointer to a freed controller.
        GUI_window_mgr()->close_window(m_screen, false);
        delete m_screen;
    }

private:
    // Owned: this widget deletes it, so nothing else may.
    gui_widget_controller* m_screen;
};

}  // namespace

void gallery_build_dropdown(gui_widget* root, int W, int H)
{
    auto* screen = new page_screen();
    // The result is not kept because the parent link to root is what ties the owner, and through
    // it the screen, to the page's tree.
    new screen_owner(root, screen);
    // No parent here: this panel becomes the root of the screen's own tree in the next step.
    gui_widget* page = panel(nullptr, {0, 0, W, H}, k_background);
    screen->set_root_widget(page);
    // Y grows upwards and rectangles run left, bottom, right, top. For W = 1024 and H = 768, cw is
    // capped at 760, left is 132 and top is 736.
    const int m = 32, cw = std::min(W - 2 * m, 760), left = (W - cw) / 2, top = H - m;
    gui_widget* card = panel(page, {left, m, left + cw, top}, k_panel);
    gallery_label(card, {left + 32, top - 64, left + cw - 32, top - 24}, "Dropdowns", 21, 0, false);
    gallery_label(card, {left + 32, top - 92, left + cw / 2, top - 68},
                  "A press on a field opens its list; a long list scrolls", 10, 0, false);

    // Two columns of fields, each with its label above it.
    const int gap = 32, fw = (cw - 3 * gap) / 2, fh = 30, step = 72;
    // With cw = 760, fw is 332, so the columns start at left + 32 and left + 396, and the second
    // ends at left + 728, again 32 short of the card's edge.
    const int col1 = left + gap, col2 = col1 + fw + gap;
    // Takes the field's lower left corner. The label spans 36 to 58 above it, which leaves 14
    // below the next field up at a step of 72. Returns the dropdown so that a caller can open it.
    auto field = [&](int x, int y, const char* text, gui_dropdown_provider* items) {
        gallery_label(card, {x, y + fh + 6, x + fw, y + fh + 28}, text, 5, 0, false);
        return dropdown(card, {x, y, x + fw, y + fh}, items);
    };
    int y = top - 160;
    field(col1, y, "Language",
          new choices({"English", "Deutsch", "Español", "Français", "Italiano", "Português", "Русский", "中文"}, 0));
    field(col1, y - step, "Install from", new choices({"The network", "-", "Disc 1", "Disc 2", "Disc 3"}, 0));
    field(
        col1, y - 2 * step, "Scenery region",
        new choices({"North America", "South America", "Europe", "Africa", "Asia", "Australia", "-", "Everywhere"}, 2));
    // Kept to be opened at the end. The row at four steps is skipped, leaving free space under
    // this field for its list.
    gui_dropdown* open = field(col1, y - 3 * step, "Texture resolution",
                               new choices({"Low", "Medium", "High", "Maximum"}, 2));
    // The lowest field, its bottom at top - 520; a window less than 584 high would push it below
    // the card.
    field(col1, y - 5 * step, "Server (offline)", new choices({"Closest server"}, 0, false));
    // More airports than the window shows: the list is moved up into the window and scrolls.
    std::vector<std::string> airports;
    // Accented letters are UTF-8 bytes in hex escapes. Such an escape swallows every hex digit
    // after it, so a name with a to f right behind one needs its literal split there.
    for (const char* a : {"Aberdeen",
                          "Alicante",
                          "Amsterdam Schiphol",
                          "Athens",
                          "Barcelona El Prat",
                          "Basel",
                          "Belfast",
                          "Bergen",
                          "Berlin Brandenburg",
                          "Bologna",
                          "Bordeaux",
                          "Bristol",
                          "Brussels",
                          "Bucharest",
                          "Budapest",
                          "Cologne Bonn",
                          "Copenhagen Kastrup",
                          "Cork",
                          "Dublin",
                          "D\xC3\xBCsseldorf",
                          "Edinburgh",
                          "Faro",
                          "Frankfurt",
                          "Geneva",
                          "Gothenburg",
                          "Graz",
                          "Hamburg",
                          "Helsinki Vantaa",
                          "Innsbruck",
                          "Istanbul",
                          "Krak\xC3\xB3w",
                          "Lisbon",
                          "London Heathrow",
                          "Lyon Saint-Exup\xC3\xA9ry",
                          "Madrid Barajas",
                          "Manchester",
                          "Milan Malpensa",
                          "M\xC3\xBCnchen",
                          "Nice C\xC3\xB4te d'Azur",
                          "Oslo Gardermoen",
                          "Paris Charles de Gaulle",
                          "Prague",
                          "Reykjav\xC3\xADk Keflav\xC3\xADk",
                          "Rome Fiumicino",
                          "Salzburg",
                          "Stockholm Arlanda",
                          "Vienna",
                          "Warsaw Chopin",
                          "Z\xC3\xBCrich"})
        airports.emplace_back(a);
    gui_dropdown* long_list = field(col2, y, "Departure airport", new choices(std::move(airports), 1));

    gui_floating_window_mgr* mgr = GUI_window_mgr();
    // The screen's window is open, sized and visible before either list opens, since the lists are
    // windows that belong above it.
    mgr->open_window(screen, 0, 1, false);
    mgr->set_window_rect(screen, {0, 0, W, H});
    mgr->set_window_visible(screen, true, GUI_TRANSITION_NONE, 0);
    long_list->open_list();
    open->open_list();
}
