// The dropdown without a display: where its list goes, the field's image band, the rows made from
// the provider's items, and opening, choosing and every way of closing on a headless desktop.
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_mouse.h"
#include "tests/GUI/dropdown_test_support.h"

#include <optional>

using namespace gui_test;

namespace {

// ---- Placement and band (pure) ------------------------------------------------------------------

TEST(dropdown_placement, list_hangs_below_and_is_kept_inside_the_window)
{
    // Rectangles are left, bottom, right, top with y growing upwards, so a list that hangs below
    // its field has its top at band_bottom and reaches down from there.
    const gui_rect W{0, 0, 800, 600};
    struct placement {
        const char* what;
        gui_rect field;
        std::int32_t band_bottom, w, h;
        std::optional<gui_rect> window;
        gui_rect expected;
    };
    // In the first case the field's 200 is more than w, so the list spans 100 to 300, and 400 -
    // 120 = 280 is its bottom. Near the right edge 650 + 200 = 850 passes 800, so the list moves
    // 50 left. Near the bottom 60 - 120 = -60 is raised to 40. For a height of 900 the window
    // leaves 600 - 80 = 520, from 40 to 560.
    const placement cases[] = {
        {"fits: below the band, as wide as the field", {100, 400, 300, 430}, 400, 150, 120, W, {100, 280, 300, 400}},
        {"wider list keeps its width", {100, 400, 300, 430}, 400, 260, 120, W, {100, 280, 360, 400}},
        {"near the right edge: shifted left", {650, 400, 750, 430}, 400, 200, 120, W, {600, 280, 800, 400}},
        {"left of the window: shifted right", {-50, 400, 100, 430}, 400, 150, 120, W, {0, 280, 150, 400}},
        {"near the bottom: shifted up to 40 above it", {100, 60, 300, 90}, 60, 150, 120, W, {100, 40, 300, 160}},
        {"above the top margin: shifted down", {100, 590, 300, 620}, 590, 150, 120, W, {100, 440, 300, 560}},
        {"taller than the window less 80: cut to the margins",
         {100, 400, 300, 430},
         400,
         150,
         900,
         W,
         {100, 40, 300, 560}},
        {"no window: stays where it hangs", {100, 60, 300, 90}, 60, 150, 120, std::nullopt, {100, -60, 300, 60}},
    };
    for (const placement& c : cases) {
        // A null window means no shifting and no cutting: the last case keeps its bottom at -60.
        const gui_rect* w = c.window ? &*c.window : nullptr;
        EXPECT_EQ(GUI_place_dropdown_list(c.field, c.band_bottom, c.w, c.h, w), c.expected) << c.what;
    }
}

TEST(dropdown_placement, a_window_shorter_than_the_margins_still_shows_a_list_inside_it)
{
    for (const gui_rect W : {gui_rect{0, 0, 800, 60}, gui_rect{0, 100, 800, 150}}) {
        const gui_rect r = GUI_place_dropdown_list({100, W.top - 20, 300, W.top - 5}, W.top - 20, 150, 200, &W);
        // The windows are 60 and 50 high, so taking off the 80 for the margins would leave a
        // negative height. The list gets 30 in both, which makes it a fixed floor and not a share
        // of the window.
        EXPECT_EQ(r.height(), 30) << W.top;
        EXPECT_GE(r.bottom, W.bottom);
        EXPECT_LE(r.top, W.top);
    }
    // A short list keeps its own height.
    const gui_rect W{0, 0, 800, 60};
    EXPECT_EQ(GUI_place_dropdown_list({100, 40, 300, 55}, 40, 150, 12, &W).height(), 12);
}

// The bottom is the widget's bottom plus half the spare height, and the top lies g above it. From
// 10 to 51 with g 30 the spare is 41 - 30 = 11, half of it 5, which gives 15 to 45. From -41 to 0
// the same 5 gives -36, while halving the sum of the edges first (-20, less 15) would give -35. An
// image taller than the widget sticks out evenly: (20 - 30) / 2 = -5.
TEST(dropdown_placement, image_band_is_centred_with_truncating_division)
{
    struct band_case {
        gui_rect widget;
        std::int32_t g, bottom, top;
    };
    for (const band_case& c : {band_case{{0, 0, 100, 30}, 30, 0, 30}, band_case{{0, 10, 100, 51}, 30, 15, 45},
                               band_case{{0, -41, 100, 0}, 30, -36, -6}, band_case{{0, 0, 100, 20}, 30, -5, 25},
                               band_case{{0, 0, 100, 40}, 0, 20, 20}}) {
        const gui_dropdown_band b = GUI_dropdown_band(c.widget, c.g);
        EXPECT_EQ(b.bottom, c.bottom) << c.widget.bottom << " " << c.g;
        EXPECT_EQ(b.top, c.top);
    }
}

// ---- On a desktop -------------------------------------------------------------------------------

class dropdown_logic : public dropdown_world {
protected:
    // The order matters: dropdown() hangs the field on screen_root, which open_world() makes, and
    // frame() lays it all out before a test reads bounds.
    void SetUp() override
    {
        dropdown_world::SetUp();
        open_world({0, 0, 1024, 768});
        d = dropdown({100, 500, 300, 530}, items, k_no_images);
        frame();
    }
    // The world goes first, so the fields are deleted while items, which they only borrow, is
    // still alive.
    void TearDown() override
    {
        close_world();
        dropdown_world::TearDown();
    }
    // Looks the row up afresh at each call, so it stays right after rebuild_rows(). The cast gives
    // null for a line, which is a gui_image, and at() throws for an index past the rows.
    gui_radio_button* row(size_t i) { return dynamic_cast<gui_radio_button*>(d->rows().at(i)); }

