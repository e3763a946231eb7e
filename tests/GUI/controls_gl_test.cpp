// Buttons, check boxes, radio buttons, sliders and decorators in a real window: pointer rules with
// injected events, geometry, and the strip row each visual state draws from.
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_mouse.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_slider.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_texture.h"
#include "core/OGL/OGL_transform.h"
#include "core/TEX/tman.h"
#include "tests/GUI/gui_live_screen.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// Style 0: font type 0, the font the measuring checks use.
gui_text_style style0()
{
    // The lookup fills a caller-owned struct, so each call hands back a separate copy that a test
    // can alter, as the text style test does, without touching the style other tests get.
    gui_text_style s;
    GUI_text_style_for_id(0, s);
    return s;
}

// Command provider shared by the action buttons. The id is ignored, so every button given the same
// instance shares one enabled flag and one run counter; a test that counts clicks per case has to
// reset runs itself.
struct commands : gui_command_provider {
    bool enabled = true;
    int runs = 0;
    void execute(std::int32_t) override { ++runs; }
    bool is_enabled(std::int32_t) override { return enabled; }
};

// One value and one range stand behind every control id. The log keeps begin, set and end in call
// order, which lets a test check that each change sits inside exactly one gesture. Listeners are
// dropped, so a value assigned by a test notifies nobody; the checks after such an assignment rely
// on the widgets asking the provider again.
struct controls : gui_controls_provider {
    float minimum = 0, maximum = 1, value = 0, step = 0;
    bool enabled = true;
    std::vector<std::string> log;
    void get_range(std::int32_t, float& lo, float& hi) override { lo = minimum, hi = maximum; }
    float get_value(std::int32_t) override { return value; }
    void set_value(std::int32_t, float v) override
    {
        value = v;
        log.push_back("set");
    }
    bool is_enabled(std::int32_t) override { return enabled; }
    void begin_change(std::int32_t) override { log.push_back("begin"); }
    void end_change(std::int32_t) override { log.push_back("end"); }
    float get_step(std::int32_t) override { return step; }
    void add_control_listener(std::int32_t, UTL_listener*, std::uint64_t, std::uint64_t) override {}
};

// The group id is ignored, so all radio buttons given one instance form a single group. A
// selection of -1 matches none of the choices used here and stands for nothing chosen.
struct radios : gui_radio_button_provider {
    std::int32_t selection = -1;
    bool enabled = true;
    bool is_choice_enabled(std::int32_t, std::int32_t) override { return enabled; }
    void select(std::int32_t, std::int32_t choice) override { selection = choice; }
    std::int32_t get_selection(std::int32_t) override { return selection; }
};

