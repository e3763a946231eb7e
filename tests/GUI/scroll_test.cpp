// Scroll areas without a display.
//
// Sections:
//   Scroll          one 400 x 400 area over a 1000-high probe: offsets and the two y conventions,
//                   the wheel, the wheel against the bar, arrows, track and thumb drags, thumb
//                   lengths, inert areas, offsets kept in range, which bars show, rectangles
//                   scrolled into view
//   Scroll_focus    an area over 20 focusable rows: following the focus, the wheel between nested
//                   areas
//   Scroll_builder  the layout builder's scroll areas
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_mouse.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_scrollbar.h"
#include "core/GUI/GUI_scroller.h"
#include "tests/GUI/gui_test_support.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// Bars 12 thick with 12-point arrows and a 30-point track image: thumbs of 30, 40, 50, ...
const gui_scrollbar_sizes k_sizes{12.0f, 12.0f, 30, 10};

// A 400 x 400 area over one probe that is 1000 high (100 wide) unless a test changes it.
class Scroll : public gui_fixture {
protected:
    void SetUp() override
    {
        gui_fixture::SetUp();
        make(false, true);
    }

public:  // the gesture tables reach these through a reference
    void make(bool horizontal, bool vertical)
    {
        area = std::make_unique<gui_scroll_controller>(horizontal, vertical, "", nullptr, &GUI_installer_style_table(),
                                                       &k_sizes);
        content = new probe("content", area->scroller());
        content->pref_w = 100;
        content->pref_h = 1000;
        area->layout({0, 0, 400, 400});
    }
    // Sizes changed from outside: the content says so and the next frame lays out.
    void resize_content(int w, int h)
    {
        content->pref_w = w;
        content->pref_h = h;
        content->invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
        area->layout();
    }
    gui_scroller& view() { return *area->scroller(); }
    gui_scrollbar& vbar() { return *area->vertical_bar(); }
    std::array<std::int32_t, 4> thumb()
    {
        std::array<std::int32_t, 4> e{};
        vbar().get_thumb_extent(e.data());
        return e;
    }
    // Press and release on the vertical bar at a height.
    void click_bar(float y)
    {
        const gui_rect b = vbar().get_bounds();
        EXPECT_EQ(vbar().mouse_down(static_cast<float>(b.left + 6), y, 0, 1), GUI_TAKEN);
        vbar().mouse_up(static_cast<float>(b.left + 6), y, 0);
    }
    std::unique_ptr<gui_scroll_controller> area;
    probe* content = nullptr;
};

TEST_F(Scroll, Offsets_start_at_the_top_and_the_bar_position_counts_from_the_bottom)
{
    EXPECT_FLOAT_EQ(view().get_max_scroll(1), 600);
    EXPECT_FLOAT_EQ(view().get_max_scroll(0), 0);  // not scrolling sideways
    EXPECT_FLOAT_EQ(view().get_view_extent(1), 400);
    EXPECT_EQ(content->get_bounds().top, view().get_bounds().top);
    EXPECT_FLOAT_EQ(view().get_scroll_position(1), 600);

    // The bar sets position 0 (the bottom end): the content's bottom meets the view's bottom.
    view().set_scroll_position(1, 0);
    area->layout();
    EXPECT_FLOAT_EQ(view().offset_y(), 600);
    EXPECT_EQ(content->get_bounds().bottom, view().get_bounds().bottom);

    view().set_scroll_offset(-5, 1e9f);
    EXPECT_FLOAT_EQ(view().offset_x(), 0);
    EXPECT_FLOAT_EQ(view().offset_y(), 600);
    view().set_scroll_offset(0, std::nanf(""));  // a broken request lands at the top, not in a crash
    area->layout();
    EXPECT_FLOAT_EQ(view().offset_y(), 0);
    EXPECT_EQ(content->get_bounds().top, 400);
    view().set_scroll_offset(0, 600);
    // scroll_by counts upwards: +100 moves the view towards the top of the content.
    view().scroll_by(0, 100);
    EXPECT_FLOAT_EQ(view().offset_y(), 500);
    // Positions out of range are clamped when read.
    view().set_scroll_position(1, -250);
    EXPECT_FLOAT_EQ(view().get_scroll_position(1), 0);
    EXPECT_FLOAT_EQ(view().offset_y(), 600);
}

