/*
 * Drives keyboard focus through a small widget tree and checks who holds it after Tab, direct
 * requests, deletion, layout and changes of root. The screen controller is the root at the start
 * of a test and no widget has the focus, so holder() then answers "WC:screen". Keys enter through
 * GUI_key, while focus changes come from GUI_take_focus, GUI_release_focus or a side effect of
 * layout or deletion. The fixture's probes and controllers write to one shared log, so a test
 * clears it just before the step whose entries it compares.
 */
#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_containers.h"

#include <algorithm>

using namespace gui_test;

namespace {

class Focus : public gui_fixture {
protected:
    // screen -> root -> [group(a1, a2, focusable), b]; post-order: a1 a2 group b
    void SetUp() override
    {
        gui_fixture::SetUp();
        screen = std::make_unique<probe_controller>("screen", &log);
        root = new probe("root", nullptr, -1, 0, &log);
        screen->set_root_widget(root);
        group = new probe("group", root, -1, 0, &log);
        a1 = new probe("a1", group, -1, 0, &log);
        a2 = new probe("a2", group, -1, 0, &log);
        b = new probe("b", root, -1, 0, &log);
        // root is left out on purpose: it refuses the focus, so a focus that falls past group ends
        // at the controller.
        for (probe* p : {group, a1, a2, b}) p->focusable = true;
        GUI_set_root_controller(screen.get(), 0);
        // Installing a root can write an "activate" entry, which would otherwise show up in a
        // test's first comparison.
        log.clear();
    }
    void TearDown() override
    {
        // The controller must stop being the root before it is destroyed, or the GUI would keep a
        // pointer to a dead object.
        GUI_set_root_controller(nullptr, 0);
        screen.reset();
        gui_fixture::TearDown();
    }
    // A probe answers with its plain name, any other commander with its debug name ("WC:screen"
    // for the controller), and a null holder with "none".
    std::string holder() const
    {
        gui_commander* h = GUI_focus_holder();
        if (auto* p = dynamic_cast<probe*>(h)) return p->name;
        return h ? h->get_debug_name() : "none";
    }
    bool tab(bool shift = false)
    {
        const std::int32_t mods = shift ? zorm_ShiftFlag : 0;
        // Both halves are sent before the results are combined, so a refused key-down still gets
        // its matching key-up.
        const bool down = GUI_key(9, ZORM_VK_TAB, mods | GUI_KEY_DOWN);
        const bool up = GUI_key(9, ZORM_VK_TAB, mods | GUI_KEY_UP);
        return down && up;
    }
    // Declared before screen so that it is destroyed after it; the controller and the probes keep
    // its address.
    event_log log;
    std::unique_ptr<probe_controller> screen;
    probe *root, *group, *a1, *a2, *b;
};

TEST_F(Focus, Tab_visits_children_before_their_container_and_wraps)
{
    EXPECT_EQ(holder(), "WC:screen");
    std::vector<std::string> seen;
    // Four stops and five presses: the fifth shows the wrap from b back to a1.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(tab());
        seen.push_back(holder());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "group", "b", "a1"}));
}

TEST_F(Focus, ShiftTab_with_no_holder_goes_to_the_first_and_wraps_backwards)
{
    // In the order a1 a2 group b, the first press lands on a1 rather than on the last entry. The
    // second steps back past the front to b, and the third goes on to group.
    EXPECT_TRUE(tab(true));
    EXPECT_EQ(holder(), "a1");
    EXPECT_TRUE(tab(true));
    EXPECT_EQ(holder(), "b");
    EXPECT_TRUE(tab(true));
    EXPECT_EQ(holder(), "group");
}

TEST_F(Focus, Tab_order_skips_hidden_and_no_tab_subtrees)
{
    auto* blocked = new probe("blocked", root, -1, GUI_STYLE_NO_TAB);
    auto* inside = new probe("inside", blocked);
    blocked->focusable = inside->focusable = true;
    std::vector<gui_widget*> list;
    // Any alpha above zero keeps a widget in the order, so a2 stays at 0.001 while b drops out at
    // 0. A no-tab widget is still a stop itself; only what lies inside it is cut, so blocked is
    // listed and inside is not.
    a2->set_alpha(0.001f);
    group->set_alpha(1);
    b->set_alpha(0);
    GUI_collect_focusable(root, list);
    std::vector<std::string> names;
    for (gui_widget* w : list) names.push_back(static_cast<probe*>(w)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "group", "blocked"}));
}