    item_list items{{"Alpha", "Beta", "Gamma"}};
    // Also listed in made, through which close_world() deletes it.
    gui_dropdown* d = nullptr;
};

TEST_F(dropdown_logic, rows_follow_the_items_separators_and_empty_texts)
{
    items.items = {"One", "-", "--", "", "Five"};
    d->rebuild_rows();
    ASSERT_EQ(d->rows().size(), 5u);
    // "-" alone is a line that cannot be chosen; "--" is an ordinary row.
    EXPECT_NE(dynamic_cast<gui_image*>(d->rows()[1]), nullptr);
    EXPECT_EQ(row(1), nullptr);
    // Index 1 is left out because the line has no text to compare. The empty item becomes six
    // spaces, so it still has a radio button of its own.
    const std::pair<size_t, const char*> texts[] = {{0, "One"}, {2, "--"}, {3, "      "}, {4, "Five"}};
    for (const auto& [i, text] : texts) {
        ASSERT_NE(row(i), nullptr) << i;
        EXPECT_EQ(row(i)->get_text(), text);
        EXPECT_EQ(row(i)->id(), static_cast<std::int32_t>(i));  // the choice is the item index
    }
    // The rows stack in item order in the options column.
    const auto& column = d->rows()[0]->parent()->children();
    // The same pointers in the same order: the line is a child of the column like the other rows,
    // which keeps row indices equal to item indices.
    EXPECT_EQ(column, d->rows());

    // A rebuild replaces every row.
    items.items = {"Only"};
    d->rebuild_rows();
    ASSERT_EQ(d->rows().size(), 1u);
    EXPECT_EQ(row(0)->get_text(), "Only");
    EXPECT_EQ(d->rows()[0]->parent()->children().size(), 1u);
}

TEST_F(dropdown_logic, field_text_is_the_selected_item)
{
    items.selection = 1;
    // No rebuild or frame comes in between, so the text has to follow the provider's present
    // selection.
    EXPECT_EQ(d->get_text(), "Beta");
    EXPECT_EQ(d->get_selection(0), 1);
}

TEST_F(dropdown_logic, a_selection_that_names_no_item_is_none)
{
    items.items = {"Alpha", "Beta", "Gamma"};
    // No rebuild_rows() follows, so whether item 1 is a line has to be learned from the provider
    // and not from the rows made in SetUp().
    items.separators = {1};
    // Past the end (as many as the items), below 0 and on a separator: nothing shown, nothing
    // asked of the provider past its items.
    for (const std::int32_t selection : {3, 7, -1, 1}) {
        items.selection = selection;
        // Cleared in each round, so a read outside the items is charged to the selection that
        // caused it.
        items.asked_outside.clear();
        EXPECT_EQ(d->get_text(), "") << selection;
        EXPECT_EQ(d->get_selection(0), -1) << selection;
        EXPECT_TRUE(items.asked_outside.empty()) << selection;
    }
    // The selection is still 1 from the last round, so this opens a list whose selection is a
    // line.
    d->open_list();  // a long list scrolls to its choice: none here
    EXPECT_TRUE(items.asked_outside.empty());
}

TEST_F(dropdown_logic, the_provider_names_its_separator_rows)
{
    items.items = {"One", "Two", "Three"};
    // "Two" would make an ordinary row by its text; item_list::is_separator() looks in this list
    // before it falls back on the text rule.
    items.separators = {1};
    d->rebuild_rows();
    ASSERT_EQ(d->rows().size(), 3u);
    EXPECT_NE(dynamic_cast<gui_image*>(d->rows()[1]), nullptr);
    EXPECT_EQ(row(1), nullptr);
    EXPECT_EQ(row(2)->get_text(), "Three");
}

TEST_F(dropdown_logic, opening_shows_the_list_below_the_field_and_gives_it_the_focus)
{
    d->open_list();
    frame();
    EXPECT_TRUE(d->is_open());
    // The open list is a window of its own on the desktop, looked up by its controller.
    gui_floating_window_controller* w = mgr->desktop()->find_window(d->popup_controller());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->layer(), GUI_LAYER_NO_FOCUS);
    EXPECT_EQ(w->mode(), GUI_MODE_ALL_WINDOWS);
    // The popup's root covers the whole host window, while inner_container() is the visible list.
    // That is how a press beside the list still lands on the popup and not on the screen.
    EXPECT_EQ(d->popup_controller()->root_widget()->get_bounds(), host.bounds());
    const gui_rect list = d->inner_container()->get_bounds();
    EXPECT_EQ(list.top, 515);  // no image: the band is the middle line of the field
    EXPECT_EQ(list.left, 100);
    // The field is 200 wide, and the list may be wider when its rows need it, but not narrower.
    EXPECT_GE(list.width(), 200);
    EXPECT_GT(list.height(), 0);
    EXPECT_EQ(GUI_focus_holder(), d->popup_controller());
}