TEST_F(Scroll, Wheel_steps_fifty_points_a_click_and_passes_on_at_the_ends)
{
    struct step {
        int clicks;
        float y;
        gui_mouse_result answer;
    };
    const step steps[] = {
        {-3, 150, GUI_TAKEN}, {-20, 600, GUI_TAKEN}, {-1, 600, GUI_DECLINED},
        {1, 550, GUI_TAKEN},  {20, 0, GUI_TAKEN},    {1, 0, GUI_DECLINED},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.clicks);
        EXPECT_EQ(view().mouse_wheel(10, 10, s.clicks), s.answer);
        EXPECT_FLOAT_EQ(view().offset_y(), s.y);
        area->layout();
        EXPECT_EQ(content->get_bounds().top, 400 + static_cast<int>(s.y));
    }

    // Content shorter than the view: nothing to scroll, the wheel declines, no bar.
    resize_content(100, 300);
    EXPECT_FLOAT_EQ(view().get_max_scroll(1), 0);
    EXPECT_EQ(view().mouse_wheel(10, 10, -1), GUI_DECLINED);
    EXPECT_FLOAT_EQ(view().offset_y(), 0);
    EXPECT_TRUE(vbar().get_bounds().is_empty());
}

TEST_F(Scroll, An_area_given_keys_is_a_stop_while_it_can_scroll_and_the_keys_move_it)
{
    EXPECT_FALSE(area->accepts_focus()) << "without a ring it takes no focus";
    area->set_focus_image("focus_res_tertiary.png");
    EXPECT_TRUE(area->accepts_focus());
    // The view is 400 high over 1000: a line is 50, a page 350, the end 600 down.
    const struct {
        std::int32_t key;
        float y;
    } steps[] = {{ZORM_VK_DOWN, 50},   {ZORM_VK_NEXT, 400}, {ZORM_VK_NEXT, 600}, {ZORM_VK_DOWN, 600},
                 {ZORM_VK_PRIOR, 250}, {ZORM_VK_UP, 200},   {ZORM_VK_HOME, 0},   {ZORM_VK_END, 600}};
    for (const auto& step : steps) {
        EXPECT_TRUE(area->handle_key(0, step.key, GUI_KEY_DOWN)) << step.key;
        EXPECT_TRUE(area->handle_key(0, step.key, GUI_KEY_UP)) << step.key;
        EXPECT_FLOAT_EQ(view().offset_y(), step.y) << step.key;
    }
    EXPECT_FALSE(area->handle_key(32, ZORM_VK_SPACE, GUI_KEY_DOWN)) << "other keys go on up";
    resize_content(100, 300);
    EXPECT_FALSE(area->accepts_focus()) << "nothing to scroll, no stop";
}

// The wheel and the bar move the same content the same way: the wheel's y grows downwards, the
// bar's position upwards, and each gesture must land on the same content rectangle.
TEST_F(Scroll, Wheel_and_bar_agree_on_direction_and_place)
{
    struct gesture {
        const char* name;
        std::function<void(Scroll&)> wheel;
        std::function<void(Scroll&)> bar;
    };
    const gesture gestures[] = {
        {"one step down", [](Scroll& t) { t.view().mouse_wheel(0, 0, -1); },
         [](Scroll& t) { t.view().set_scroll_position(1, t.view().get_scroll_position(1) - 50); }},
        {"bottom arrow twice is 80 down", [](Scroll& t) { t.view().scroll_by(0, -80); },
         [](Scroll& t) {
             t.click_bar(static_cast<float>(t.vbar().get_bounds().bottom + 3));
             t.click_bar(static_cast<float>(t.vbar().get_bounds().bottom + 3));
         }},
        {"to the bottom", [](Scroll& t) { t.view().mouse_wheel(0, 0, -100); },
         [](Scroll& t) {
             // Two pages down on the track below the thumb.
             t.click_bar(static_cast<float>(t.thumb()[0] + 1));
             t.click_bar(static_cast<float>(t.thumb()[0] + 1));
         }},
        {"back up one page",
         [](Scroll& t) {
             t.view().mouse_wheel(0, 0, -100);
             t.view().mouse_wheel(0, 0, 8);
         },
         [](Scroll& t) {
             t.view().set_scroll_position(1, 0);
             t.click_bar(static_cast<float>(t.thumb()[2] + 1));
         }},
    };
    for (const gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        view().set_scroll_offset(0, 0);
        area->layout();
        g.wheel(*this);
        area->layout();
        const gui_rect by_wheel = content->get_bounds();
        const auto thumb_by_wheel = thumb();
        view().set_scroll_offset(0, 0);
        area->layout();
        g.bar(*this);
        area->layout();
        EXPECT_EQ(content->get_bounds(), by_wheel);
        EXPECT_EQ(thumb(), thumb_by_wheel);
        EXPECT_GT(by_wheel.top, 400);  // scrolled down: the content moved up
    }
}

