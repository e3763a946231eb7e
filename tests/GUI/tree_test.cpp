/*
 * Builds small trees of probe widgets and checks how parents and children affect each other.
 * Changes travel upwards as dirty bits: 1 asks a widget to lay out its children, 2 says that
 * something deeper needs layout, 4 and 8 mark a stale width and height. Layout travels downwards,
 * and layout and measuring clear the bits again, so tests that look at dirty bits first bring the
 * tree to a clean state. Hit tests, cursor lookups and searches by id walk the children in list
 * order, where child 0 lies on top.
 */
#include "tests/GUI/gui_test_support.h"

#include <regex>

using namespace gui_test;

namespace {

class tree : public gui_fixture {};

// The cast is unchecked, so the list may hold nothing but probes; a plain gui_widget in it would
// be undefined behaviour.
std::vector<std::string> names(const std::vector<gui_widget*>& list)
{
    std::vector<std::string> out;
    for (gui_widget* w : list) out.push_back(static_cast<probe*>(w)->name);
    return out;
}

// Brings a whole subtree up to date so that later bits can come from the tested change alone.
// Layout at the present bounds moves nothing itself, the two measuring calls settle width and
// height, and a parent is done before its children because its layout may resize them.
void clean(gui_widget& w)
{
    w.layout(w.get_bounds());
    w.get_measured_width();
    w.get_measured_height(0);
    for (gui_widget* c : w.children()) clean(*c);
}

TEST_F(tree, set_parent_appends_at_the_bottom_and_set_parent_first_inserts_on_top)
{
    probe root("root", nullptr);
    auto* a = new probe("a", &root);
    auto* b = new probe("b", &root);
    auto* c = new probe("c", nullptr);
    c->set_parent_first(&root);
    EXPECT_EQ(names(root.children()), (std::vector<std::string>{"c", "a", "b"}));
    // Re-parenting to the same parent moves the child to the bottom.
    a->set_parent(&root);
    EXPECT_EQ(names(root.children()), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(a->is_descendant_of(&root));
    EXPECT_TRUE(a->is_descendant_of(a));
    EXPECT_FALSE(root.is_descendant_of(a));
    (void)b;
}

TEST_F(tree, invalidate_passes_only_new_bits_upwards)
{
    probe root("root", nullptr);
    auto* mid = new probe("mid", &root);
    auto* leaf = new probe("leaf", mid);
    clean(root);
    ASSERT_EQ(root.dirty(), 0u);
    ASSERT_EQ(leaf->dirty(), 0u);

    // The parent must place its children again (1); above it a descendant needs layout too (2).
    leaf->invalidate(GUI_DIRTY_WIDTH);
    EXPECT_EQ(leaf->dirty(), 4u);
    EXPECT_EQ(mid->dirty(), 4u | 1u);
    // The root gets 4 because its own width may depend on the leaf, 1 because the width of its
    // child mid is stale, and 2 because mid needs layout.
    EXPECT_EQ(root.dirty(), 4u | 2u | 1u);
    clean(root);

    // A layout request alone leaves the measured sizes valid, so the ancestors get just the bit
    // for a deeper layout.
    leaf->invalidate(GUI_DIRTY_LAYOUT);
    EXPECT_EQ(leaf->dirty(), 1u);
    EXPECT_EQ(mid->dirty(), 2u);
    EXPECT_EQ(root.dirty(), 2u);
    clean(root);

    // Removing a child marks the former parent 1|4|8 and the ancestors 1|2|4|8.
    delete leaf;
    EXPECT_EQ(mid->dirty(), 0xDu);
    EXPECT_EQ(root.dirty(), 0xFu);
}

TEST_F(tree, set_bounds_moves_translate_and_resizes_mark)
{
    probe root("root", nullptr);
    auto* box = new probe("box", &root);
    auto* inner = new probe("inner", box);
    // By default a probe stretches its children over its own bounds, which would overwrite the
    // rectangles set by hand below.
    root.fills_children = false;
    box->fills_children = false;
    root.layout({0, 0, 100, 100});
    box->set_bounds({10, 10, 50, 30});
    inner->set_bounds({12, 12, 20, 20});
    clean(root);

    // The size stays 40 x 20 and the box shifts by 5 and -5, so inner goes from 12, 12 to 17, 7
    // without any layout.
    box->set_bounds({15, 5, 55, 25});  // a pure move
    EXPECT_EQ(inner->get_bounds(), (gui_rect{17, 7, 25, 15}));
    EXPECT_EQ(box->dirty(), 0u);
    EXPECT_EQ(inner->dirty(), 0u);
    EXPECT_EQ(root.dirty(), 0u);

    box->set_bounds({15, 5, 45, 25});  // narrower: the height is stale
    EXPECT_EQ(box->dirty(), 1u | 8u);
    EXPECT_EQ(root.dirty(), 1u | 2u | 8u);
    clean(root);

    // The width stays 30, so the measured height still holds; the box merely has to place its
    // children again, and the root hears of a deeper layout.
    box->set_bounds({15, 5, 45, 40});  // taller only
    EXPECT_EQ(box->dirty(), 1u);
    EXPECT_EQ(root.dirty(), 2u);
}

TEST_F(tree, a_second_layout_pass_without_changes_does_nothing)
{
    probe root("root", nullptr);
    auto* a = new probe("a", &root);
    auto* b = new probe("b", a);
    root.layout({0, 0, 100, 100});
    EXPECT_EQ(root.layouts + a->layouts + b->layouts, 3);
    const int before = root.layouts + a->layouts + b->layouts + root.measures + a->measures + b->measures;
    root.layout({0, 0, 100, 100});
    EXPECT_EQ(root.layouts + a->layouts + b->layouts + root.measures + a->measures + b->measures, before);
    // The mask covers the two layout bits alone, since this test never asks for the sizes and
    // makes no claim about the measuring bits.
    EXPECT_EQ(root.dirty() & 3u, 0u);
}

TEST_F(tree, hit_test_lists_deepest_first_and_child_zero_before_child_one)
{
    probe root("root", nullptr);
    auto* top = new probe("top", &root);
    auto* under = new probe("under", &root);
    auto* deep = new probe("deep", top);
    root.layout({0, 0, 100, 100});
    std::vector<gui_widget*> list;
    EXPECT_EQ(root.hit_test(50, 50, 0, 1, list), 4);
    EXPECT_EQ(names(list), (std::vector<std::string>{"deep", "top", "under", "root"}));
    (void)under;
    (void)deep;
}

TEST_F(tree, a_barrier_cuts_the_hit_list_short)
{
    probe root("root", nullptr);
    auto* front = new probe("front", &root);
    auto* barrier = new probe("barrier", &root, -1, GUI_STYLE_BARRIER);
    auto* inside = new probe("inside", barrier);
    auto* behind = new probe("behind", &root);
    root.layout({0, 0, 100, 100});
    std::vector<gui_widget*> list;
    // A barrier turns the result into -1 instead of a count, but the list is still filled up to
    // and including the barrier. The widget behind it and even the root are missing, though both
    // contain the point.
    EXPECT_EQ(root.hit_test(50, 50, 0, 1, list), -1);
    EXPECT_EQ(names(list), (std::vector<std::string>{"front", "inside", "barrier"}));
    (void)front;
    (void)inside;
    (void)behind;
}

TEST_F(tree, edges_are_closed_for_hits_and_cursors_but_open_for_hover)
{
    probe root("root", nullptr);
    root.cursor_answer = GUI_TAKEN;
    root.layout({0, 0, 10, 10});
    struct point_case {
        float x, y;
        bool hit, hovered;
    };
    // Hits and cursors behave as if the coordinate were cut to a whole number and both edges
    // belonged to the widget: 10.9 acts as 10 and -0.5 as 0, while 11 and -1 miss. Hover takes the
    // position as it is and needs it to be at least 0 and below 10.
    const point_case cases[] = {
        {0, 0, true, true},      {9.9f, 9.9f, true, true}, {10, 5, true, false},    {5, 10, true, false},
        {10.9f, 5, true, false}, {11, 5, false, false},    {-0.5f, 5, true, false}, {-1, 5, false, false},
    };
    for (const point_case& c : cases) {
        std::vector<gui_widget*> list;
        std::int32_t cursor = -1;
        EXPECT_EQ(root.hit_test(c.x, c.y, 0, 1, list) > 0, c.hit) << c.x << "," << c.y;
        EXPECT_EQ(root.find_cursor(c.x, c.y, cursor) != nullptr, c.hit) << c.x << "," << c.y;
        env.has_pointer = true;
        env.px = c.x;
        env.py = c.y;
        EXPECT_EQ(root.is_hovered(), c.hovered) << c.x << "," << c.y;
    }
}

TEST_F(tree, alpha_zero_hides_a_subtree_from_hits_cursor_and_visibility_but_not_from_layout)
{
    probe root("root", nullptr);
    auto* hidden = new probe("hidden", &root);
    auto* child = new probe("child", hidden);
    // The child would accept the cursor if asked, so the null result below shows that the search
    // never enters the hidden subtree.
    child->cursor_answer = GUI_TAKEN;
    hidden->set_alpha(0);
    root.layout({0, 0, 10, 10});
    EXPECT_EQ(child->get_bounds(), (gui_rect{0, 0, 10, 10}));  // still laid out
    std::vector<gui_widget*> list;
    root.hit_test(5, 5, 0, 1, list);
    EXPECT_EQ(names(list), (std::vector<std::string>{"root"}));
    std::int32_t cursor = 0;
    EXPECT_EQ(root.find_cursor(5, 5, cursor), nullptr);
    gui_rect v;
    EXPECT_FALSE(hidden->get_visible_rect(v));
    EXPECT_FALSE(child->get_visible_rect(v));
    // The child's own alpha was never changed; the zero comes from its parent.
    EXPECT_FLOAT_EQ(child->get_effective_alpha(), 0.0f);
}

TEST_F(tree, find_by_id_is_depth_first_and_the_first_match_wins)
{
    probe root("root", nullptr);
    auto* a = new probe("a", &root, 1);
    auto* a_child = new probe("a_child", a, 7);
    auto* b = new probe("b", &root, 7);
    // The search finishes the subtree of a before it looks at b, so the deeper a_child wins over
    // the shallower b with the same id.
    EXPECT_EQ(root.find_by_id(7), a_child);
    EXPECT_EQ(root.find_by_id(1), a);
    EXPECT_EQ(root.find_by_id(99), nullptr);
    (void)b;
}

TEST_F(tree, describe_names_class_id_and_address)
{
    gui_widget w(42, nullptr, 0);
    // The address differs from run to run, so a pattern is matched, with the class name and id
    // fixed.
    EXPECT_TRUE(std::regex_match(w.describe(), std::regex("Widget class gui_widget:42-0x[0-9a-f]+"))) << w.describe();
    EXPECT_EQ(w.get_debug_name(), w.describe());
}

TEST_F(tree, scroll_requests_outside_a_scroller_end_at_the_root)
{
    probe root("root", nullptr);
    auto* leaf = new probe("leaf", &root);
    EXPECT_FALSE(leaf->scroll_rect_into_view({0, 0, 1, 1}, 0.1f));
    leaf->scroll_by(1, 1);  // nothing happens
}

}  // namespace