TEST_F(dropdown_logic, a_choice_sets_the_selection_and_closes)
{
    d->open_list();
    frame();
    row(2)->activate();
    // One entry exactly: the choice must reach the provider once, and no frame() is needed for it
    // or for the closing.
    EXPECT_EQ(items.chosen, std::vector<std::int32_t>{2});
    EXPECT_FALSE(d->is_open());
    EXPECT_FALSE(mgr->has_window(d->popup_controller()));
    EXPECT_EQ(d->get_text(), "Gamma");
    // The rows outlive the popup's window, so their marks can be read after the list has closed.
    EXPECT_TRUE(row(2)->is_checked());
    EXPECT_FALSE(row(0)->is_checked());
    // The focus goes back to the screen, not to the closed list.
    EXPECT_EQ(GUI_focus_holder(), screen_root);
}

TEST_F(dropdown_logic, escape_closes_and_every_other_key_stops_at_the_list)
{
    d->open_list();
    frame();
    log.clear();
    // Lets the screen take keys, so that one getting past the list would show in the log.
    screen_root->takes_keys = true;
    using key_pair = std::pair<std::int32_t, std::int32_t>;
    for (const auto& [character, vk] :
         {key_pair{'a', 'A'}, key_pair{13, ZORM_VK_RETURN}, key_pair{9, ZORM_VK_TAB}, key_pair{0, ZORM_VK_DOWN}}) {
        // Neither the field nor a row has been given the focus here, unlike in the keyboard test
        // below. The popup's controller holds it, so Return takes no row and the list stays open.
        EXPECT_TRUE(key(character, vk)) << vk;
        EXPECT_TRUE(d->is_open()) << vk;
    }
    EXPECT_TRUE(log.empty());  // nothing reached the screen
    // The release of Escape alone does not close; the press does.
    EXPECT_TRUE(GUI_key(27, ZORM_VK_ESCAPE, GUI_KEY_UP));
    EXPECT_TRUE(d->is_open());
    EXPECT_TRUE(GUI_key(27, ZORM_VK_ESCAPE, GUI_KEY_DOWN));
    EXPECT_FALSE(d->is_open());
    EXPECT_EQ(GUI_focus_holder(), screen_root);
}