TEST_F(Scroll, Arrows_and_track_step_and_page_and_the_thumb_follows)
{
    // Bar 400 high: track from 12 to 388, the thumb (400 of 1000 visible) at the top.
    EXPECT_EQ(thumb(), (std::array<std::int32_t, 4>{12, 238, 388, 388}));
    view().set_scroll_offset(0, 600);
    area->layout();
    EXPECT_EQ(thumb()[1], 12);  // at the bottom of the content the thumb touches the track's low end

    struct press {
        const char* name;
        float y;
        std::int32_t part;
        float position_after;
    };
    // Starting at position 300 (the middle).
    const press presses[] = {
        {"top arrow", 395, GUI_BAR_HIGH_ARROW, 340},
        {"bottom arrow", 5, GUI_BAR_LOW_ARROW, 260},
        {"track above the thumb", 385, GUI_BAR_HIGH_TRACK, 600},
        {"track below the thumb", 14, GUI_BAR_LOW_TRACK, 0},
        {"thumb", 200, GUI_BAR_THUMB, 300},
        {"the track's start belongs to the arrow", 12, GUI_BAR_LOW_ARROW, 260},
    };
    for (const press& p : presses) {
        SCOPED_TRACE(p.name);
        view().set_scroll_position(1, 300);
        area->layout();
        EXPECT_EQ(vbar().part_at(p.y), p.part);
        EXPECT_EQ(vbar().mouse_down(394, p.y, 0, 1), GUI_TAKEN);
        EXPECT_EQ(vbar().pressed_part(), p.part);
        // Holding the button does not repeat.
        vbar().mouse_drag(394, p.y, 0);
        EXPECT_FLOAT_EQ(view().get_scroll_position(1), p.position_after);
        vbar().mouse_up(394, p.y, 0);
        EXPECT_EQ(vbar().pressed_part(), GUI_BAR_NONE);
    }
}

TEST_F(Scroll, Dragging_the_thumb_maps_the_free_track_onto_the_range)
{
    const auto e = thumb();
    const float free = static_cast<float>(e[3] - e[0] - (e[2] - e[1]));
    const float grab = static_cast<float>(e[1] + 5);
    ASSERT_EQ(vbar().mouse_down(394, grab, 0, 1), GUI_TAKEN);
    vbar().mouse_drag(394, grab - free / 2, 0);
    EXPECT_NEAR(view().get_scroll_position(1), 300, 0.01);
    vbar().mouse_drag(394, grab - free, 0);
    EXPECT_NEAR(view().get_scroll_position(1), 0, 0.01);
    vbar().mouse_drag(394, grab - free - 500, 0);  // past the end: clamped
    EXPECT_FLOAT_EQ(view().get_scroll_position(1), 0);
    vbar().mouse_cancel(0);
    EXPECT_EQ(vbar().pressed_part(), GUI_BAR_NONE);
    const float before = view().get_scroll_position(1);
    vbar().mouse_drag(394, 300, 0);  // no press in progress: nothing moves
    EXPECT_FLOAT_EQ(view().get_scroll_position(1), before);
}

