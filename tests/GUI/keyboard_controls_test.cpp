// Buttons, check boxes and radio buttons answered from the keyboard alone: which of them take the
// focus and in what order, what Space, Return and the arrows do, and where the focus starts.
#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_packer.h"

#include <map>
#include <set>

using namespace gui_test;

namespace {

// Records commands, keeps control values and one radio selection per group.
class form_controller : public probe_controller {
public:
    using probe_controller::probe_controller;
    void execute(std::int32_t command) override { executed.push_back(command); }
    bool is_enabled(std::int32_t id) override { return !disabled.count(id); }
    float get_value(std::int32_t id) override { return values[id]; }
    void set_value(std::int32_t id, float v) override { values[id] = v; }
    bool is_choice_enabled(std::int32_t, std::int32_t choice) override { return !disabled.count(choice); }
    void select(std::int32_t group, std::int32_t choice) override { selection[group] = choice; }
    std::int32_t get_selection(std::int32_t group) override
    {
        auto it = selection.find(group);
        return it == selection.end() ? -1 : it->second;
    }
    std::vector<std::int32_t> executed;
    std::set<std::int32_t> disabled;
    std::map<std::int32_t, float> values;
    std::map<std::int32_t, std::int32_t> selection;
};

enum : std::int32_t { k_ok = 1, k_cancel = 2, k_no_ring = 3, k_check = 10, k_group = 0, k_other_group = 1 };

// A dialog as the style kit lays it out: the buttons packed at the bottom before the content, so
// the child list puts them first while the reader meets them last.
//   root packer: bottom [cancel, ok (default)], fill column [check box, radios 20 21 22, radio 30
//   of another group, a button without a focus image]
class Keyboard : public gui_fixture {
protected:
    void SetUp() override
    {
        gui_fixture::SetUp();
        radios.clear();
        screen = std::make_unique<form_controller>("form");
        auto* root = new gui_packer("", 0, nullptr, "root");
        screen->set_root_widget(root);
        root->set_next_side(GUI_PACK_BOTTOM);
        auto* buttons = new gui_packer("", 0, root, "buttons");
        cancel = action(buttons, k_cancel, "focus_res_tertiary.png");
        ok = action(buttons, k_ok, "focus_res_minor.png");
        ok->m_default = true;
        root->set_next_side(GUI_PACK_FILL);
        auto* content = new gui_packer("", 0, root, "content");
        content->set_next_side(GUI_PACK_TOP);
        check = new gui_toggle_button(content, "check.png", "focus_res_checkbox.png", k_check, true, false,
                                      screen.get(), gui_button_text_style{});
        for (std::int32_t choice : {20, 21, 22}) radios.push_back(radio(content, k_group, choice));
        other = radio(content, k_other_group, 30);
        action(content, k_no_ring, "");
        screen->disabled.insert(21);
    }
    void TearDown() override
    {
        GUI_set_root_controller(nullptr, 0);
        screen.reset();
        gui_fixture::TearDown();
    }
    gui_action_button* action(gui_widget* parent, std::int32_t id, const std::string& ring)
    {
        return new gui_action_button(parent, "button.png", ring, id, true, false, screen.get(), gui_button_text_style{},
                                     0, false);
    }
    gui_radio_button* radio(gui_widget* parent, std::int32_t group, std::int32_t choice)
    {
        return new gui_radio_button(parent, "radio.png", "focus_res_radio.png", group, choice, false, screen.get(),
                                    gui_button_text_style{}, true, false);
    }
    void open() { GUI_set_root_controller(screen.get(), 0); }
    // One press: the down event's answer (the up event must be taken too).
    bool press(std::int32_t character, std::int32_t virtual_key, std::int32_t mods = 0)
    {
        const bool down = GUI_key(character, virtual_key, mods | GUI_KEY_DOWN);
        const bool up = GUI_key(character, virtual_key, mods | GUI_KEY_UP);
        EXPECT_EQ(down, up);
        return down;
    }
    std::unique_ptr<form_controller> screen;
    gui_action_button *ok = nullptr, *cancel = nullptr;
    gui_toggle_button* check = nullptr;
    std::vector<gui_radio_button*> radios;
    gui_radio_button* other = nullptr;
};

TEST_F(Keyboard, the_focus_starts_on_the_default_and_tabs_in_reading_order)
{
    open();
    EXPECT_TRUE(GUI_has_focus(ok));
    // Content before the buttons; the button without a ring is skipped, and each radio group is
    // one stop (its first choice while none is chosen).
    const std::vector<gui_commander*> forward = {check, radios[0], other, cancel, ok};
    std::vector<gui_commander*> seen;
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_TRUE(press(9, ZORM_VK_TAB));
        seen.push_back(GUI_focus_holder());
    }
    EXPECT_EQ(seen, forward);
    EXPECT_TRUE(press(9, ZORM_VK_TAB, zorm_ShiftFlag));
    EXPECT_EQ(GUI_focus_holder(), cancel);
    // A screen that comes back keeps the focus it had rather than jumping to its default.
    GUI_set_root_controller(nullptr, 0);
    open();
    EXPECT_EQ(GUI_focus_holder(), cancel);
    // Nothing is pressed by moving the focus.
    EXPECT_TRUE(screen->executed.empty());
}