TEST_F(Focus, nothing_focusable_still_consumes_Tab)
{
    for (probe* p : {group, a1, a2, b}) p->focusable = false;
    EXPECT_TRUE(tab());
    EXPECT_EQ(holder(), "WC:screen");
}

TEST_F(Focus, keys_go_to_the_holder_first_then_up_through_the_masks)
{
    // The key path starts at the holder, so a1 must really have the focus before its mask matters.
    ASSERT_TRUE(GUI_take_focus(a1));
    a1->set_key_mask(GUI_KEYS_EDIT_RESTRICTED);
    group->takes_keys = true;
    log.clear();
    EXPECT_TRUE(GUI_key('x', 'X', GUI_KEY_DOWN));  // a1 takes letters but declines; group handles
    // 120 is 'x'. a1 has an entry because its mask let the key in, even though it then declined
    // it; for the period (46) below, the mask stops the key before a1 sees it, so only group logs.
    EXPECT_EQ(log, (event_log{"key 120 a1", "key 120 group"}));
    log.clear();
    EXPECT_TRUE(GUI_key('.', 190, GUI_KEY_DOWN));  // refused by a1's mask, passes up untouched
    EXPECT_EQ(log, (event_log{"key 46 group"}));
    log.clear();
    // Tab passes an edit field's mask and reaches the controller.
    a1->set_key_mask(GUI_KEYS_EDIT);
    // group still has takes_keys set, so it needs this mask too, or it could consume the Tab
    // before the controller gets it.
    group->set_key_mask(GUI_KEYS_EDIT);
    EXPECT_TRUE(tab());
    EXPECT_EQ(holder(), "a2");
}

// One row of the mask table: a key event as GUI_key would receive it, the mask to test, and
// whether accepts_key should let it through.
struct key_case {
    std::int32_t character, virtual_key, flags;
    std::uint32_t mask;
    bool admitted;
};

TEST_F(Focus, key_mask_table)
{
    // With Control held, C and V arrive as the control codes 3 and 22, so the modifier and virtual
    // key tell them from text. Rows with character 0 can be recognised by virtual key alone. The
    // same period is refused by the restricted edit mask and admitted by the plain one.
    const key_case cases[] = {
        {3, 'C', zorm_ControlFlag | GUI_KEY_DOWN, GUI_KEYS_CLIPBOARD, true},
        {22, 'V', zorm_ControlFlag | GUI_KEY_DOWN, GUI_KEYS_CLIPBOARD, true},
        {3, 'C', zorm_ControlFlag | GUI_KEY_DOWN, GUI_KEYS_OTHER, false},
        {0, 112, GUI_KEY_DOWN, GUI_KEYS_OTHER, true},
        {'c', 'C', GUI_KEY_DOWN, GUI_KEYS_LETTERS, true},
        {'7', '7', GUI_KEY_DOWN, GUI_KEYS_DIGITS, true},
        {'-', 177, GUI_KEY_DOWN, GUI_KEYS_PLUS_MINUS, true},
        {' ', 32, GUI_KEY_DOWN, GUI_KEYS_SPACE, true},
        {'.', 185, GUI_KEY_DOWN, GUI_KEYS_EDIT_RESTRICTED, false},
        {'/', 184, GUI_KEY_DOWN, GUI_KEYS_EDIT_RESTRICTED, false},
        {'.', 185, GUI_KEY_DOWN, GUI_KEYS_EDIT, true},
        {0xE9, 0, GUI_KEY_DOWN, GUI_KEYS_PRINTABLE, true},  // non-ASCII text
        {9, ZORM_VK_TAB, GUI_KEY_DOWN, GUI_KEYS_EDIT, false},
        {13, ZORM_VK_RETURN, GUI_KEY_DOWN, GUI_KEYS_RETURN, true},
        {0, ZORM_VK_NUMPAD_ENT, GUI_KEY_DOWN, GUI_KEYS_RETURN, true},
        {8, ZORM_VK_BACK, GUI_KEY_DOWN, GUI_KEYS_EDIT_RESTRICTED, true},
        {0, ZORM_VK_LEFT, GUI_KEY_DOWN, GUI_KEYS_NAVIGATION, true},
        {27, ZORM_VK_ESCAPE, GUI_KEY_UP, GUI_KEYS_DEFAULT, true},
    };
    for (const key_case& k : cases) {
        // A bare commander is enough, since the answer needs no tree and no focus. A new one per
        // row keeps masks from carrying over.
        gui_commander c;
        c.set_key_mask(k.mask);
        EXPECT_EQ(c.accepts_key(k.character, k.virtual_key, k.flags), k.admitted)
            << k.character << " " << k.virtual_key << " mask " << std::hex << k.mask;
    }
}