TEST_F(Scroll, Thumb_length_grows_in_thirds_of_the_track_image_and_stays_inside_the_bar)
{
    struct fraction {
        int content_height;
        std::int32_t length;
    };
    // Track 376 long; a visible fraction f gives trunc(376 f), raised to 30 and cut down to a step.
    const fraction fractions[] = {{100000, 30}, {4000, 30}, {3500, 40}, {3000, 50}, {1000, 150}, {410, 360}};
    for (const fraction& f : fractions) {
        SCOPED_TRACE(f.content_height);
        resize_content(100, f.content_height);
        const auto e = thumb();
        EXPECT_EQ(e[2] - e[1], f.length);
        EXPECT_EQ(e[2], e[3]);  // at the top of the content
    }
    // The start moves linearly with the position over the free track.
    resize_content(100, 1000);
    for (float pos : {0.0f, 150.0f, 300.0f, 600.0f}) {
        view().set_scroll_position(1, pos);
        EXPECT_EQ(thumb()[1], 12 + static_cast<int>(pos / 600 * 226)) << pos;
    }
    // A bar shorter than the smallest thumb: the thumb keeps inside the track.
    area->layout({0, 0, 400, 50});
    const auto e = thumb();
    EXPECT_GE(e[1], e[0]);
    EXPECT_LE(e[2], e[3]);
}

// Text that wraps: 6000 square points of it, 50 wide at its narrowest.
class wrapping_probe : public gui_widget {
public:
    explicit wrapping_probe(gui_widget* parent) : gui_widget(parent, 0) {}
    void measure_width(std::int32_t& out) override { out = 50; }
    void measure_height(std::int32_t width, std::int32_t& out) override { out = 6000 / std::max(width, 1); }
};

TEST_F(Scroll, A_vertical_area_measures_wrapped_content_at_the_width_it_is_given)
{
    // A dialog sized to its content asks how tall the area is at the dialog's width: text
    // measured at its narrowest would make the dialog many times too tall.
    for (const std::int32_t width : {300, 600}) {
        gui_scroll_controller wrapped(false, true, "", nullptr, &GUI_installer_style_table(), &k_sizes);
        new wrapping_probe(wrapped.scroller());
        EXPECT_EQ(wrapped.get_measured_height(width), 6000 / width) << width;
    }
}

TEST_F(Scroll, Nothing_to_scroll_leaves_every_gesture_inert)
{
    resize_content(100, 200);
    std::int32_t e[4] = {-7, -7, -7, -7};
    EXPECT_FALSE(vbar().get_thumb_extent(e));
    EXPECT_EQ(e[1], e[0]);  // set, never left unread garbage
    EXPECT_EQ(e[2], e[0]);
    for (float y : {3.0f, 100.0f, 395.0f}) {
        vbar().mouse_down(394, y, 0, 1);
        vbar().mouse_drag(394, y - 50, 0);
        vbar().mouse_up(394, y - 50, 0);
        view().scroll_by(0, -100);
        EXPECT_FLOAT_EQ(view().offset_y(), 0);
        EXPECT_FLOAT_EQ(view().get_scroll_position(1), 0);
    }
    // An area with no content at all.
    delete content;
    area->layout();
    EXPECT_FLOAT_EQ(view().get_max_scroll(1), 0);
    EXPECT_EQ(view().mouse_wheel(10, 10, -1), GUI_DECLINED);
    EXPECT_TRUE(vbar().get_bounds().is_empty());
}

TEST_F(Scroll, Offsets_stay_in_range_when_the_content_shrinks_or_the_area_grows)
{
    view().set_scroll_offset(0, 600);
    area->layout();
    resize_content(100, 700);  // max 300 now
    EXPECT_FLOAT_EQ(view().offset_y(), 300);
    EXPECT_EQ(content->get_bounds().bottom, 0);
    EXPECT_FLOAT_EQ(view().get_scroll_position(1), 0);

    area->layout({0, 0, 400, 600});  // max 100
    EXPECT_FLOAT_EQ(view().offset_y(), 100);
    EXPECT_EQ(content->get_bounds().bottom, 0);
    EXPECT_EQ(content->get_bounds().top, 700);

    area->layout({0, 0, 400, 800});  // everything fits: the bar hides, the offset is 0
    EXPECT_FLOAT_EQ(view().offset_y(), 0);
    EXPECT_TRUE(vbar().get_bounds().is_empty());
    EXPECT_EQ(view().get_bounds(), (gui_rect{0, 0, 400, 800}));
}