// The keyboard alone: Tab reaches the field, Space, Return or Alt+Down open the list on the
// chosen row, the arrows move among the rows (past the line, never beyond the ends) without
// choosing, Return or Space takes a row, Escape leaves the choice as it was; the focus is back on
// the field after each, and only one of the field and the rows holds it at a time.
TEST_F(dropdown_logic, the_keyboard_opens_the_list_moves_among_its_rows_and_takes_one)
{
    items.items = {"Alpha", "-", "Gamma", "Delta"};
    items.selection = 2;
    // Replaces the rows made in SetUp(), so that row 1 is the line the arrows have to pass.
    d->rebuild_rows();
    // Without a focus image the field is not in the tab order, as the next test shows, and the
    // search below would miss it.
    d->set_focus_image("focus_res_tertiary.png");
    std::vector<gui_widget*> order;
    GUI_collect_focusable(screen_root, order);
    EXPECT_NE(std::find(order.begin(), order.end(), d), order.end());
    ASSERT_TRUE(GUI_take_focus(d));

    // Below 0, so it cannot be mistaken for a row index.
    constexpr int k_field = -1;
    struct step {
        const char* what;
        std::int32_t character, virtual_key, mods;
        bool open;
        int focus;  // a row, or the field
        std::vector<std::int32_t> chosen;
    };
    // The steps run on from one another, and focus and chosen give the state after all keys so
    // far. From row 2, Down goes to 3 and stays there; Up goes to 2 and then to 0, over the line
    // at 1. Return takes row 0, so the next opening starts there. Escape on row 2 adds nothing to
    // chosen, which is why Alt+Down opens on 0 again.
    const step steps[] = {
        {"space opens on the chosen row", ' ', ZORM_VK_SPACE, 0, true, 2, {}},
        {"down", 0, ZORM_VK_DOWN, 0, true, 3, {}},
        {"down at the end stays", 0, ZORM_VK_DOWN, 0, true, 3, {}},
        {"up", 0, ZORM_VK_UP, 0, true, 2, {}},
        {"up passes the line", 0, ZORM_VK_UP, 0, true, 0, {}},
        {"up at the top stays", 0, ZORM_VK_UP, 0, true, 0, {}},
        {"end", 0, ZORM_VK_END, 0, true, 3, {}},
        {"home", 0, ZORM_VK_HOME, 0, true, 0, {}},
        {"return takes the row", 13, ZORM_VK_RETURN, 0, false, k_field, {0}},
        {"return opens on the new choice", 13, ZORM_VK_RETURN, 0, true, 0, {0}},
        {"down", 0, ZORM_VK_DOWN, 0, true, 2, {0}},
        {"escape closes without a change", 27, ZORM_VK_ESCAPE, 0, false, k_field, {0}},
        {"a plain down leaves the field closed", 0, ZORM_VK_DOWN, 0, false, k_field, {0}},
        {"alt+down opens", 0, ZORM_VK_DOWN, zorm_OptionAltFlag, true, 0, {0}},
        {"end", 0, ZORM_VK_END, 0, true, 3, {0}},
        {"space takes the row", ' ', ZORM_VK_SPACE, 0, false, k_field, {0, 3}},
    };
    for (const step& s : steps) {
        GUI_key(s.character, s.virtual_key, s.mods | GUI_KEY_DOWN);
        // The release comes after the press has already moved the focus. A Space that opened the
        // list must not also take a row when it comes up, and a Return that closed the list must
        // not open it again from the field.
        GUI_key(s.character, s.virtual_key, s.mods | GUI_KEY_UP);
        frame();
        EXPECT_EQ(d->is_open(), s.open) << s.what;
        // The two arms have different pointer types, so one is cast to their common base.
        // Comparing the single holder rules out that the field and a row both have the focus.
        gui_commander* want = s.focus == k_field ? static_cast<gui_commander*>(d) : row(static_cast<size_t>(s.focus));
        EXPECT_EQ(GUI_focus_holder(), want) << s.what;
        EXPECT_EQ(items.chosen, s.chosen) << s.what;
    }
    EXPECT_EQ(d->get_text(), "Delta");
}

