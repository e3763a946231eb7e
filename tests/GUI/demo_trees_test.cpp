// The demo trees that gui_tree_dump prints, checked rectangle by rectangle.
#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_frame.h"
#include "tools/widget_demos/gui_demo_trees.h"

using namespace gui_test;

namespace {

class gui_layout_demo_trees : public gui_fixture {
protected:
    // Builds the named demo, keeps its controller in the fixture and returns the bounds of the
    // widgets without children. The tree stays alive after the call so that a test can dump it as
    // well.
    std::vector<gui_rect> leaves(const std::string& name, float value = 1.0f)
    {
        int frames = 0;
        controller = GUI_build_demo(name, value, &frames);
        EXPECT_NE(controller, nullptr) << name;
        // The layout has to settle within two frames.
        EXPECT_LE(frames, 2) << name;
        std::vector<gui_rect> out;
        // The expectation above does not stop the test, so a demo that failed to build must be
        // guarded against here.
        if (controller) collect(controller->root_widget(), out);
        return out;
    }
    static void collect(const gui_widget* w, std::vector<gui_rect>& out)
    {
        if (w->children().empty()) out.push_back(w->get_bounds());
        // Depth first in child order, which fixes the order of the expected rectangles.
        for (const gui_widget* c : w->children()) collect(c, out);
    }
    void TearDown() override
    {
        // The root is unhooked before its controller is deleted, and both happen before the base
        // fixture is torn down.
        GUI_set_root_controller(nullptr, 0);
        controller.reset();
        gui_fixture::TearDown();
    }
    std::unique_ptr<gui_widget_controller> controller;
};

TEST_F(gui_layout_demo_trees, rows)
{
    EXPECT_EQ(leaves("row_weights"), (std::vector<gui_rect>{{0, 0, 106, 20}, {116, 0, 299, 20}}));
    // The items take 50 + 10 + 70 = 130 of 300 pixels. Right alignment therefore starts at 170 and
    // centring at 85.
    EXPECT_EQ(leaves("row_left"), (std::vector<gui_rect>{{0, 0, 50, 20}, {60, 0, 130, 20}}));
    EXPECT_EQ(leaves("row_right"), (std::vector<gui_rect>{{170, 0, 220, 20}, {230, 0, 300, 20}}));
    EXPECT_EQ(leaves("row_center"), (std::vector<gui_rect>{{85, 0, 135, 20}, {145, 0, 215, 20}}));
    EXPECT_EQ(leaves("weighted_thirds"),
              (std::vector<gui_rect>{{0, 0, 100, 10}, {100, 0, 200, 10}, {200, 0, 300, 10}}));
    // The first child is the upper one, since y grows upwards.
    EXPECT_EQ(leaves("column_bottom"), (std::vector<gui_rect>{{0, 35, 40, 55}, {0, 0, 40, 30}}));
    // Each child cuts its strip from what remains: 20 off the top, 30 off the left, then the rest.
    EXPECT_EQ(leaves("packer"), (std::vector<gui_rect>{{0, 80, 200, 100}, {0, 0, 30, 80}, {30, 0, 200, 80}}));
}

TEST_F(gui_layout_demo_trees, switcher_pages_lie_side_by_side)
{
    // Value 3 brings the third page to 0..100, with the earlier pages one and two page widths to
    // the left.
    const std::vector<gui_rect> got = leaves("switcher", 3);
    // Each page is a filling column, so its box spans the page.
    EXPECT_EQ(got, (std::vector<gui_rect>{{-200, 20, -100, 50}, {-100, 20, 0, 50}, {0, 20, 100, 50}}));
    const std::string dump = GUI_dump_tree(controller->root_widget());
    EXPECT_NE(dump.find("x -200 \u2026 -100, y 0 \u2026 50"), std::string::npos) << dump;
    EXPECT_NE(dump.find("x 0 \u2026 100, y 0 \u2026 50"), std::string::npos) << dump;
}

TEST_F(gui_layout_demo_trees, dialog_frame)
{
    // The two content widths, 209 and 159, are the shares of 109 added to 100 and 50.
    const std::vector<gui_rect> got = leaves("dialog");
    // Cavity 16..384 x 8..192. Header 18 + gap 8 at the top; buttons 60 and 80 with spacing 8 at
    // the bottom right (free 368 - 148 = 220); the content shares its free 218 as 109 + 109.
    EXPECT_EQ(got, (std::vector<gui_rect>{{16, 174, 384, 192},
                                          {16, 166, 384, 174},
                                          {236, 8, 296, 32},
                                          {304, 8, 384, 32},
                                          {16, 40, 225, 158},
                                          {225, 40, 384, 158}}));
    const std::string dump = GUI_dump_tree(controller->root_widget());
    // Searching backwards from position 0 can match only at the start, so this checks the dump's
    // first line.
    EXPECT_EQ(dump.rfind("packer Popup WC inner packer  x 0 \u2026 400, y 0 \u2026 200\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("horizontal linear layout Bottom of screen packer (right/center)"), std::string::npos);
}

TEST_F(gui_layout_demo_trees, unknown_names_build_nothing)
{
    // The frame counter is optional and may be null.
    EXPECT_EQ(GUI_build_demo("nothing", 1, nullptr), nullptr);
    // Nine is the number of demos the tests above build by name.
    EXPECT_GE(GUI_demo_list().size(), 9u);
}

}  // namespace