TEST_F(Scroll, Bars_show_only_when_their_flag_is_set_and_the_content_does_not_fit)
{
    struct area_case {
        bool h, v;
        int content_w, content_h;
        bool shows_h, shows_v;
        gui_rect view;
    };
    const area_case cases[] = {
        {false, true, 100, 1000, false, true, {0, 0, 388, 400}},
        {false, true, 600, 300, false, false, {0, 0, 400, 400}},
        {true, false, 600, 1000, true, false, {0, 12, 400, 400}},
        {true, true, 600, 1000, true, true, {0, 12, 388, 400}},
        {true, true, 300, 300, false, false, {0, 0, 400, 400}},
        // Both flags 0: no bars, but the content still scrolls both ways.
        {false, false, 600, 1000, false, false, {0, 0, 400, 400}},
    };
    for (const area_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << c.v << " " << c.content_w << "x" << c.content_h);
        make(c.h, c.v);
        resize_content(c.content_w, c.content_h);
        EXPECT_EQ(!area->horizontal_bar()->get_bounds().is_empty(), c.shows_h);
        EXPECT_EQ(!area->vertical_bar()->get_bounds().is_empty(), c.shows_v);
        EXPECT_EQ(view().get_bounds(), c.view);
    }
    EXPECT_TRUE(view().scrolls_horizontally() && view().scrolls_vertically());
    EXPECT_FLOAT_EQ(view().get_max_scroll(0), 200);
    EXPECT_FLOAT_EQ(view().get_max_scroll(1), 600);

    // A hidden bar's empty rectangle is not pressable.
    make(false, true);
    resize_content(100, 200);
    const gui_rect hidden = vbar().get_bounds();
    EXPECT_EQ(vbar().mouse_down(static_cast<float>(hidden.left), 100, 0, 1), GUI_DECLINED);
}

TEST_F(Scroll, Rectangles_are_scrolled_into_a_view_narrowed_by_a_margin)
{
    view().set_scroll_offset(0, 200);
    area->layout();
    // Inside the view narrowed by half its size on each side: nothing to do.
    EXPECT_FALSE(view().scroll_rect_into_view({100, 150, 140, 190}, 0.5f));
    EXPECT_FLOAT_EQ(view().offset_y(), 200);
    // Below the view: it comes up to the narrowed bottom (margin 20).
    EXPECT_TRUE(view().scroll_rect_into_view({10, -100, 50, -60}, 0.5f));
    EXPECT_FLOAT_EQ(view().offset_y(), 320);
    // Taller than the narrowed view: its top edge goes to the narrowed top.
    EXPECT_TRUE(view().scroll_rect_into_view({10, -200, 50, 800}, 0.1f));
    EXPECT_FLOAT_EQ(view().offset_y(), 0);  // wanted -180, clamped at the top
    // Already at the end of the range: nothing changes, so false.
    EXPECT_FALSE(view().scroll_rect_into_view({10, 500, 50, 600}, 0.0f));
}

// A screen whose area holds a column of 20 focusable rows 50 high.
class Scroll_focus : public gui_fixture {
protected:
    void SetUp() override
    {
        gui_fixture::SetUp();
        screen = std::make_unique<probe_controller>("screen");
        root = new probe("root", nullptr);
        screen->set_root_widget(root);
        area = new gui_scroll_controller(false, false, "", root, &GUI_installer_style_table(), &k_sizes);
        auto* column = new gui_row_col(area->scroller(), GUI_AXIS_VERTICAL, false, GUI_ALIGN_FILL, GUI_ALIGN_TOP,
                                       "rows");
        for (int i = 0; i < 20; ++i) {
            auto* row = new probe("row" + std::to_string(i), column);
            row->pref_w = 100;
            row->pref_h = 50;
            row->focusable = true;
            rows.push_back(row);
        }
        root->layout({0, 0, 400, 400});
        GUI_set_root_controller(screen.get(), 0);
    }
    void TearDown() override
    {
        GUI_set_root_controller(nullptr, 0);
        screen.reset();
        gui_fixture::TearDown();
    }
    void frame()
    {
        const gui_rect r = area->scroller()->get_bounds();
        area->scroller()->draw(nullptr, r, r);
        root->layout();
    }
    std::unique_ptr<probe_controller> screen;
    probe* root = nullptr;
    gui_scroll_controller* area = nullptr;
    std::vector<probe*> rows;
};