class controls_gl : public live_screen_fixture {
protected:
    // The mean colour of a rectangle of the back buffer.
    static std::array<double, 3> mean(const gui_rect& r)
    {
        // Both drawing paths hold work back, so both are flushed before the read; otherwise the
        // pixels could lack what a test has just drawn.
        OGL_batcher().flush_and_reset();
        OGL_flush_immediate();
        std::vector<unsigned char> px(static_cast<std::size_t>(r.width()) * r.height() * 4);
        g_gl.glReadBuffer(GL_BACK);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // OpenGL reads from the lower left corner with y going up, so the rectangle's left and
        // bottom are passed unchanged as window pixels.
        g_gl.glReadPixels(r.left, r.bottom, r.width(), r.height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::array<double, 3> m{};
        // Four bytes per pixel, of which the first three are summed; alpha takes no part in the
        // mean.
        for (std::size_t i = 0; i < px.size(); i += 4)
            for (int k = 0; k < 3; ++k) m[k] += px[i + k];
        // The result is on the 0 to 255 scale. A rectangle without area would divide zero by zero,
        // so callers must pass one with at least one pixel.
        for (double& v : m) v /= static_cast<double>(r.width() * r.height());
        return m;
    }
    static void clear()
    {
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        OGL_batcher().reset_color();  // the batcher replays in the textured 2D state
    }
};

// ---- buttons ------------------------------------------------------------------------------------

TEST_F(controls_gl, state_precedence_and_row_tables_of_each_kind)
{
    commands cmd;
    controls ctl;
    radios rad;
    const gui_text_style style = style0();
    struct kind {
        const char* name;
        std::function<gui_basic_button*()> make;
        int rows;
        // Indexed by visual state: 0 normal, 1 pressed, 2 hovered, 3 on, 4 on and pressed, 5
        // disabled, 6 disabled and on. For the toggle with a disabled frame, {2, 3, 0, 4, 5, 0, 1}
        // puts the two disabled looks in rows 0 and 1 and moves the enabled ones up by two.
        std::array<int, 7> row_of_state;
    };
    const std::vector<kind> kinds = {
        {"action, disabled frame, hover",
         [&] {
             return new gui_action_button(root, "button_minor_disableable.png", "", 1, true, false, &cmd, style, 0,
                                          true);
         },
         4,
         {1, 2, 3, 0, 0, 0, 0}},
        {"action, plain",
         [&] { return new gui_action_button(root, "button_minor.png", "", 1, false, false, &cmd, style, 0, false); },
         2,
         {0, 1, 2, 0, 0, 0, 0}},
        {"toggle, disabled frame",
         [&] { return new gui_toggle_button(root, "dg_checkbox.png", "", 1, true, false, &ctl, style); },
         6,
         {2, 3, 0, 4, 5, 0, 1}},
        {"toggle, plain",
         [&] { return new gui_toggle_button(root, "dg_checkbox.png", "", 1, false, false, &ctl, style); },
         4,
         {0, 1, 0, 2, 3, 0, 0}},
        {"radio, disabled and hover frames",
         [&] { return new gui_radio_button(root, "dg_radiobutton.png", "", 0, 3, false, &rad, style, true, true); },
         7,
         {2, 3, 4, 5, 6, 0, 1}},
        {"radio, plain",
         [&] { return new gui_radio_button(root, "dg_radiobutton.png", "", 0, 3, false, &rad, style, false, false); },
         4,
         {0, 1, 0, 2, 3, 0, 0}},
    };
    for (const kind& k : kinds) {
        // Owning the button here deletes it at the end of each round, before the next kind is made
        // under the same root.
        std::unique_ptr<gui_basic_button> b(k.make());
        EXPECT_EQ(b->rows(), k.rows) << k.name;
        // The expected table has seven entries, so GUI_button_states must not exceed seven or this
        // loop reads past its end.
        for (int s = 0; s < GUI_button_states; ++s) EXPECT_EQ(b->frame_row(s), k.row_of_state[s]) << k.name << " " << s;
    }

    // Precedence: disabled beats pressed beats on beats hover.
    gui_radio_button b(root, "dg_radiobutton.png", "", 0, 3, false, &rad, style, true, true);
    b.layout({0, 0, 100, 30});
    // The pointer stays over the button for the rest of the test, so each later state has to win
    // over hover, not merely replace it.
    env.has_pointer = true, env.px = 5, env.py = 5;
    EXPECT_EQ(b.visual_state(), 2);
    // The button stands for choice 3, so selecting 3 turns it on.
    rad.selection = 3;
    EXPECT_EQ(b.visual_state(), 3);
    // No release follows. The press is still held through the steps below, which is why enabling
    // the button again at the end gives state 1 and not hover.
    b.mouse_down(5, 5, 0, 1);
    EXPECT_EQ(b.visual_state(), 4);
    // Disabled, on and pressed at once: the press is hidden but the on state still counts, giving
    // 6. Clearing the selection next leaves the plain disabled state 5.
    rad.enabled = false;
    EXPECT_EQ(b.visual_state(), 6);
    rad.selection = -1;
    EXPECT_EQ(b.visual_state(), 5);
    rad.enabled = true;
    EXPECT_EQ(b.visual_state(), 1);
}

TEST_F(controls_gl, hit_rectangle_is_the_image_grown_by_ten)
{
    commands cmd;
    gui_action_button b(root, "button_minor.png", "", 7, false, false, &cmd, style0(), 0, false);
    b.layout({0, 0, 200, 100});
    // 48 x 54 frames centred: 76..124 by 23..77.
    EXPECT_EQ(b.background_rect(), (gui_rect{76, 23, 124, 77}));
    // Ten pixels on each side of 76..124 by 23..77 give 66..134 by 13..87, still well inside the
    // 200 x 100 widget.
    EXPECT_EQ(b.hit_rect(), (gui_rect{66, 13, 134, 87}));
    struct click {
        float down_x, up_x;
        int runs;
    };
    // 11 px beside the image does nothing; a press outside released inside still clicks.
    for (const click& c :
         {click{130, 130, 1}, click{135, 135, 0}, click{65, 65, 0}, click{150, 100, 1}, click{100, 150, 0}}) {
        cmd.runs = 0;
        // The press is taken wherever it lands in the widget, even at 135 or 65, one pixel beyond
        // the hit rectangle. The command depends on the release alone: 150 to 100 runs it, 100 to
        // 150 does not.
        EXPECT_EQ(b.mouse_down(c.down_x, 50, 0, 1), GUI_TAKEN);
        b.mouse_up(c.up_x, 50, 0);
        EXPECT_EQ(cmd.runs, c.runs) << c.down_x << " -> " << c.up_x;
        // The release clears the press whether or not it clicked, so one round cannot leak into
        // the next.
        EXPECT_FALSE(b.pressed());
    }
    // Through the pointer layer: the press is captured, and a cancel never clicks.
    cmd.runs = 0;
    // The pointer layer answers 0 when a widget handled the event. It is an assertion because
    // without a captured press the drag and release below would prove nothing.
    ASSERT_EQ(GUI_mouse_down(press(100, 50), 1), 0);
    EXPECT_TRUE(b.pressed());
    // Dragging far outside keeps the capture, and coming back before the release still counts as a
    // click.
    EXPECT_EQ(GUI_mouse_drag(press(300, 50)), 0);
    EXPECT_EQ(GUI_mouse_up(press(100, 50)), 0);
    EXPECT_EQ(cmd.runs, 1);
    // Called on the widget directly, past the pointer layer. The count stays at the 1 left by the
    // gesture above, which shows that the cancel added no run.
    b.mouse_down(100, 50, 0, 1);
    b.mouse_cancel(0);
    EXPECT_EQ(cmd.runs, 1);
    EXPECT_FALSE(b.pressed());
}

TEST_F(controls_gl, disabled_buttons_take_the_press_but_stay_inert)
{
    commands cmd;
    controls ctl;
    radios rad;
    cmd.enabled = ctl.enabled = rad.enabled = false;
    gui_action_button action(root, "button_minor_disableable.png", "", 1, true, false, &cmd, style0(), 0, false);
    gui_toggle_button toggle(root, "dg_checkbox.png", "", 2, true, false, &ctl, style0());
    gui_radio_button radio(root, "dg_radiobutton.png", "", 0, 4, false, &rad, style0(), true, false);
    // The point lies inside all three widgets laid out below, so without the disabled flag they
    // would be hovered.
    env.has_pointer = true, env.px = 20, env.py = 10;
    for (gui_basic_button* b : std::vector<gui_basic_button*>{&action, &toggle, &radio}) {
        b->layout({0, 0, 100, 30});
        // A disabled button answers that it took the press, so the press is used up here although
        // neither it nor the release has any effect on the providers.
        EXPECT_EQ(b->mouse_down(20, 10, 0, 1), GUI_TAKEN);
        b->mouse_up(20, 10, 0);
        std::int32_t cursor = -1;
        // Declining the cursor is how a disabled button avoids showing the hand, even though it
        // accepts presses.
        EXPECT_EQ(b->get_cursor(20, 10, cursor), GUI_DECLINED);
        // State 5 rather than 6, because the control value is 0 and no radio choice is selected.
        EXPECT_EQ(b->visual_state(), 5);
    }
    EXPECT_EQ(cmd.runs, 0);
    EXPECT_TRUE(ctl.log.empty());
    EXPECT_EQ(rad.selection, -1);
    // Enabled and hovered: the hand cursor.
    cmd.enabled = true;
    std::int32_t cursor = -1;
    // The centre of the 100 x 30 widget, where the centred image is, so the point is in the action
    // button's hit rectangle.
    EXPECT_EQ(action.get_cursor(50, 15, cursor), GUI_TAKEN);
    EXPECT_EQ(cursor, 18);
}

TEST_F(controls_gl, check_boxes_flip_and_radio_buttons_select)
{
    controls ctl;
    radios rad;
    gui_toggle_button box(root, "dg_checkbox.png", "", 2, true, false, &ctl, style0());
    gui_radio_button a(root, "dg_radiobutton.png", "", 0, 1, false, &rad, style0(), true, false);
    gui_radio_button b(root, "dg_radiobutton.png", "", 0, 2, false, &rad, style0(), true, false);
    for (gui_basic_button* w : std::vector<gui_basic_button*>{&box, &a, &b}) w->layout({0, 0, 100, 20});
    struct flip {
        float before, after;
        bool shown_before;
    };
    // 0.5 shows as off (truncated), so a click turns it on.
    for (const flip& f : {flip{0, 1, false}, flip{1, 0, true}, flip{0.5f, 1, false}, flip{2, 0, true}}) {
        // The click writes exactly 0 or 1 according to the shown state, not the complement of the
        // old value: 2 truncates to a non-zero number, shows as on and becomes 0.
        ctl.value = f.before;
        ctl.log.clear();
        EXPECT_EQ(box.is_checked(), f.shown_before);
        box.mouse_down(90, 10, 0, 1);  // the whole widget is the hit rectangle
        box.mouse_up(90, 10, 0);
        EXPECT_EQ(ctl.value, f.after) << f.before;
        // Even a single flip is wrapped in begin and end, the same bracket a slider puts around a
        // whole drag.
        EXPECT_EQ(ctl.log, (std::vector<std::string>{"begin", "set", "end"}));
    }
    // With the selection at -1 neither choice 1 nor choice 2 matches, so a group may have no
    // button on.
    EXPECT_FALSE(a.is_checked());
    EXPECT_FALSE(b.is_checked());
    b.mouse_down(5, 5, 0, 1);
    b.mouse_up(5, 5, 0);
    EXPECT_EQ(rad.selection, 2);
    EXPECT_TRUE(b.is_checked());
    // Nothing switches the first button off explicitly. Both compare their own choice with the
    // shared selection, so moving it to 2 is enough.
    EXPECT_FALSE(a.is_checked());
}

TEST_F(controls_gl, measuring_keeps_the_image_and_the_minimum)
{
    commands cmd;
    gui_action_button b(root, "button_minor.png", "", 1, false, false, &cmd, style0(), 0, false);
    std::int32_t w = 0, h = 0;
    // Without text the image alone sets the width.
    b.measure_width(w);
    EXPECT_EQ(w, 48);
    // The minimum is a lower bound: the larger of 48 and 120 wins.
    b.m_min_width = 120;
    b.measure_width(w);
    EXPECT_EQ(w, 120);
    b.measure_height(120, h);
    EXPECT_EQ(h, 54);  // the frame height
    // Image gap: image + gap + text.
    controls ctl;
    gui_toggle_button box(root, "dg_checkbox.png", "", 2, true, false, &ctl, style0());
    box.m_image_gap = 4;
    box.set_all_texts("Remember");
    box.measure_width(w);
    // The text width is fractional and is rounded up, so the measured box is wide enough for the
    // whole string. The 16 in the sum below is the width of the check box image.
    const int text = static_cast<int>(std::ceil(OGL_gui_font(0)->string_width("Remember")));
    EXPECT_EQ(w, 16 + 4 + text);
    // Three lines stack at state 0's line pitch.
    box.set_all_texts("a\nb\nc");
    box.measure_height(200, h);
    EXPECT_EQ(h, std::lround(3 * OGL_gui_font(0)->box_height()));
}

// The text goes through the whole text style: its alpha factor and its shadow layer count.
TEST_F(controls_gl, button_text_is_drawn_in_its_text_style)
{
    commands cmd;
    // The second rectangle is the first moved right by 150, the same distance as shadow_dx below.
    // Text and shadow therefore land in separate areas and can be measured apart.
    const gui_rect area{20, 100, 160, 140}, beside{170, 100, 310, 140};
    struct style_case {
        const char* what;
        float alpha_factor;
        int shadow_font;
        bool text_shows, shadow_shows;
    };
    // A shadow font of -1 means no shadow layer. The last case hides the text with a factor of 0
    // and still expects the shadow, so the shadow's alpha must not be multiplied by the text's
    // factor.
    const style_case cases[] = {
        {"plain", 1.0f, -1, true, false},
        {"alpha factor 0", 0.0f, -1, false, false},
        {"shadow only, moved beside", 0.0f, 8, false, true},
    };
    for (const style_case& c : cases) {
        gui_text_style style = style0();
        style.font.font_type = 8;
        style.alpha_factor = c.alpha_factor;
        style.shadow_font.font_type = c.shadow_font;
        style.shadow_alpha_factor = 1.0f;
        style.shadow_dx = 150.0f;
        // An empty image name leaves the text as the thing that brightens the black background.
        gui_action_button b(root, "", "", 1, false, false, &cmd, style, 0, false);
        b.m_text_alignment = 0;
        b.set_all_texts("MMMM");
        b.layout(area);
        // Each case starts from black, because pixels left by the case before would count as text
        // or shadow.
        clear();
        b.draw(nullptr, area, area);
        const double text = mean(area)[0], shadow = mean(beside)[0];
        EXPECT_EQ(text > 10.0, c.text_shows) << c.what << ": " << text;
        EXPECT_EQ(shadow > 10.0, c.shadow_shows) << c.what << ": " << shadow;
    }
}

// Each visual state of each strip draws the same pixels as that strip's row drawn directly.
TEST_F(controls_gl, every_state_draws_from_its_row)
{
    commands cmd;
    controls ctl;
    radios rad;
    struct state_case {
        const char* image;
        int rows;
        std::function<void()> enter;  // sets the providers and the press for the state
        int state;
        int row;
    };
    gui_action_button action(root, "button_minor_disableable.png", "", 1, true, true, &cmd, style0(), 0, true);
    gui_toggle_button box(root, "dg_checkbox.png", "", 2, true, false, &ctl, style0());
    gui_radio_button radio(root, "dg_radiobutton.png", "", 0, 3, false, &rad, style0(), true, false);
    // The layout builder's check-box rows.
    const int builder_rows[7] = {2, 4, 3, 5, 0, 1, 0};
    for (int s = 0; s < 7; ++s) {
        box.set_frame_row(s, builder_rows[s]);
        radio.set_frame_row(s, builder_rows[s]);
    }
    const gui_rect area{100, 100, 170, 134};
    struct look {
        bool enabled, on, pressed, hovered;
    };
    // The position in this table is the expected visual state, and the assertion below checks that
    // each combination really leads to it.
    const look looks[7] = {{true, false, false, false}, {true, false, true, false}, {true, false, false, true},
                           {true, true, false, false},  {true, true, true, false},  {false, false, false, false},
                           {false, true, false, false}};
    for (gui_basic_button* b : std::vector<gui_basic_button*>{&action, &box, &radio}) {
        b->layout(area);
        std::vector<std::pair<int, std::array<double, 3>>> seen;  // row, colour
        for (int s = 0; s < 7; ++s) {
            if (b == &action && (s == 3 || s == 4 || s == 6)) continue;  // an action button is never on
            if (b != &action && s == 2) continue;                        // no hover frame
            const look& l = looks[s];
            // Every widget reads its own provider, so all three are set alike and the loop needs
            // no case per kind.
            cmd.enabled = ctl.enabled = rad.enabled = l.enabled;
            ctl.value = l.on ? 1.0f : 0.0f;
            rad.selection = l.on ? 3 : -1;
            // This is the centre of the area, 100..170 by 100..134, so it falls on the centred
            // image as well as in the widget.
            env.has_pointer = l.hovered, env.px = 135, env.py = 117;
            if (l.pressed) b->mouse_down(135, 117, 0, 1);
            // Stops the test when the state is wrong, since comparing pixels for another state
            // would say nothing about this row.
            ASSERT_EQ(b->visual_state(), s) << b->get_image_name();
            clear();
            b->draw(nullptr, area, area);
            // Sampling is limited to the image's own rectangle; the empty margin around it would
            // pull all means towards black and blur the difference between rows.
            const gui_rect probe = b->background_rect();
            const std::array<double, 3> drawn = mean(probe);
            clear();
            // The reference draw has to use the same slice modes as the button's own draw, and
            // these differ by kind: 3 for the action button, 1 for the other two.
            const int v_mode = b == &action ? 3 : 1;
            GUI_draw_nine_slice(b->get_image_name(), area.left, area.bottom, area.right, area.top, 0, b->frame_row(s),
                                1, b->rows(), v_mode, v_mode, 0, GUI_tint_entry, 1.0f);
            // Read after a second clear, so the reference holds only the directly drawn row.
            const std::array<double, 3> direct = mean(probe);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(drawn[k], direct[k], 1.0) << b->get_image_name() << " state " << s;
            for (const auto& [row, other] : seen) {  // the rows differ, so a wrong row shows
                // States sharing a row are skipped. For different rows the means must differ by
                // more than 2 summed over the channels; if two rows looked alike, the comparison
                // above would pass even with the wrong one.
                if (row != b->frame_row(s)) {
                    EXPECT_GT(
                        std::abs(other[0] - drawn[0]) + std::abs(other[1] - drawn[1]) + std::abs(other[2] - drawn[2]),
                        2.0)
                        << b->get_image_name() << " state " << s;
                }
            }
            seen.emplace_back(b->frame_row(s), drawn);
            // Ends a held press without clicking, so the next state starts released and the
            // providers keep the values set here.
            b->mouse_cancel(0);
        }
    }
}

// ---- sliders ------------------------------------------------------------------------------------

TEST_F(controls_gl, slider_geometry_and_one_change_gesture_per_press)
{
    controls ctl;
    gui_slider s(5, &ctl, "slider_handle.png", "slider_bg_graph.png", "", "slider_fg_h_hover.png", "", "", false, 100,
                 0.4f, root, false);
    s.layout({0, 0, 200, 20});
    // The track is inset by 8 pixels at each end of the 200 pixel widget.
    EXPECT_EQ(s.track_rect().left, 8);
    EXPECT_EQ(s.track_rect().right, 192);
    // The handle is 20 wide and may reach the widget's edges, so its left side travels 200 - 20 =
    // 180 pixels over the range, from 0 to 180.
    EXPECT_EQ(s.handle_rect().left, 0);
    EXPECT_EQ(s.handle_rect().right, 20);
    ctl.value = 1;
    EXPECT_EQ(s.handle_rect().left, 180);
    EXPECT_EQ(s.handle_rect().right, 200);

    // A track press jumps the handle's centre to the click; a drag after it stays in the gesture.
    ctl.value = 0;
    // The centre goes to 100, so the left side is at 90, and 90 / 180 gives 0.5.
    ASSERT_EQ(GUI_mouse_down(press(100, 10), 1), 0);
    EXPECT_FLOAT_EQ(ctl.value, 0.5f);
    EXPECT_EQ(s.handle_rect().left, 90);
    EXPECT_EQ(s.handle_rect().right, 110);
    // Positions beyond either end clamp to the range: 500 gives the maximum and -50 the minimum.
    GUI_mouse_drag(press(500, 10));
    EXPECT_FLOAT_EQ(ctl.value, 1.0f);
    GUI_mouse_drag(press(-50, 10));
    EXPECT_FLOAT_EQ(ctl.value, 0.0f);
    GUI_mouse_up(press(-50, 10));
    // Three sets, one from the press and one from each drag, inside a single begin and end.
    EXPECT_EQ(ctl.log, (std::vector<std::string>{"begin", "set", "set", "set", "end"}));
    EXPECT_FALSE(s.dragging());

    // A handle press keeps the grab offset; a cancel ends the gesture once.
    ctl.log.clear();
    ctl.value = 0.5f;
    // At 0.5 the handle covers 90..110 with its centre at 100, so x = 95 is a handle press 5
    // pixels left of the centre.
    EXPECT_EQ(s.mouse_down(95, 10, 0, 1), GUI_TAKEN);
    EXPECT_FLOAT_EQ(s.grab_offset(), 5);
    // The kept offset puts the centre at 110 and the left side at 100, so the value is 100 / 180,
    // or 10 / 180 above the old 0.5.
    s.mouse_drag(105, 10, 0);
    EXPECT_NEAR(ctl.value, 10.0f / 180 + 0.5f, 1e-5);
    s.mouse_cancel(0);
    // The one set comes from the drag, so grabbing the handle changes nothing by itself. No set
    // follows the cancel either: the dragged value stays.
    EXPECT_EQ(ctl.log, (std::vector<std::string>{"begin", "set", "end"}));

    // Outside the track or with an empty range the press falls through.
    EXPECT_EQ(s.mouse_down(30, 19, 0, 1), GUI_DECLINED);
    ctl.maximum = 0;
    EXPECT_EQ(s.mouse_down(100, 10, 0, 1), GUI_DECLINED);
    std::int32_t w = 0, h = 0;
    s.measure_width(w);
    s.measure_height(w, h);
    // Equals the length of 100 passed to the constructor plus the 8 pixel inset at both ends.
    EXPECT_EQ(w, 116);
    EXPECT_EQ(h, 20);
}

TEST_F(controls_gl, slider_fill_threshold_and_ticks)
{
    controls ctl;
    gui_slider s(5, &ctl, "slider_handle.png", "slider_bg_graph.png", "", "slider_fg_h_hover.png", "", "", false, 100,
                 0.4f, root, false);
    s.layout({0, 0, 200, 20});
    struct fill {
        float minimum, value;
        bool shown;
    };
    for (const fill& f :
         {fill{0, 0.005f, false}, fill{0, 0.01f, true}, fill{10, 10.1f, false}, fill{10, 10.3f, true}}) {
        // The range is one wide in every case, yet 0.01 above a minimum of 0 shows while about 0.1
        // above a minimum of 10 does not. The threshold is therefore not a fixed share of the
        // range.
        ctl.minimum = f.minimum, ctl.maximum = f.minimum + 1, ctl.value = f.value;
        EXPECT_EQ(s.shows_fill(), f.shown) << f.minimum << " " << f.value;
    }
    ctl.minimum = 0, ctl.maximum = 1;
    struct ticks {
        float step;
        std::size_t count;
    };
    // Ticks include both ends: a step of 0.25 gives 0, 0.25, 0.5, 0.75 and 1, and 0.1 gives
    // eleven. A step of 0.5 gives none although it would divide the range evenly, and so does 0.
    for (const ticks& t : {ticks{0.25f, 5}, ticks{0.5f, 0}, ticks{0, 0}, ticks{0.1f, 11}})
        EXPECT_EQ(s.tick_positions().size(), (ctl.step = t.step, t.count)) << t.step;
    ctl.step = 0.25f;
    const std::vector<int> at = s.tick_positions();
    // The outer ticks stand 4 pixels inside the track's ends at 8 and 192.
    EXPECT_EQ(at.front(), 12);
    EXPECT_EQ(at.back(), 188);

    // Drawn: a tick shows above the track beside the handle, in grey.
    ctl.value = 1;
    s.layout({0, 100, 200, 120});
    clear();
    s.draw(nullptr, s.get_bounds(), s.get_bounds());
    // Index 2 of the five ticks is the middle one, halfway between 12 and 188.
    const int tick = s.tick_positions()[2];
    const auto mark = mean({tick - 1, 115, tick + 2, 119});
    EXPECT_GT(mark[0], 25) << tick;
    // A few pixels to the right, still far from the next tick, the same band has to be black; this
    // rules out the track or the fill as the source of the brightness.
    EXPECT_LT(mean({tick + 5, 115, tick + 9, 119})[0], 1);
}

TEST_F(controls_gl, graph_slider_fill_never_narrower_than_its_image)
{
    controls value, centre;
    gui_graph_slider g(-1, &value, "slider_bg_graph.png", "slider_fg_h_hover.png", root, nullptr);
    g.layout({0, 0, 200, 8});
    float a = 0, b = 0;
    struct span {
        float v, start, end;
    };
    // The fill image is 12 wide, so value 0 still fills 0..12. From there the fill follows the
    // value, 0.5 of 200 being 100, and 3 is clamped to the full width.
    for (const span& s : {span{0, 0, 12}, span{0.5f, 0, 100}, span{3, 0, 200}}) {
        value.value = s.v;
        g.fill_span(a, b);
        EXPECT_FLOAT_EQ(a, s.start) << s.v;
        EXPECT_FLOAT_EQ(b, s.end) << s.v;
    }
    gui_graph_slider c(-1, &value, "slider_bg_graph.png", "slider_fg_h_hover.png", root, &centre);
    c.layout({0, 0, 200, 8});
    // With the centre provider at 1 the fill starts from the middle of the bar instead of its left
    // end. At 0.5 it has no length, so the 12 pixel minimum is split around 100 as 94..106.
    centre.value = 1;
    value.value = 0.5f;
    c.fill_span(a, b);
    EXPECT_FLOAT_EQ(a, 94);
    EXPECT_FLOAT_EQ(b, 106);
    // The left end now follows the value down to 0, while the right end keeps the half image
    // beyond the middle, at 106.
    value.value = 0;
    c.fill_span(a, b);
    EXPECT_FLOAT_EQ(a, 0);
    EXPECT_FLOAT_EQ(b, 106);
    EXPECT_FLOAT_EQ(GUI_map_range_clamped(0, 0, 0, 10, 5), 5);
}

// ---- decorators ---------------------------------------------------------------------------------

TEST_F(controls_gl, backgrounds_fill_the_widget_and_rings_follow_the_focus)
{
    OGL_draw_batcher& batcher = OGL_batcher();  // the one the images queue on too
    // The batcher is shared between tests, so it is set up only if that has not happened yet.
    if (!batcher.is_ready()) batcher.init(1 << 20, 1 << 14);
    batcher.reset_color();  // the textured 2D state a frame starts in
    probe w("w", root);
    w.layout({40, 40, 140, 56});
    gui_decorator_solid_bkgnd solid(&w, 34, 1.0f);
    clear();
    solid.draw_behind(&batcher, 1.0f, w.get_bounds(), {40, 40, 60, 56});
    // Sampled two pixels inside the widget, so the edges do not affect the mean.
    const auto inside = mean({42, 42, 138, 54});
    EXPECT_NEAR(inside[2], 181, 4);  // colour 34, over the whole rectangle, not just the visible part
    EXPECT_LT(mean({0, 0, 30, 30})[2], 1);

    // Radius 12 on a 16-high widget is bounded by half the height: the corner pixel stays empty.
    gui_decorator_rounded_solid_bkgnd round(&w, 12, 34, 1.0f);
    clear();
    round.draw_behind(&batcher, 1.0f, w.get_bounds(), w.get_bounds());
    // Filled corners would measure about 181; under 60 shows that most of this 2 x 2 block is left
    // out.
    EXPECT_LT(mean({40, 40, 42, 42})[2], 60);
    EXPECT_NEAR(mean({60, 44, 120, 52})[2], 181, 4);

    // The last argument decides when the ring shows: with 1 it is drawn regardless of focus, with
    // 0 it needs the focus, which this widget does not have.
    gui_decorator_focus_ring always(&w, "focus_res_major.png", 1), focused(&w, "focus_res_major.png", 0);
    clear();
    focused.draw_in_front(&batcher, 1.0f, w.get_bounds(), w.get_bounds());
    // The strip straddles the widget's lower edge, two pixels on either side. Its being black also
    // lets the next ring be drawn without another clear.
    EXPECT_LT(mean({38, 38, 142, 42})[0], 1);
    always.draw_in_front(&batcher, 1.0f, w.get_bounds(), w.get_bounds());
    EXPECT_GT(mean({38, 38, 142, 42})[0], 20);  // amber ring around the widget
}

}  // namespace
