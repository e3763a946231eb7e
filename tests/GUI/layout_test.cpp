// Row, column and packer arithmetic, exact to the pixel, and the small containers' layout.
#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_packer.h"
#include "core/GUI/GUI_row_col.h"

using namespace gui_test;

namespace {

// An empty subclass only gives the suite its name. Widgets that are locals of a test body are gone
// before the fixture's TearDown resets the toolkit.
class gui_layout : public gui_fixture {};

// The sizes are the preferred ones. No test frees a leaf except where removal is the point; it is
// left to the parent it was created under.
gui_spacer* leaf(gui_widget* parent, std::int32_t w, std::int32_t h) { return new gui_spacer(parent, w, h); }

// One row layout: the alignment, the weights of the two children, the width given to the row, and
// the bounds expected for each child.
struct row_case {
    const char* what;
    std::int32_t align;
    float w1, w2;
    std::int32_t width;
    gui_rect first, second;
};

TEST_F(gui_layout, row_of_two_children)
{
    // The children want 50 + 10 + 70 = 130. At 300 wide, 170 is free: right alignment starts at
    // 170, centre at 85, and 171 / 2 also gives 85. Weights 1 and 2 split the 170 into 56 and 113
    // after truncation, so the children become 106 and 183 wide and the last pixel stays empty.
    // Too little room makes the free space negative: at 99 centre starts at -31 / 2 = -15, and at
    // 100 equal weights take 15 from each child.
    const row_case cases[] = {
        {"left", GUI_ALIGN_LEFT, 0, 0, 300, {0, 0, 50, 20}, {60, 0, 130, 20}},
        {"right", GUI_ALIGN_RIGHT, 0, 0, 300, {170, 0, 220, 20}, {230, 0, 300, 20}},
        {"center", GUI_ALIGN_CENTER, 0, 0, 300, {85, 0, 135, 20}, {145, 0, 215, 20}},
        {"center, odd free space", GUI_ALIGN_CENTER, 0, 0, 301, {85, 0, 135, 20}, {145, 0, 215, 20}},
        {"weights 1 and 2", GUI_ALIGN_LEFT, 1, 2, 300, {0, 0, 106, 20}, {116, 0, 299, 20}},
        {"weights ignore alignment", GUI_ALIGN_RIGHT, 1, 2, 300, {0, 0, 106, 20}, {116, 0, 299, 20}},
        {"overflow, left", GUI_ALIGN_LEFT, 0, 0, 100, {0, 0, 50, 20}, {60, 0, 130, 20}},
        {"overflow, right", GUI_ALIGN_RIGHT, 0, 0, 100, {-30, 0, 20, 20}, {30, 0, 100, 20}},
        {"overflow, centre toward zero", GUI_ALIGN_CENTER, 0, 0, 99, {-15, 0, 35, 20}, {45, 0, 115, 20}},
        {"overflow, weights shrink", GUI_ALIGN_LEFT, 1, 1, 100, {0, 0, 35, 20}, {45, 0, 100, 20}},
    };
    for (const row_case& c : cases) {
        gui_row_col row(nullptr, GUI_AXIS_HORIZONTAL, false, c.align, GUI_ALIGN_TOP, "row");
        row.set_padding_and_spacing(0, 0, 0, 0, 10);
        row.set_next_weight(c.w1);
        auto* a = leaf(&row, 50, 20);
        row.set_next_weight(c.w2);
        auto* b = leaf(&row, 70, 20);
        row.layout({0, 0, c.width, 20});
        EXPECT_EQ(a->get_bounds(), c.first) << c.what;
        EXPECT_EQ(b->get_bounds(), c.second) << c.what;
    }
}

TEST_F(gui_layout, weighted_row_shares_by_weight_only_and_leaves_truncated_pixels_empty)
{
    // With the third constructor argument true, the preferred width of 40 plays no part: each
    // child gets a third of the row, cut to 100, and widths 301 and 302 leave 1 and 2 pixels
    // unused at the right.
    for (std::int32_t width : {300, 301, 302}) {
        gui_row_col row(nullptr, GUI_AXIS_HORIZONTAL, true, GUI_ALIGN_FILL, GUI_ALIGN_FILL, "thirds");
        // A weight stays in force for the children added after it, so one call serves all three.
        row.set_next_weight(1);
        gui_widget* kids[3];
        for (auto& k : kids) k = leaf(&row, 40, 0);
        row.layout({0, 0, width, 10});
        // The parentheses keep the macro from splitting the braces at their commas.
        EXPECT_EQ(kids[0]->get_bounds(), (gui_rect{0, 0, 100, 10})) << width;
        EXPECT_EQ(kids[1]->get_bounds(), (gui_rect{100, 0, 200, 10})) << width;
        EXPECT_EQ(kids[2]->get_bounds(), (gui_rect{200, 0, 300, 10})) << width;
    }
}

TEST_F(gui_layout, column_bottom_alignment_and_cross_alignment)
{
    gui_row_col col(nullptr, GUI_AXIS_VERTICAL, false, GUI_ALIGN_CENTER, GUI_ALIGN_BOTTOM, "col");
    col.set_padding_and_spacing(0, 0, 0, 0, 5);
    auto* a = leaf(&col, 15, 20);
    auto* b = leaf(&col, 40, 30);
    // Vertical coordinates grow upward and the first child is the topmost. Bottom alignment puts b
    // at 0..30, and a follows after the spacing of 5 at 35..55.
    col.layout({0, 0, 40, 100});
    EXPECT_EQ(a->get_bounds(), (gui_rect{12, 35, 27, 55}));  // (40 - 15) / 2 truncated
    EXPECT_EQ(b->get_bounds(), (gui_rect{0, 0, 40, 30}));
}

TEST_F(gui_layout, a_fitting_column_shrinks_its_tallest_child_to_keep_the_rest_inside)
{
    // A dialog's box between two margins: the box gives up what the column lacks, so the
    // buttons at its bottom stay in the window; with room to spare nothing shrinks.
    struct fit_case {
        std::int32_t height;
        gui_rect box;
    };
    // At height 100 the box wants 200, so it gives up the missing 100 and fills the column. At 400
    // the spare 200 is shared by the two weighted margins, which leaves the box at 100..300.
    for (const fit_case& c : {fit_case{100, {0, 0, 40, 100}}, fit_case{400, {0, 100, 40, 300}}}) {
        gui_row_col col(nullptr, GUI_AXIS_VERTICAL, false, GUI_ALIGN_FILL, GUI_ALIGN_CENTER, "fit");
        col.set_fit_children(true);
        col.set_next_weight(1);
        auto* top = leaf(&col, 40, 0);
        // The weight has to be set back to 0, or the box would inherit the margin's weight and
        // take part in sharing the free space.
        col.set_next_weight(0);
        auto* box = leaf(&col, 40, 200);
        col.set_next_weight(1);
        auto* bottom = leaf(&col, 40, 0);
        col.layout({0, 0, 40, c.height});
        EXPECT_EQ(box->get_bounds(), c.box) << c.height;
        EXPECT_EQ(top->get_bounds().top, c.height) << c.height;
        EXPECT_GE(bottom->get_bounds().bottom, 0) << c.height;
    }
}

TEST_F(gui_layout, paddings_shape_the_inner_rectangle_and_the_measures)
{
    gui_row_col row(nullptr, GUI_AXIS_HORIZONTAL, false, GUI_ALIGN_LEFT, GUI_ALIGN_FILL, "padded");
    // The order is left, bottom, right, top, then spacing: in a height of 50 the child reaches
    // from 4 to 50 - 6 = 44.
    row.set_padding_and_spacing(3, 4, 5, 6, 7);
    EXPECT_EQ(row.get_measured_width(), 8);  // empty: the paddings alone
    // An empty container counts its paddings along its own axis only; across it measures 0. The
    // empty column below shows the same with the axes swapped.
    EXPECT_EQ(row.get_measured_height(100), 0);
    auto* a = leaf(&row, 10, 12);
    leaf(&row, 20, 30);
    EXPECT_EQ(row.get_measured_width(), 3 + 5 + 10 + 7 + 20);
    EXPECT_EQ(row.get_measured_height(100), 30 + 4 + 6);
    row.layout({0, 0, 100, 50});
    EXPECT_EQ(a->get_bounds(), (gui_rect{3, 4, 13, 44}));

    gui_row_col col(nullptr, GUI_AXIS_VERTICAL, false, GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "empty column");
    col.set_padding_and_spacing(3, 4, 5, 6, 7);
    EXPECT_EQ(col.get_measured_width(), 0);
    EXPECT_EQ(col.get_measured_height(50), 10);
}

TEST_F(gui_layout, weighted_measures_cover_every_share)
{
    gui_row_col row(nullptr, GUI_AXIS_HORIZONTAL, true, GUI_ALIGN_FILL, GUI_ALIGN_TOP, "weighted");
    row.set_padding_and_spacing(1, 0, 1, 0, 4);
    row.set_next_weight(1);
    leaf(&row, 30, 10);
    row.set_next_weight(3);
    leaf(&row, 30, 10);
    // ceil(30 / 0.25) = 120 covers the small share
    EXPECT_EQ(row.get_measured_width(), 1 + 1 + 4 + 120);

    gui_row_col col(nullptr, GUI_AXIS_VERTICAL, true, GUI_ALIGN_FILL, GUI_ALIGN_FILL, "weighted column");
    col.set_next_weight(1);
    leaf(&col, 10, 10);
    leaf(&col, 10, 25);
    // Equal weights give each child half, so the column must be twice the taller one: 2 * 25 = 50,
    // not 10 + 25.
    EXPECT_EQ(col.get_measured_height(10), 50);
}

TEST_F(gui_layout, packer_places_children_against_the_cavity)
{
    gui_packer p("", 3, nullptr, "sides");
    p.set_next_side(GUI_PACK_TOP);
    auto* top = leaf(&p, 10, 20);
    p.set_next_side(GUI_PACK_LEFT);
    auto* left = leaf(&p, 30, 10);
    p.set_next_side(GUI_PACK_FILL);
    auto* fill = leaf(&p, 0, 0);
    // Each child takes its strip from what earlier ones left and is stretched along that edge. The
    // top child takes 80..100 over the full width, the left child 30 of the remaining height of
    // 80, and the last one fills the rest.
    p.layout({0, 0, 200, 100});
    EXPECT_EQ(top->get_bounds(), (gui_rect{0, 80, 200, 100}));
    EXPECT_EQ(left->get_bounds(), (gui_rect{0, 0, 30, 80}));
    EXPECT_EQ(fill->get_bounds(), (gui_rect{30, 0, 200, 80}));
    EXPECT_EQ(p.describe(), "packer sides");
}

TEST_F(gui_layout, packer_padding_centring_and_inverted_cavities)
{
    gui_packer p("", 3, nullptr, "padded");
    // The padding, 4 across and 2 up, insets the cavity to 4..56 by 2..38 and is taken again after
    // each placed child: the right one starts at 56 - 30 = 26, so the next cavity ends at 22.
    p.set_padding(4, 2);
    p.set_next_side(GUI_PACK_RIGHT);
    auto* right = leaf(&p, 30, 10);
    p.set_next_side(GUI_PACK_BOTTOM);
    auto* bottom = leaf(&p, 10, 50);
    p.set_next_side(GUI_PACK_CENTER);
    auto* centre = leaf(&p, 11, 5);
    p.layout({0, 0, 60, 40});
    EXPECT_EQ(right->get_bounds(), (gui_rect{26, 2, 56, 38}));
    EXPECT_EQ(bottom->get_bounds(), (gui_rect{4, 2, 22, 52}));  // taller than the cavity
    // The cavity is now 4..22 across and 54..38 up (crossed, not repaired): floor(7.5), floor(43.5).
    EXPECT_EQ(centre->get_bounds(), (gui_rect{7, 43, 18, 48}));
    // From the last child: centre 11 + 4, bottom max(15, 10), right 30 + 4, then 4 once more.
    EXPECT_EQ(p.get_measured_width(), 53);
}

TEST_F(gui_layout, packer_sides_follow_their_children)
{
    gui_packer p("", 3, nullptr, "sides");
    p.set_next_side(GUI_PACK_TOP);
    auto* a = leaf(&p, 0, 10);
    p.set_next_side(GUI_PACK_LEFT);
    auto* b = leaf(&p, 20, 0);
    // Deleting a child takes it out of its parent. If sides were kept by position, b would now
    // inherit the top side of a.
    delete a;  // b keeps its side
    p.layout({0, 0, 100, 100});
    EXPECT_EQ(b->get_bounds(), (gui_rect{0, 0, 20, 100}));
    EXPECT_EQ(p.side_of(b), GUI_PACK_LEFT);
}

namespace {
// The size is written for any name; only the return value tells whether the image is known. The
// fractions make rounding visible.
bool fake_image(const std::string& name, float* w, float* h)
{
    *w = 90.7f;
    *h = 40.2f;
    return name == "bg.png";
}
}  // namespace

TEST_F(gui_layout, packer_background_minimum)
{
    GUI_set_image_size_hook(&fake_image);
    struct bg_case {
        std::int32_t mode, w, h;
    };
    // The mode decides which axis keeps the full image size, cut to 90 or 40. The smaller values
    // agree with two thirds rounded up: 60.47 to 61 and 26.8 to 27. Modes 3 and 4 ask for no
    // minimum.
    for (const bg_case& c : {bg_case{0, 61, 40}, {1, 90, 27}, {2, 61, 27}, {3, 0, 0}, {4, 0, 0}}) {
        gui_packer p("bg.png", c.mode, nullptr, "bg");
        EXPECT_EQ(p.get_measured_width(), c.w) << c.mode;
        EXPECT_EQ(p.get_measured_height(0), c.h) << c.mode;
    }
    // The hook is set globally, not on one packer, so it is taken back before the test ends.
    GUI_set_image_size_hook(nullptr);
}

TEST_F(gui_layout, wrapped_text_settles_within_two_passes)
{
    // A text of 100 characters 5 points wide, 16 points a line, in a column under a packer.
    gui_packer root("", 3, nullptr, "root");
    root.set_next_side(GUI_PACK_TOP);
    auto* col = new gui_row_col(&root, GUI_AXIS_VERTICAL, false, GUI_ALIGN_FILL, GUI_ALIGN_TOP, "text column");
    auto* text = new probe("text", col);
    text->pref_w = 500;
    // Lines are rounded up: 500 points at width 120 need (500 + 119) / 120 = 5 lines, or 80 high.
    // The first branch keeps a width of 0 from dividing by zero.
    text->height_for_width = [](std::int32_t w) { return w <= 0 ? 16 : 16 * ((500 + w - 1) / w); };
    int passes = 0;
    for (std::int32_t width : {200, 120, 200}) {
        passes = 0;
        root.set_bounds({0, 0, width, 400});
        // The text's height depends on a width known only during layout, so one pass may leave the
        // root dirty. The limit of 5 makes a layout that never settles fail instead of hanging.
        do {
            root.layout();
            ++passes;
        } while ((root.dirty() & 3u) && passes < 5);
        const std::int32_t lines = (500 + width - 1) / width;
        EXPECT_LE(passes, 2) << width;
        EXPECT_EQ(text->get_bounds().height(), 16 * lines) << width;
        EXPECT_EQ(col->get_bounds(), (gui_rect{0, 400 - 16 * lines, width, 400})) << width;
    }
}

TEST_F(gui_layout, unary_spacer_switcher_and_squisher)
{
    gui_unary_container unary(nullptr);
    leaf(&unary, 5, 5);
    auto* last = leaf(&unary, 7, 9);
    EXPECT_EQ(unary.get_measured_width(), 7);
    unary.layout({0, 0, 30, 30});
    EXPECT_EQ(last->get_bounds(), (gui_rect{0, 0, 30, 30}));

    // The controller is declared before the widgets that are given its address, so it is destroyed
    // after them.
    probe_controller c("c");
    float v = 3;
    c.value = [&](std::int32_t) { return v; };
    gui_switcher sw(7, &c, nullptr);
    gui_widget* pages[3];
    for (int i = 0; i < 3; ++i) pages[i] = new probe("page", &sw, i + 1);
    static_cast<probe*>(pages[1])->pref_w = 80;
    EXPECT_EQ(sw.get_measured_width(), 80);
    // The page whose id equals the value, here the third, fills the rectangle. The others keep
    // their size and stand one width of 100 further left per step: 10 - 100 = -90, then -190.
    sw.layout({10, 0, 110, 50});
    EXPECT_EQ(pages[2]->get_bounds(), (gui_rect{10, 0, 110, 50}));
    EXPECT_EQ(pages[1]->get_bounds(), (gui_rect{-90, 0, 10, 50}));
    EXPECT_EQ(pages[0]->get_bounds(), (gui_rect{-190, 0, -90, 50}));
    v = 9;  // no page: all to the left
    // v changes without any notice to the switcher, so the test marks the layout dirty itself.
    // With no matching id the selected index equals the page count, 3, which puts even the last
    // page one width to the left.
    sw.invalidate(GUI_DIRTY_LAYOUT);
    sw.layout();
    EXPECT_EQ(sw.selected_index(), 3);
    EXPECT_EQ(pages[2]->get_bounds(), (gui_rect{-90, 0, 10, 50}));

    struct squish_case {
        float value;
        std::int32_t measured_w;
        bool collapsed;
    };
    // Measuring and layout draw the line differently: only an exact 0 measures as 0 wide, while
    // 0.5 still measures 40 but is laid out collapsed. Negative values of a whole unit or more
    // count as open. A collapsed child gets an empty rectangle at the lower left corner.
    for (const squish_case& k : {squish_case{0, 0, true}, {0.5f, 40, true}, {1, 40, false}, {-1.5f, 40, false}}) {
        v = k.value;
        gui_squisher sq(4, nullptr, &c);
        auto* child = leaf(&sq, 40, 12);
        EXPECT_EQ(sq.get_measured_width(), k.measured_w) << k.value;
        sq.layout({5, 5, 45, 17});
        EXPECT_EQ(child->get_bounds(), k.collapsed ? (gui_rect{5, 5, 5, 5}) : (gui_rect{5, 5, 45, 17})) << k.value;
    }
    EXPECT_EQ(gui_squisher(4, nullptr, nullptr).describe(), "squishing widget");
}

TEST_F(gui_layout, row_and_column_describe_keeps_its_spelling)
{
    gui_row_col row(nullptr, GUI_AXIS_HORIZONTAL, false, GUI_ALIGN_FILL, GUI_ALIGN_BOTTOM, "Bottom packer");
    // The text gives the axis, the name, then the horizontal and the vertical alignment, and is
    // compared letter for letter.
    EXPECT_EQ(row.describe(), "horizontal linear layout Bottom packer (fill/botom)");
    gui_row_col col(nullptr, GUI_AXIS_VERTICAL, false, GUI_ALIGN_CENTER, GUI_ALIGN_TOP, "c");
    EXPECT_EQ(col.describe(), "vertical linear layout c (center/top)");
}

}  // namespace
