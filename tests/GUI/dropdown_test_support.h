/*
 * Gives the dropdown tests a desktop that needs no real window, and a provider whose answers they
 * script. A test calls open_world() first, then dropdown() for each field, since the fields hang
 * on screen_root, and close_world() at the end. In between, frame() lays the desktop out, while
 * click() and key() send a press with its release. Results show on two sides: the shared log tells
 * what reached the screen, and item_list records what was chosen or asked for outside its items.
 */
#pragma once
// A desktop with one OS window, a screen window on it holding a focusable probe, and dropdowns
// placed on that screen, answered by a scriptable list of items.
#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_dropdown.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_window_host.h"
#include "tests/GUI/gui_test_support.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gui_test {

// The answers do not depend on the control id, except through the base class's separator rule, so
// one list can serve several dropdowns. The fields are read at each call, so a test changes an
// answer by assigning to it.
struct item_list : gui_dropdown_provider {
    std::vector<std::string> items;
    // Not checked against items: the tests also set values that name no item, such as 7 of three.
    std::int32_t selection = 0;
    bool changed = false;
    bool enabled = true;
    std::vector<std::int32_t> chosen;         // every set_selection, in order
    std::vector<std::int32_t> separators;     // rows that are lines whatever their text
    std::vector<std::int32_t> asked_outside;  // item_text asked past the items

    explicit item_list(std::vector<std::string> i = {}) : items(std::move(i)) {}
    std::int32_t item_count(std::int32_t) override { return static_cast<std::int32_t>(items.size()); }
    std::string item_text(std::int32_t, std::int32_t i) override
    {
        if (i >= 0 && i < item_count(0)) return items[static_cast<size_t>(i)];
        // Recording the index and answering with an empty text lets a test name the wrong read:
        // with three items, asking for 3 adds 3 here and gives "".
        asked_outside.push_back(i);
        return {};
    }
    bool is_separator(std::int32_t id, std::int32_t i) override
    {
        // A row listed in separators is a line; for the rest the base class decides, as it does
        // for the text "-".
        return std::find(separators.begin(), separators.end(), i) != separators.end() ||
               gui_dropdown_provider::is_separator(id, i);
    }
    void set_selection(std::int32_t, std::int32_t i) override
    {
        selection = i;
        chosen.push_back(i);
    }
    std::int32_t get_selection(std::int32_t) override { return selection; }
    // Answers true once after changed is set, because the exchange resets it while reading.
    bool items_changed(std::int32_t) override { return std::exchange(changed, false); }
    bool is_enabled(std::int32_t) override { return enabled; }
};

// One OS window.
class one_window_host : public gui_window_host {
public:
    void set_bounds(const gui_rect& b) { m_bounds = b; }
    const gui_rect& bounds() const { return m_bounds; }
    int count_windows() override { return 1; }
    bool window_bounds(int i, gui_rect& out) override
    {
        // Filled in for any index, so the return value is what tells that index 0 alone names a
        // window.
        out = m_bounds;
        return i == 0;
    }
    bool main_window_bounds(gui_rect& out) override { return window_bounds(0, out); }
    gui_rect all_windows_bounds() override { return m_bounds; }
    gui_rect desktop_bounds() override { return m_bounds; }

private:
    gui_rect m_bounds;
};

struct dropdown_images {
    std::string closed, open, cap, row;
};
// No images: nothing is loaded, so the logic runs without a display.
inline const dropdown_images k_no_images{};
inline const dropdown_images k_interface_images{"dropdown.png", "dropdown_expanded.png", "dropdown_expanded_bottom.png",
                                                "button_rad_v11_dropdown.png"};

class dropdown_world : public gui_fixture {
protected:
    void open_world(const gui_rect& window)
    {
        host.set_bounds(window);
        GUI_set_window_host(&host);
        mgr = std::make_unique<gui_floating_window_mgr>();
        GUI_set_root_controller(mgr.get(), 0);
        mgr->desktop()->set_bounds(window);
        GUI_take_focus(mgr->desktop());
        screen = new probe_controller("screen");
        screen_root = new probe("screen", nullptr, -1, 0, &log);
        screen_root->fills_children = false;
        screen_root->focusable = true;
        screen_root->down_answer = GUI_TAKEN;
        screen->set_root_widget(screen_root);
        screen_root->set_bounds(window);
        mgr->open_window(screen, 1, 1, true);
        // The tests expect the focus to come back here when a list closes.
        GUI_take_focus(screen_root);
        frame();
    }
    void close_world()
    {
        // The dropdowns go first, while the manager can still take an open list off the desktop,
        // and GUI_idle() then deletes the controllers of closed lists. The screen goes after the
        // manager whose window holds it.
        for (gui_dropdown* d : made) delete d;
        made.clear();
        GUI_idle();
        mgr.reset();
        delete screen;
        GUI_set_window_host(nullptr);
    }
    gui_dropdown* dropdown(const gui_rect& r, item_list& items, const dropdown_images& images)
    {
        gui_text_style field, list;
        GUI_text_style_for_id(39, field);
        GUI_text_style_for_id(41, list);
        // The false leaves items with the caller, who has to keep it alive until the field is
        // deleted.
        auto* d = new gui_dropdown(5, images.closed, images.open, images.cap, &items, screen_root, field, false,
                                   images.row, list);
        d->set_bounds(r);
        made.push_back(d);
        return d;
    }
    // One frame's update and layout of the desktop.
    void frame() { GUI_update_frame(host.bounds()); }
    void click(float x, float y)
    {
        GUI_mouse_down(press(x, y), 1);
        GUI_mouse_up(press(x, y));
        frame();
    }
    static bool key(std::int32_t character, std::int32_t virtual_key)
    {
        // The results are kept in two variables so that the release is sent even when the press
        // was not taken; joining the calls with && would skip it.
        const bool down = GUI_key(character, virtual_key, GUI_KEY_DOWN);
        const bool up = GUI_key(character, virtual_key, GUI_KEY_UP);
        return down && up;
    }

    one_window_host host;
    std::unique_ptr<gui_floating_window_mgr> mgr;
    probe_controller* screen = nullptr;
    probe* screen_root = nullptr;
    event_log log;
    std::vector<gui_dropdown*> made;
};

}  // namespace gui_test
