// The loading screen: its answers to the widgets, status and progress through the bindings, and
// which tip rows the split layout shows.
#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_loading_screen.h"
#include "core/GUI/GUI_slider.h"
#include "core/types/UTL_product.h"
#include "tests/GUI/dialog_test_support.h"
#include "tests/GUI/gui_test_support.h"

using namespace gui_test;

namespace {

// Each screen is a local of its test or owned by one, so it is destroyed before the fixture resets
// the toolkit.
class loading_screen : public gui_fixture {};

struct change_counter : UTL_listener {
    int changes = 0;
    void receive(std::uint64_t, std::uint64_t) override { ++changes; }
};

TEST_F(loading_screen, answers_for_name_tips_and_texts)
{
    ui_screen_loading s(false);
    // Tip n answers to id 12 + n: the heading to 12, the empty second entry to 13 with value 0,
    // "Third" to 14. The four texts answer to 7 through 10 in the same way, 1 when there is
    // something to show and 0 when empty.
    s.set_tips({"Heading", "", "Third"});
    s.set_texts("Title", "", "Line 2", "");
    struct value_case {
        std::int32_t id;
        float value;
    };
    const value_case values[] = {{1, -1}, {2, -1}, {5, 6},  {7, 1}, {8, 0}, {9, 1},  {10, 0}, {12, 1},
                                 {13, 0}, {14, 1}, {15, 0}, {0, 0}, {3, 0}, {11, 0}, {16, 0}, {-1, 0}};
    for (const value_case& c : values) EXPECT_EQ(s.get_value(c.id), c.value) << c.id;

    std::string out = "untouched";
    s.get_text(17, out);
    EXPECT_EQ(out, sim_product_info::installer_name());
    s.get_text(14, out);
    EXPECT_EQ(out, "Third");
    s.get_text(15, out);  // beyond the list
    EXPECT_EQ(out, "");
    // An id in the tip range without a tip clears the string, while id 16 leaves the caller's
    // string alone. Refilling it with a marker is what tells the two apart.
    out = "untouched";
    s.get_text(16, out);
    EXPECT_EQ(out, "untouched");
}

TEST_F(loading_screen, layout_without_split_is_name_status_and_bar)
{
    ui_screen_loading s(false);
    EXPECT_EQ(s.get_debug_name(), "WC:Loading screen");
    auto* bg = static_cast<gui_packer*>(s.root_widget());
    EXPECT_EQ(bg->describe(), "packer Loading screen bg image");
    EXPECT_EQ(bg->background(), "image_background_screenshot_ins.png");
    EXPECT_EQ(bg->background_mode(), 4);
    gui_widget* bar = find_named(bg, "Bottom container");
    // The assertion ends the test here, before the null pointer would be used below.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bg->side_of(bar), GUI_PACK_BOTTOM);
    ASSERT_EQ(bar->children().size(), 3u);
    EXPECT_EQ(bar->children()[0]->get_text(), sim_product_info::installer_name());
    EXPECT_NE(find_named(bar, "Progress bar container"), nullptr);
    EXPECT_EQ(all_of<gui_squisher>(bg).size(), 0u);
}

TEST_F(loading_screen, status_and_progress_reach_the_widgets_at_the_next_update_and_only_on_change)
{
    ui_screen_loading s(false);
    s.root_widget()->layout({0, 0, 800, 600});
    gui_widget* bar = find_named(s.root_widget(), "Bottom container");
    gui_widget* status = bar->children()[1];
    auto* fill = all_of<gui_graph_slider>(s.root_widget()).at(0);
    // Laid out and measured: the label is clean.
    const auto settle = [&] {
        s.root_widget()->layout();
        status->get_measured_height(status->get_bounds().width());
        status->get_measured_width();
    };
    s.update_tree();
    settle();
    // Without a clean start the later checks for 0 would prove nothing, so the test stops here if
    // the label is still dirty.
    ASSERT_EQ(status->dirty(), 0u);

    s.set_status("Loading textures", 0.5f);
    EXPECT_EQ(status->dirty(), 0u);  // nothing moves before the frame update
    s.update_tree();
    // A new text can need another width, so the binding's change shows up as a width flag on the
    // label.
    EXPECT_NE(status->dirty() & GUI_DIRTY_WIDTH, 0u);
    settle();
    EXPECT_EQ(status->get_text(), "Loading textures");
    float start = 0, end = 0;
    fill->fill_span(start, end);
    const gui_rect r = fill->get_bounds();
    // The filled part is compared as a share of the bar's width, with 0.02 allowed for rounding
    // and the bar's ends.
    EXPECT_NEAR((end - start) / static_cast<float>(r.width()), 0.5f, 0.02f);

    // The same values again: no binding reports a change.
    s.set_status("Loading textures", 0.5f);
    s.update_tree();
    EXPECT_EQ(status->dirty(), 0u);
}

TEST_F(loading_screen, split_layout_shows_only_tips_that_exist)
{
    ui_screen_loading s(true);
    gui_widget* split = find_named(s.root_widget(), "Loading screen left/right split");
    ASSERT_NE(split, nullptr);
    auto squishers = all_of<gui_squisher>(split);
    // The tips section (control 1) and the rows of tips 13, 14 and 15.
    std::vector<std::int32_t> ids;
    // The order matters below: the section comes first, so the row of tip 13 + i is found at
    // squishers[i + 1].
    for (gui_squisher* q : squishers) ids.push_back(q->id());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 13, 14, 15}));
    EXPECT_EQ(find_named(s.root_widget(), "Bottom container")->children().size(), 3u);  // split row, status, bar

    struct tip_case {
        std::vector<std::string> tips;
        std::vector<float> open;  // ids 13, 14, 15
    };
    // The first string is the heading and has no row in these columns. In the second case the
    // empty string closes row 13 while the two after it open 14 and 15. One screen serves all
    // cases, so rows must close again as well as open.
    const tip_case cases[] = {
        {{"Did you know?", "Scenery can be added later.", "Updates are small."}, {1, 1, 0}},
        {{"Did you know?", "", "Updates are small.", "Last"}, {0, 1, 1}},
        {{}, {0, 0, 0}},
    };
    s.root_widget()->layout({0, 0, 1000, 700});
    for (const tip_case& c : cases) {
        s.set_tips(c.tips);
        // The update has to come before the layout; otherwise the rows would be laid out without
        // having heard of the new tips.
        s.update_tree();  // the squishers hear of the changed values
        s.root_widget()->layout();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.get_value(13 + i), c.open[i]) << i;
            // A collapsed row takes no height; an open one shows its tip.
            gui_widget* row = squishers[static_cast<std::size_t>(i) + 1];
            EXPECT_EQ(row->get_bounds().height() > 0, c.open[i] != 0) << i << " " << c.tips.size();
        }
    }
}

TEST_F(loading_screen, a_parent_adopts_the_installer_form)
{
    auto parent = std::make_unique<probe_controller>("parent");
    // A raw pointer is enough because the constructor hands the screen to the parent. After
    // parent.reset() s dangles and must not be used.
    auto* s = new ui_screen_loading(parent.get());
    ASSERT_EQ(parent->child_controllers().size(), 1u);
    EXPECT_EQ(parent->child_controllers()[0], s);
    EXPECT_EQ(s->parent_controller(), parent.get());
    EXPECT_EQ(find_named(s->root_widget(), "Loading screen left/right split"), nullptr);  // the plain bar
    parent.reset();  // takes the screen with it (the leak checker watches)

    // A null pointer picks the constructor that takes a parent, not the bool one, and gives a
    // screen that belongs to its own scope.
    ui_screen_loading alone(nullptr);
    EXPECT_EQ(alone.parent_controller(), nullptr);
}

}  // namespace