TEST_F(dropdown_logic, a_disabled_or_ringless_field_is_out_of_the_tab_order_and_a_disabled_one_stays_closed)
{
    struct field_case {
        const char* what;
        const char* focus_image;
        bool enabled;
        bool focusable;
    };
    // The tab order needs both a focus image and an enabled provider. Opening by key depends on
    // enabled alone, so the ringless field still opens when the key is handed straight to it.
    for (const field_case& c :
         {field_case{"ringless", "", true, false}, field_case{"disabled", "focus_res_tertiary.png", false, false},
          field_case{"enabled with a ring", "focus_res_tertiary.png", true, true}}) {
        d->set_focus_image(c.focus_image);
        items.enabled = c.enabled;
        std::vector<gui_widget*> order;
        GUI_collect_focusable(screen_root, order);
        EXPECT_EQ(std::find(order.begin(), order.end(), d) != order.end(), c.focusable) << c.what;
        EXPECT_EQ(d->accepts_focus(), c.focusable) << c.what;
        // Sent to the field itself, as when it held the focus.
        d->handle_key(' ', ZORM_VK_SPACE, GUI_KEY_DOWN);
        EXPECT_EQ(d->is_open(), c.enabled) << c.what;
        // Also runs in the disabled round, where no list is open, and lets the next round start
        // closed.
        d->close_list();
    }
}

TEST_F(dropdown_logic, a_press_outside_closes_on_release_and_reaches_nothing_below)
{
    d->open_list();
    frame();
    log.clear();
    EXPECT_EQ(GUI_mouse_down(press(700, 100), 1), 0);
    EXPECT_TRUE(d->is_open());  // closes on the release
    EXPECT_EQ(GUI_mouse_up(press(700, 100)), 0);
    EXPECT_FALSE(d->is_open());
    EXPECT_TRUE(log.empty());

    // Closed, the same press (not a double click) reaches the screen.
    frame();
    // Moves the clock on between two presses at the same spot, so that the log can expect "down1".
    env.now += 1;
    GUI_mouse_down(press(700, 100), 1);
    GUI_mouse_up(press(700, 100));
    EXPECT_EQ(log, event_log({"down1 screen", "up screen"}));
}