TEST_F(Scroll_focus, A_newly_focused_widget_is_scrolled_into_view_once)
{
    gui_scroller& view = *area->scroller();
    ASSERT_TRUE(GUI_take_focus(rows[12]));  // rows 12 lies 600..650 below the top
    frame();
    // Into the view with 25 points of margin below it.
    EXPECT_FLOAT_EQ(view.offset_y(), 275);
    EXPECT_EQ(rows[12]->get_bounds().bottom, 25);

    // The user scrolls away; the same focus does not pull the view back.
    view.mouse_wheel(0, 0, 5);
    frame();
    frame();
    EXPECT_FLOAT_EQ(view.offset_y(), 25);

    // Row 1 lies inside the view with its margin: focusing it moves nothing.
    ASSERT_TRUE(GUI_take_focus(rows[1]));
    frame();
    EXPECT_FLOAT_EQ(view.offset_y(), 25);
    ASSERT_TRUE(GUI_take_focus(rows[0]));
    frame();
    EXPECT_FLOAT_EQ(view.offset_y(), 0);
    EXPECT_EQ(rows[0]->get_bounds().top, 400);
}

TEST_F(Scroll_focus, The_wheel_goes_to_the_innermost_scroller_that_can_still_move)
{
    // An inner area of its own inside row 3, whose content is 200 high in a view of 50.
    auto* inner = new gui_scroll_controller(false, true, "", rows[3], &GUI_installer_style_table(), &k_sizes);
    auto* inner_content = new probe("inner content", inner->scroller());
    inner_content->pref_w = 50;
    inner_content->pref_h = 200;
    rows[3]->fills_children = true;
    root->layout();
    const gui_rect r = inner->scroller()->get_bounds();
    const float x = static_cast<float>(r.left + 5), y = static_cast<float>(r.bottom + 5);

    EXPECT_EQ(GUI_mouse_wheel(x, y, -2), 0);
    EXPECT_FLOAT_EQ(inner->scroller()->offset_y(), 100);
    EXPECT_FLOAT_EQ(area->scroller()->offset_y(), 0);
    EXPECT_EQ(GUI_mouse_wheel(x, y, -2), 0);
    EXPECT_FLOAT_EQ(inner->scroller()->offset_y(), 150);  // at its end now
    EXPECT_EQ(GUI_mouse_wheel(x, y, -2), 0);
    EXPECT_FLOAT_EQ(area->scroller()->offset_y(), 100);  // passed on to the outer area

    // Over the outer area at its bottom end, nothing takes the wheel.
    area->scroller()->set_scroll_offset(0, 1e9f);
    root->layout();
    EXPECT_EQ(GUI_mouse_wheel(390, 390, -1), 1);
}

TEST(Scroll_builder, An_area_is_built_around_its_scroller_and_an_id_names_the_whole_area)
{
    GUI_reset_state();
    gui_layout_widget_controller screen("screen");
    gui_layout_builder b(&screen, nullptr, 1.0f);
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "page");
    b.begin_vertical_scroll_area();
    b.set_last_id(77);
    auto* scroller = dynamic_cast<gui_scroller*>(b.current());
    ASSERT_NE(scroller, nullptr);
    EXPECT_FALSE(scroller->scrolls_horizontally());
    EXPECT_TRUE(scroller->scrolls_vertically());
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "content");
    b.end_container();
    b.end_container();
    b.end_container();
    b.install_root();
    gui_widget* named = screen.root_widget()->find_by_id(77);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named, scroller->owner());
    EXPECT_EQ(scroller->owner()->children().size(), 3u);
    EXPECT_EQ(scroller->children().size(), 1u);
    GUI_reset_state();
}

}  // namespace