TEST_F(Focus, a_focus_subgroup_takes_the_focus_only_with_its_flag_and_a_child)
{
    auto* group_box = new gui_focus_subgroup(-1, root, "focus_res_major.png", true);
    EXPECT_FALSE(group_box->accepts_focus());  // no child yet
    auto* inside = new probe("inside", group_box);
    inside->focusable = true;
    EXPECT_TRUE(group_box->accepts_focus());
    std::vector<gui_widget*> list;
    GUI_collect_focusable(root, list);
    // group_box was added to root after b, so it comes last in the post-order list. inside is
    // focusable, yet only its container is a stop.
    EXPECT_EQ(list.back(), group_box);  // its child stays out of the Tab order
    EXPECT_EQ(std::count(list.begin(), list.end(), inside), 0);
    group_box->set_can_hold_focus(false);
    // The child is still there, so the cleared flag alone is enough for the refusal.
    EXPECT_FALSE(GUI_take_focus(group_box));
}

TEST_F(Focus, typed_characters_become_utf8_text)
{
    std::string text;
    // The first four code points take 1, 2, 3 and 4 bytes. Zero, a lone surrogate (0xD800) and a
    // value past 0x10FFFF append nothing, so the text ends after the fourth.
    for (std::int32_t c : {std::int32_t{'a'}, 0xE9, 0x4E2D, 0x1F600, 0, 0xD800, 0x110000}) GUI_append_utf8(text, c);
    EXPECT_EQ(text, "a\u00e9\u4e2d\U0001F600");
}

TEST_F(Focus, take_focus_outside_the_root_tree_fails_and_changes_nothing)
{
    ASSERT_TRUE(GUI_take_focus(b));
    // This controller is never made the root. stranger accepts focus, so the refusal can only come
    // from its place outside the active tree.
    probe_controller other("other");
    auto* oroot = new probe("oroot", nullptr);
    other.set_root_widget(oroot);
    auto* stranger = new probe("stranger", oroot);
    stranger->focusable = true;
    EXPECT_FALSE(GUI_take_focus(stranger));
    EXPECT_EQ(holder(), "b");
    EXPECT_FALSE(GUI_take_focus(root));  // does not accept focus
    EXPECT_EQ(holder(), "b");
}

TEST_F(Focus, focus_lost_runs_before_the_links_change)
{
    ASSERT_TRUE(GUI_take_focus(a1));
    bool still_held = false;
    struct watcher : probe {
        using probe::probe;
        bool* flag = nullptr;
        // Records the state at the moment of the call. The flag starts false, so a true at the end
        // proves both that the hook ran and that w was still the holder then.
        void focus_lost() override { *flag = GUI_has_focus(this); }
    };
    auto* w = new watcher("w", root);
    w->focusable = true;
    w->flag = &still_held;
    ASSERT_TRUE(GUI_take_focus(w));
    ASSERT_TRUE(GUI_take_focus(b));
    EXPECT_TRUE(still_held);
}