TEST_F(Keyboard, space_presses_the_focused_control_and_return_the_focused_action_or_the_default)
{
    struct key_case {
        const char* name;
        int focus;  // 0 ok, 1 cancel, 2 check box, 3 radio 22
        std::int32_t character, virtual_key;
        std::vector<std::int32_t> executed;
        float check_value;
        std::int32_t selection;
    };
    const key_case cases[] = {
        {"space on an action", 1, ' ', ZORM_VK_SPACE, {k_cancel}, 0, -1},
        {"return on an action presses it, not the default", 1, 13, ZORM_VK_RETURN, {k_cancel}, 0, -1},
        {"enter on the default", 0, 13, ZORM_VK_ENTER, {k_ok}, 0, -1},
        {"space ticks the check box", 2, ' ', ZORM_VK_SPACE, {}, 1, -1},
        {"return on the check box presses the default", 2, 13, ZORM_VK_RETURN, {k_ok}, 0, -1},
        {"space selects the radio button", 3, ' ', ZORM_VK_SPACE, {}, 0, 22},
        {"return on a radio button presses the default", 3, 13, ZORM_VK_RETURN, {k_ok}, 0, -1},
    };
    for (const key_case& c : cases) {
        SetUp();
        open();
        gui_widget* targets[] = {ok, cancel, check, radios[2]};
        ASSERT_TRUE(GUI_take_focus(targets[c.focus])) << c.name;
        EXPECT_TRUE(press(c.character, c.virtual_key)) << c.name;
        EXPECT_EQ(screen->executed, c.executed) << c.name;
        EXPECT_EQ(screen->values[k_check], c.check_value) << c.name;
        EXPECT_EQ(screen->get_selection(k_group), c.selection) << c.name;
        TearDown();
    }
    SetUp();
}

TEST_F(Keyboard, a_disabled_default_leaves_return_to_the_window_and_space_twice_unticks)
{
    screen->disabled.insert(k_ok);
    open();
    // Nothing to start on: the screen keeps the focus and Return is not taken.
    EXPECT_TRUE(GUI_has_focus(screen.get()));
    EXPECT_FALSE(press(13, ZORM_VK_RETURN));
    ASSERT_TRUE(GUI_take_focus(check));
    EXPECT_TRUE(press(' ', ZORM_VK_SPACE));
    EXPECT_TRUE(press(' ', ZORM_VK_SPACE));
    EXPECT_EQ(screen->values[k_check], 0.0f);
    EXPECT_TRUE(screen->executed.empty());
}

TEST_F(Keyboard, a_button_turned_off_hands_its_focus_on_so_no_ring_rests_on_it)
{
    open();
    ASSERT_TRUE(GUI_take_focus(cancel));
    screen->disabled.insert(k_cancel);
    GUI_hand_on_refused_focus();
    EXPECT_EQ(GUI_focus_holder(), ok) << "the default takes it";
    // Without a default the first stop does.
    screen->disabled.insert(k_ok);
    GUI_hand_on_refused_focus();
    EXPECT_EQ(GUI_focus_holder(), check);
}

TEST_F(Keyboard, arrows_move_focus_and_choice_within_the_radio_group)
{
    open();
    ASSERT_TRUE(GUI_take_focus(radios[0]));
    struct step {
        std::int32_t key;
        gui_radio_button* focus;
        std::int32_t selection;
    };
    // The disabled choice 21 is passed over; the ends wrap; the other group is never entered.
    const step steps[] = {{ZORM_VK_DOWN, radios[2], 22},
                          {ZORM_VK_DOWN, radios[0], 20},
                          {ZORM_VK_UP, radios[2], 22},
                          {ZORM_VK_LEFT, radios[0], 20},
                          {ZORM_VK_RIGHT, radios[2], 22}};
    for (const step& s : steps) {
        EXPECT_TRUE(press(0, s.key));
        EXPECT_EQ(GUI_focus_holder(), s.focus);
        EXPECT_EQ(screen->get_selection(k_group), s.selection);
    }
    EXPECT_EQ(screen->get_selection(k_other_group), -1);
    // Tab leaves the group at once, and comes back into it on the chosen choice.
    EXPECT_TRUE(press(9, ZORM_VK_TAB));
    EXPECT_EQ(GUI_focus_holder(), other);
    EXPECT_TRUE(press(9, ZORM_VK_TAB, zorm_ShiftFlag));
    EXPECT_EQ(GUI_focus_holder(), radios[2]);
    // Arrows on an action button are not its business.
    ASSERT_TRUE(GUI_take_focus(cancel));
    EXPECT_FALSE(press(0, ZORM_VK_DOWN));
}

}  // namespace

namespace {

TEST_F(Keyboard, collapsed_rows_and_hidden_pages_keep_their_buttons_out_of_the_tab_order)
{
    // A row that collapses while its value is 0, and a switcher showing the page whose id is its
    // value: their buttons stay in the tree, out of sight.
    constexpr std::int32_t k_row = 40, k_pages = 41, k_row_button = 42, k_page_a = 43, k_page_b = 44;
    gui_widget* root = screen->root_widget();
    auto* row = new gui_squisher(k_row, root, screen.get());
    gui_action_button* in_row = action(row, k_row_button, "focus_res_minor.png");
    auto* pages = new gui_switcher(k_pages, screen.get(), root);
    gui_action_button* page_a = action(pages, k_page_a, "focus_res_minor.png");
    gui_action_button* page_b = action(pages, k_page_b, "focus_res_minor.png");
    screen->values[k_pages] = k_page_b;
    auto tab_order = [&] {
        std::vector<gui_widget*> order;
        GUI_collect_focusable(root, order);
        return std::set<gui_widget*>(order.begin(), order.end());
    };
    std::set<gui_widget*> order = tab_order();
    EXPECT_FALSE(order.count(in_row));
    EXPECT_FALSE(order.count(page_a));
    EXPECT_TRUE(order.count(page_b));
    screen->values[k_row] = 1;
    screen->values[k_pages] = k_page_a;
    order = tab_order();
    EXPECT_TRUE(order.count(in_row));
    EXPECT_TRUE(order.count(page_a));
    EXPECT_FALSE(order.count(page_b));
}

}  // namespace