TEST_F(dropdown_logic, a_press_on_the_list_that_no_row_takes_goes_nowhere)
{
    items.items = {"One", "-", "Three"};
    d->rebuild_rows();
    d->open_list();
    frame();
    const gui_rect line = d->rows()[1]->get_bounds();
    // With an empty rectangle the click would land elsewhere and the checks after it would say
    // nothing about the line.
    ASSERT_FALSE(line.is_empty());
    log.clear();
    click(static_cast<float>(line.left + 20), static_cast<float>((line.bottom + line.top) / 2));
    EXPECT_TRUE(d->is_open());
    EXPECT_TRUE(items.chosen.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(dropdown_logic, cancel_and_any_postcard_close_and_reopening_places_it_again)
{
    struct closer {
        const char* what;
        void (*close)(gui_dropdown*);
    };
    const closer closers[] = {
        {"cancelled press", [](gui_dropdown* dd) { dd->mouse_cancel(0); }},
        {"postcard", [](gui_dropdown* dd) { dd->receive(0, 0); }},
        {"close", [](gui_dropdown* dd) { dd->close_list(); }},
    };
    d->open_list();
    frame();
    // Later openings are measured against the first one, so a position that drifts from one
    // opening to the next would show.
    const gui_rect first = d->inner_container()->get_bounds();
    for (const closer& c : closers) {
        c.close(d);
        EXPECT_FALSE(d->is_open()) << c.what;
        EXPECT_FALSE(mgr->has_window(d->popup_controller())) << c.what;
        d->open_list();
        frame();
        EXPECT_TRUE(d->is_open()) << c.what;
        EXPECT_EQ(d->inner_container()->get_bounds(), first) << c.what;
    }
    GUI_idle();  // the closed windows' controllers go
    // Three lists were closed and a fourth is open, so what remains is the screen's window and
    // that list.
    EXPECT_EQ(mgr->desktop()->windows().size(), 2u);
}

TEST_F(dropdown_logic, a_field_outside_every_window_keeps_its_list_in_the_main_window)
{
    // The field lies wholly to the left of the host's window, which spans 0 to 1024. The list
    // would start at -400 and is shifted to 0, while its top at 515 is within the margins and
    // stays.
    gui_dropdown* outside = dropdown({-400, 500, -200, 530}, items, k_no_images);
    outside->open_list();
    frame();
    const gui_rect list = outside->inner_container()->get_bounds();
    EXPECT_EQ(list.left, 0);
    EXPECT_EQ(list.top, 515);
}

TEST_F(dropdown_logic, a_disabled_dropdown_takes_the_press_but_does_not_open)
{
    items.enabled = false;
    // Disabled or not, the answer is GUI_TAKEN, so a press on a disabled field does not go on to
    // what lies under it.
    EXPECT_EQ(d->mouse_down(150, 515, 0, 1), GUI_TAKEN);
    EXPECT_FALSE(d->is_open());
    items.enabled = true;
    EXPECT_EQ(d->mouse_down(150, 515, 0, 1), GUI_TAKEN);
    EXPECT_TRUE(d->is_open());
}

TEST_F(dropdown_logic, destroying_an_open_dropdown_takes_its_list_off_at_once)
{
    d->open_list();
    frame();
    // Fetched beforehand because d is gone when the manager is asked about it.
    gui_widget_controller* popup = d->popup_controller();
    // Otherwise close_world() would delete d a second time.
    made.clear();
    delete d;
    EXPECT_FALSE(mgr->has_window(popup));
    // Nothing of the list answers any more: a press where it was reaches the screen.
    frame();
    log.clear();
    click(150, 480);
    EXPECT_EQ(log, event_log({"down1 screen", "up screen"}));
    GUI_idle();  // the list's controller is deleted here (the address sanitizer watches)
    EXPECT_EQ(mgr->desktop()->windows().size(), 1u);
}

TEST_F(dropdown_logic, an_owned_provider_goes_with_the_dropdown)
{
    struct counted : item_list {
        int* deaths;
        explicit counted(int* n) : deaths(n) {}
        ~counted() override { ++*deaths; }
    };
    int deaths = 0;
    gui_text_style style;
    // The eighth argument decides who owns the provider: with true the dropdown deletes it, with
    // false it stays with the caller.
    auto* owned = new gui_dropdown(1, "", "", "", new counted(&deaths), screen_root, style, true, "", style);
    auto* borrowed_list = new counted(&deaths);
    auto* borrowed = new gui_dropdown(2, "", "", "", borrowed_list, screen_root, style, false, "", style);
    delete owned;
    delete borrowed;
    // Two dropdowns are gone but one provider, the owned one. The borrowed one has to be deleted
    // after this check, or the count would be 2.
    EXPECT_EQ(deaths, 1);
    delete borrowed_list;
}

// ---- The builder --------------------------------------------------------------------------------

class dropdown_builder : public gui_fixture {};

TEST_F(dropdown_builder, add_dropdown_asks_the_building_controller)
{
    struct screen_controller : probe_controller {
        using probe_controller::probe_controller;
        // Other ids get no items, so the two rows expected below also prove that the builder
        // passed on the id 7.
        std::int32_t item_count(std::int32_t id) override { return id == 7 ? 2 : 0; }
        std::string item_text(std::int32_t, std::int32_t i) override { return i == 0 ? "First" : "Second"; }
        std::int32_t get_selection(std::int32_t) override { return 1; }
    } c("screen");
    {
        gui_layout_builder b(&c, &GUI_installer_style_table(), 1.0f);
        b.begin_column(0, 0, "column");
        b.add_dropdown(7);
        auto* d = dynamic_cast<gui_dropdown*>(b.last_widget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->id(), 7);
        EXPECT_EQ(d->provider(), static_cast<gui_dropdown_provider*>(&c));
        EXPECT_EQ(d->rows().size(), 2u);
        EXPECT_EQ(d->get_text(), "Second");
        b.end_container();
        // Hands the finished tree to the controller, so the dropdown outlives the builder and goes
        // with set_root_widget(nullptr) below.
        b.install_root();
    }
    // The controller lives on the stack, so a dropdown that took it for its own would delete an
    // object that was never allocated with new.
    c.set_root_widget(nullptr);  // the controller survives its dropdown (not owned)
    GUI_idle();
}

}  // namespace