TEST_F(Focus, release_under_non_accepting_ancestors_ends_at_the_controller)
{
    // With group refusing as well as root, the release climbs from a1 past both and stops at the
    // controller.
    group->focusable = false;
    ASSERT_TRUE(GUI_take_focus(a1));
    log.clear();
    GUI_release_focus(a1);
    EXPECT_EQ(holder(), "WC:screen");
    EXPECT_EQ(log, (event_log{"focus_lost a1"}));
}

TEST_F(Focus, links_survive_a_hidden_screen)
{
    ASSERT_TRUE(GUI_take_focus(a2));
    probe_controller dialog("dialog", &log);
    auto* droot = new probe("droot", nullptr);
    dialog.set_root_widget(droot);
    log.clear();
    // a2 is told it lost the focus, but the links leading to it stay, which is why bringing the
    // screen back makes it the holder again without a new request.
    GUI_set_root_controller(&dialog, 1);
    EXPECT_EQ(log, (event_log{"focus_lost a2", "activate WC:dialog"}));
    EXPECT_EQ(holder(), "WC:dialog");
    // This also takes dialog out of the root position before it goes out of scope.
    GUI_set_root_controller(screen.get(), 2);
    EXPECT_EQ(holder(), "a2");
    // The same root again does nothing at all.
    log.clear();
    GUI_set_root_controller(screen.get(), 0);
    EXPECT_TRUE(log.empty());
    GUI_set_root_controller(nullptr, 0);
    GUI_set_root_controller(screen.get(), 0);
}

TEST_F(Focus, deleting_the_holder_hands_the_focus_to_the_nearest_accepting_ancestor)
{
    ASSERT_TRUE(GUI_take_focus(a1));
    // group accepts and is the nearest ancestor, so it inherits. When group goes too, root refuses
    // and the controller is next. Neither pointer may be used after its delete.
    delete a1;
    EXPECT_EQ(holder(), "group");
    delete group;
    EXPECT_EQ(holder(), "WC:screen");
}

TEST_F(Focus, a_collapsing_squisher_releases_a_focus_inside_it)
{
    float value = 1.0f;
    // Captured by reference, so changing the variable is enough for the next update_tree to report
    // the new value.
    screen->value = [&](std::int32_t) { return value; };
    auto* squisher = new gui_squisher(3, root, screen.get());
    auto* field = new probe("field", squisher, -1, 0, &log);
    field->focusable = true;
    screen->update_tree();  // reports the first value, 1
    root->layout({0, 0, 100, 100});
    ASSERT_TRUE(GUI_take_focus(field));
    value = 0.0f;
    screen->update_tree();  // the listener marks the squisher
    // The collapse happens in layout, not in update_tree, so the holder is checked only after this
    // call.
    root->layout();
    EXPECT_EQ(holder(), "WC:screen");
    EXPECT_EQ(field->get_bounds(), (gui_rect{0, 0, 0, 0}));
}

TEST_F(Focus, a_switcher_moves_the_focus_into_the_new_page)
{
    float page = 1.0f;
    screen->value = [&](std::int32_t) { return page; };
    auto* sw = new gui_switcher(9, screen.get(), root);
    // The third argument is matched with the switcher's value: 1 shows p1, 2 shows p2.
    auto* p1 = new probe("p1", sw, 1);
    auto* p2 = new probe("p2", sw, 2);
    auto* f1 = new probe("f1", p1);
    auto* f2 = new probe("f2", p2);
    f1->focusable = f2->focusable = true;
    root->layout({0, 0, 100, 100});
    ASSERT_TRUE(GUI_take_focus(f1));
    // Page 2 remembers f2 as its focus.
    p2->set_focused_child(f2);
    page = 2.0f;
    screen->update_tree();
    // The update reports page 2 and the layout carries out the switch, so both must run before the
    // focus is checked. p2 then fills the area and p1 is parked to the left, starting at -100.
    root->layout();
    EXPECT_EQ(holder(), "f2");
    EXPECT_EQ(p2->get_bounds(), (gui_rect{0, 0, 100, 100}));
    EXPECT_EQ(p1->get_bounds(), (gui_rect{-100, 0, 0, 100}));
}

}  // namespace
