// The layout builder: scaled names and sizes, the stack, containers, paddings and weights,
// decorators, then the leaves and the settings of the last widget.
#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_packer.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_slider.h"
#include "core/OGL/OGL_font.h"

#include <functional>
#include <stdexcept>

using namespace gui_test;

namespace {

class gui_layout_builder_test : public gui_fixture {};

// The suffix goes in front of the last dot, so "a.b.png" becomes "a.b2x.png", and a name without a
// dot gains one at its end: "inval" becomes "inval2x.". Scale 2.03 still counts as double while
// 2.05 and 1.5 leave the name alone, and an empty name stays empty.
TEST_F(gui_layout_builder_test, scaled_image_names)
{
    struct name_case {
        const char* name;
        float scale;
        const char* out;
    };
    const name_case cases[] = {
        {"button_minor.png", 1.0f, "button_minor.png"},
        {"button_minor.png", 2.0f, "button_minor2x.png"},
        {"button_minor.png", 2.03f, "button_minor2x.png"},
        {"button_minor.png", 2.05f, "button_minor.png"},
        {"inval", 2.0f, "inval2x."},
        {"a.b.png", 2.0f, "a.b2x.png"},
        {"", 2.0f, ""},
        {"x.png", 1.5f, "x.png"},
    };
    for (const name_case& c : cases)
        EXPECT_EQ(GUI_scaled_image_name(c.name, c.scale), c.out) << c.name << " " << c.scale;
    EXPECT_EQ(GUI_installer_style_table().focus_image(), "focus_res_major.png");
}

TEST_F(gui_layout_builder_test, sizes_pass_through_the_scale_truncated)
{
    // Padding is multiplied by the scale and cut, not rounded: 5 at scale 1.5 is 7.5 and lands on
    // pixel 7. Scales 1 and 2 give 5 and 10 exactly.
    for (const auto& [scale, padded] : {std::pair{1.0f, 5}, {2.0f, 10}, {1.5f, 7}}) {
        gui_layout_builder b(nullptr, &GUI_installer_style_table(), scale);
        b.begin_row_plain(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "r");
        b.set_padding_and_spacing(5, 0, 0, 0, 0);
        // A gap of no width serves as a marker: its left edge in the laid-out row is the left
        // padding and nothing else.
        b.add_horizontal_gap(0);
        gui_widget* gap = b.last_widget();
        b.end_container();
        gui_widget* root = b.root();
        root->layout({0, 0, 100, 10});
        EXPECT_EQ(gap->get_bounds().left, padded) << scale;
        delete root;
    }
}

// The spacing is the sum of the two paddings that lie along the container's direction. The row
// adds 16 and 16 for 32, while the column adds 16 and 8 for 24, so the one differing value, 8,
// shows that the column does not use the row's pair.
TEST_F(gui_layout_builder_test, set_padding_makes_the_spacing_along_the_axis)
{
    gui_layout_builder b(nullptr, &GUI_installer_style_table(), 1.0f);
    b.begin_row_plain(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "r");
    b.set_padding(16, 16, 16, 8);
    b.begin_column(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "c");
    b.set_padding(16, 16, 16, 8);
    // The pointer has to be taken while the column is still open, since closing it makes the row
    // current again.
    auto* col = static_cast<gui_row_col*>(b.current());
    b.end_container();
    auto* row = static_cast<gui_row_col*>(b.root());
    b.end_container();
    EXPECT_EQ(row->spacing(), 32);
    EXPECT_EQ(col->spacing(), 24);
    delete row;
}

// Weight one comes from begin_row together with the fill alignment. The left-aligned row and the
// plain row with the same fill alignment both leave their child at zero, so neither condition is
// enough alone.
TEST_F(gui_layout_builder_test, a_filling_row_gives_its_children_weight_one)
{
    gui_layout_builder b(nullptr, &GUI_installer_style_table(), 1.0f);
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "outer");
    b.begin_row(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "fill");
    auto* fill = static_cast<gui_row_col*>(b.current());
    b.add_horizontal_gap(10);
    gui_widget* a = b.last_widget();
    b.end_container();
    b.begin_row(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "left");
    auto* left = static_cast<gui_row_col*>(b.current());
    b.add_horizontal_gap(10);
    gui_widget* c = b.last_widget();
    b.end_container();
    b.begin_row_plain(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "plain fill");
    auto* plain = static_cast<gui_row_col*>(b.current());
    b.add_horizontal_gap(10);
    gui_widget* d = b.last_widget();
    b.end_container();
    b.end_container();
    EXPECT_EQ(fill->weight_of(a), 1.0f);
    EXPECT_EQ(left->weight_of(c), 0.0f);
    EXPECT_EQ(plain->weight_of(d), 0.0f);
    // Weights take effect in the layout: the 10-wide gap in the filling row grows to the whole
    // 200, while the same gap in the plain row stays at 10.
    b.root()->layout({0, 0, 200, 30});
    EXPECT_EQ(a->get_bounds().width(), 200);
    EXPECT_EQ(d->get_bounds().width(), 10);  // a plain row does not fill along its axis
    delete b.root();
}

TEST_F(gui_layout_builder_test, last_widget_root_and_stack)
{
    gui_layout_builder b(nullptr, &GUI_installer_style_table(), 1.0f);
    auto* loose = new gui_spacer(nullptr, 1, 1);
    // With nothing open the widget is still remembered as the last one, but no tree takes it, so
    // the test has to delete it. The flexible spacer is stricter and throws when the stack is
    // empty.
    b.add_widget(loose);  // no container: no parent and no root
    EXPECT_EQ(b.root(), nullptr);
    EXPECT_EQ(b.last_widget(), loose);
    EXPECT_EQ(loose->parent(), nullptr);
    delete loose;
    EXPECT_THROW(b.add_flexible_spacer(), std::logic_error);

    b.begin_packer("p");
    b.set_last_id(12);  // goes to the container just opened
    EXPECT_EQ(b.root()->id(), 12);
    EXPECT_EQ(b.depth(), 1u);
    EXPECT_THROW(b.set_next_weight(1), std::logic_error);  // a packer is not a row
    b.pack_left();
    b.add_vertical_gap(3);
    b.set_last_help_text("Help");
    // Help text and decorators attach to the last widget without replacing it, so the gap can
    // still be fetched afterwards. Decorators are kept in the order they were added: the
    // background is number 0 and the ring number 1.
    b.add_rounded_background(8, 43, 1.0f);
    b.add_focus_ring("focus_res_minor.png", 1);
    gui_widget* gap = b.last_widget();
    b.end_container();
    // Closing the container forgets the last widget and empties the stack, but keeps the root. A
    // further close or a setting for the last widget then throws instead of touching something
    // already closed.
    EXPECT_EQ(b.last_widget(), nullptr);
    EXPECT_EQ(b.depth(), 0u);
    EXPECT_THROW(b.end_container(), std::logic_error);
    EXPECT_THROW(b.set_last_id(1), std::logic_error);
    EXPECT_EQ(gap->help_text(), "Help");
    ASSERT_EQ(gap->decorators().size(), 2u);
    auto* ring = dynamic_cast<gui_decorator_focus_ring*>(gap->decorators()[1].get());
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->image(), "focus_res_minor.png");
    EXPECT_EQ(static_cast<gui_packer*>(b.root())->side_of(gap), GUI_PACK_LEFT);
    EXPECT_THROW(b.install_root(), std::logic_error);  // no controller
    delete b.root();
}

TEST_F(gui_layout_builder_test, containers_built_for_a_controller)
{
    probe_controller c("screen");
    gui_layout_builder b(&c, &GUI_installer_style_table(), 1.0f);
    b.begin_packer("root");
    b.begin_focus_subgroup();
    auto* group = dynamic_cast<gui_focus_subgroup*>(b.current());
    b.add_wc_placeholder(9);
    b.end_container();
    // The squisher, the switcher and the mouse catcher open a container although their calls begin
    // with add, so each needs its own end_container. The placeholder above is a leaf: the close
    // after it ends the focus group.
    b.add_squisher(3);
    b.end_container();
    b.add_switcher(4);
    b.end_container();
    b.add_mouse_catcher(&gui_mouse_catcher_provider_perpetual_denier::instance());
    b.end_container();
    b.end_container();
    // From here the controller finds the widgets by id, and the test leaves the tree to it: unlike
    // the cases without a controller, there is no delete of the root.
    b.install_root();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->ring_image(), "focus_res_major.png");
    EXPECT_EQ(group->style() & GUI_STYLE_NO_TAB, GUI_STYLE_NO_TAB);
    EXPECT_FALSE(group->accepts_focus());
    EXPECT_EQ(c.root_widget(), b.root());
    EXPECT_NE(c.find_widget(9), nullptr);
    EXPECT_NE(dynamic_cast<gui_squisher*>(c.find_widget(3)), nullptr);
    EXPECT_NE(dynamic_cast<gui_switcher*>(c.find_widget(4)), nullptr);
}

TEST_F(gui_layout_builder_test, decorators_keep_their_settings)
{
    gui_widget w(nullptr, 0);
    gui_decorator_rounded_solid_bkgnd round(&w, 12, 43, 0.5f);
    // Half the smaller side bounds the radius, so the corners never overlap.
    EXPECT_EQ(round.drawn_radius({0, 0, 100, 16}), 8);
    // Half of the smaller side is 15 here, so the requested 12 stands; in the next line half of 10
    // is 5 and wins.
    EXPECT_EQ(round.drawn_radius({0, 0, 30, 40}), 12);
    EXPECT_EQ(round.drawn_radius({0, 0, 10, 16}), 5);
    // A negative radius comes out as 0, which means square corners.
    gui_decorator_rounded_solid_bkgnd square(&w, -1, 43, 0.5f);
    EXPECT_EQ(square.drawn_radius({0, 0, 100, 16}), 0);
    struct source : gui_color_source {
        std::int32_t color_index() override { return 7; }
        float alpha() override { return 0.25f; }
    } src;
    // The source overrides the values passed beside it: color 41 becomes 7 and alpha 0.8 becomes
    // 0.25. It is declared before the decorator that receives its address, so it is destroyed
    // after it.
    gui_decorator_solid_bkgnd solid(&w, 41, 0.8f, &src);
    EXPECT_EQ(solid.color_index(), 7);
    EXPECT_FLOAT_EQ(solid.alpha(), 0.25f);
}

TEST_F(gui_layout_builder_test, a_mouse_catcher_with_the_denier_swallows_presses)
{
    probe_controller c("screen");
    gui_layout_builder b(&c, &GUI_installer_style_table(), 1.0f);
    b.begin_packer("root");
    b.add_widget(new probe("below", nullptr));
    b.end_container();
    b.install_root();
    auto* catcher = new gui_mouse_catcher(nullptr, &gui_mouse_catcher_provider_perpetual_denier::instance());
    // Goes in front of the existing child "below", so the hit list names the catcher first.
    catcher->set_parent_first(c.root_widget());
    GUI_set_root_controller(&c, 0);
    // The frame lays the root controller's tree out over 50 by 50; without bounds the point (10,
    // 10) would hit nothing.
    GUI_update_frame({0, 0, 50, 50});
    std::vector<gui_widget*> list;
    c.root_widget()->hit_test(10, 10, 0, 1, list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), catcher);
    EXPECT_EQ(catcher->mouse_down(10, 10, 0, 1), GUI_TAKEN);
    env.has_pointer = true;
    env.px = env.py = 10;
    std::int32_t cursor = 5;
    EXPECT_EQ(catcher->get_cursor(10, 10, cursor), GUI_TAKEN);
    EXPECT_EQ(cursor, 0);
    gui_mouse_catcher open(nullptr, nullptr);
    EXPECT_EQ(open.mouse_down(1, 1, 0, 1), GUI_DECLINED);
    // The controller is a local variable, so the global root must stop pointing to it before the
    // test ends.
    GUI_set_root_controller(nullptr, 0);
}

// ---- Leaves ----

struct counting_commands : gui_command_provider {
    int executed = 0;
    void execute(std::int32_t) override { ++executed; }
    bool is_enabled(std::int32_t) override { return true; }
};

// Presses and releases a button in the middle of its widget.
void click(gui_basic_button& b)
{
    // Laid out first because the cases never lay out their tree; the press and release at (100,
    // 20) then fall in the middle of the 200 by 40 widget.
    b.layout({0, 0, 200, 40});
    b.mouse_down(100, 20, 0, 1);
    b.mouse_up(100, 20, 0);
}

// Every leaf lands in the open container as the last widget, with the builder's scale applied to
// image names (except where a name is used as given) and the controller's providers wired in.
TEST_F(gui_layout_builder_test, leaves_are_made_in_the_open_container)
{
    probe_controller c("screen");
    // Each id gets its own text, so "text 7" or "text 12" in a check proves which id the widget
    // asked for.
    c.text = [](std::int32_t id) { return "text " + std::to_string(id); };
    bool remember = false;
    bool_2_way_binding_provider binding(&c, &remember);
    counting_commands commands;
    struct leaf_case {
        const char* what;
        std::function<void(gui_layout_builder&)> add;
        std::function<void(gui_widget*)> check;
    };
    const std::vector<leaf_case> cases = {
        {"label", [](gui_layout_builder& b) { b.add_label("Hello", 5); },
         [](gui_widget* w) {
             auto* t = dynamic_cast<gui_text*>(w);
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->id(), -1);
             EXPECT_EQ(t->get_text(), "Hello");
             EXPECT_TRUE(t->wraps());
             EXPECT_EQ(t->text_style().font.font_type, 5);
         }},
        {"bound label", [](gui_layout_builder& b) { b.add_bound_label(7, 28); },
         [](gui_widget* w) {
             auto* t = dynamic_cast<gui_text*>(w);
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->get_text(), "text 7");
             EXPECT_EQ(t->text_style().font.font_type, 14);
         }},
        {"provider label", [&](gui_layout_builder& b) { b.add_provider_label(&binding, 5); },
         [&](gui_widget* w) {
             auto* t = dynamic_cast<gui_text*>(w);
             ASSERT_NE(t, nullptr);
             // The wording is read from the binding itself, so the case does not depend on how the
             // binding spells its value.
             std::string expected;
             binding.get_text(-1, expected);
             EXPECT_EQ(t->get_text(), expected);
         }},
        {"image", [](gui_layout_builder& b) { b.add_image("separator_hor_tight.png", 3, 1, 0.5f, 1, true); },
         [](gui_widget* w) {
             auto* img = dynamic_cast<gui_image*>(w);
             ASSERT_NE(img, nullptr);
             EXPECT_EQ(img->image_name(), "separator_hor_tight2x.png");
             EXPECT_EQ(img->style() & GUI_STYLE_CLIP, GUI_STYLE_CLIP);
             EXPECT_FLOAT_EQ(img->alpha(), 0.5f);
         }},
        {"placard", [](gui_layout_builder& b) { b.add_image_placard("separator_hor_tight.png"); },
         [](gui_widget* w) {
             auto* p = dynamic_cast<gui_placard*>(w);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->image(), "separator_hor_tight2x.png");
             EXPECT_EQ(p->get_text(), "");
         }},
        {"action button with its own commands",
         [&](gui_layout_builder& b) {
             b.add_action_button("button_minor.png", 11, "Go", 14, true, true, 0, true, &commands);
         },
         [&](gui_widget* w) {
             auto* btn = dynamic_cast<gui_action_button*>(w);
             ASSERT_NE(btn, nullptr);
             EXPECT_EQ(btn->id(), 11);
             EXPECT_EQ(btn->get_image_name(), "button_minor2x.png");
             EXPECT_EQ(btn->focus_image(), "focus_res_major.png");  // the style table's, unscaled
             EXPECT_EQ(btn->rows(), 4);
             for (int s = 0; s < GUI_button_states; ++s) EXPECT_EQ(btn->state_text(s), "Go") << s;
             EXPECT_EQ(btn->text_style(0).font.font_type, 3);
             EXPECT_EQ(btn->text_style(0).color_index, 35);
             click(*btn);
             EXPECT_EQ(commands.executed, 1);
         }},
        {"dynamic-text button",
         [](gui_layout_builder& b) { b.add_dynamic_text_button("button_minor.png", 12, 14, false, true, 0, false); },
         [](gui_widget* w) {
             auto* btn = dynamic_cast<gui_action_button_dynamic_text*>(w);
             ASSERT_NE(btn, nullptr);
             EXPECT_EQ(btn->get_image_name(), "button_minor.png");  // used as given
             EXPECT_EQ(btn->get_text(), "text 12");
             EXPECT_EQ(btn->rows(), 2);
         }},
        {"check box", [](gui_layout_builder& b) { b.add_checkbox("Remember", 3, 5); },
         [](gui_widget* w) {
             auto* box = dynamic_cast<gui_toggle_button*>(w);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->id(), 3);
             EXPECT_EQ(box->get_image_name(), "dg_checkbox2x.png");
             EXPECT_EQ(box->rows(), 6);
             EXPECT_EQ(box->m_image_gap, 4);
             // On + pressed shows as on; the dimmed row 0 is on + disabled's alone.
             const int rows[GUI_button_states] = {2, 4, 3, 5, 5, 1, 0};
             // Seven states share six rows: states 3 and 4 both show row 5. The states are
             // compared one by one because their order differs from the order of the rows in the
             // image.
             for (int s = 0; s < GUI_button_states; ++s) EXPECT_EQ(box->frame_row(s), rows[s]) << s;
             EXPECT_EQ(box->state_text(6), "Remember");
         }},
        {"bound check box", [&](gui_layout_builder& b) { b.add_bound_checkbox("Remember", &binding, 5); },
         [&](gui_widget* w) {
             auto* box = dynamic_cast<gui_toggle_button*>(w);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->id(), -1);
             // The flag starts out false, so one click sets it to true through the binding,
             // although the box's own id is just -1.
             click(*box);
             EXPECT_TRUE(remember);  // the click went to the binding
             EXPECT_EQ(box->frame_row(3), 5);
         }},
        {"slider",
         [](gui_layout_builder& b) {
             b.add_slider(4, "slider_handle.png", "slider_bg_graph.png", "", "slider_fg_h_hover.png", "", false, 100);
         },
         [](gui_widget* w) {
             auto* sl = dynamic_cast<gui_slider*>(w);
             ASSERT_NE(sl, nullptr);
             EXPECT_EQ(sl->id(), 4);
             EXPECT_EQ(sl->focus_image(), "focus_res_major.png");
         }},
        {"graph slider",
         [&](gui_layout_builder& b) {
             b.add_graph_slider(&binding, "slider_bg_graph.png", "slider_fg_h_hover.png", nullptr);
         },
         [](gui_widget* w) {
             auto* g = dynamic_cast<gui_graph_slider*>(w);
             ASSERT_NE(g, nullptr);
             EXPECT_EQ(g->id(), -1);
         }},
    };
    for (const leaf_case& lc : cases) {
        SCOPED_TRACE(lc.what);
        gui_layout_builder b(&c, &GUI_installer_style_table(), 2.0f);
        b.begin_column(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "col");
        // With a lone child, first and last position would be the same, and the check for
        // appending would pass either way.
        b.add_vertical_gap(1);
        lc.add(b);
        gui_widget* w = b.last_widget();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parent(), b.root());
        EXPECT_EQ(b.root()->children().back(), w);  // appended after the gap
        EXPECT_EQ(b.depth(), 1u);
        // An ASSERT that fails inside check returns from that lambda only, so the container is
        // still closed, the tree deleted and the next case run.
        lc.check(w);
        b.end_container();
        delete b.root();
    }
}

TEST_F(gui_layout_builder_test, settings_of_the_last_label_button_and_check_box)
{
    gui_layout_builder b(nullptr, &GUI_installer_style_table(), 1.5f);
    b.begin_column(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "col");
    b.add_label("Hello", 5);
    b.set_label_alignment(2);
    b.set_label_wrap(false);
    auto* label = static_cast<gui_text*>(b.last_widget());
    EXPECT_EQ(label->alignment(), 2);
    EXPECT_FALSE(label->wraps());
    EXPECT_THROW(b.set_last_button_wrap(true), std::logic_error);  // a label is no button

    b.add_action_button("button_minor.png", 1, "Go", 14, true, true, 0, false);
    auto* button = static_cast<gui_basic_button*>(b.last_widget());
    EXPECT_EQ(button->get_image_name(), "button_minor.png");  // scale 1.5 keeps names
    b.set_last_button_state_text(5, "Wait", 36);
    // Both numbers pass through the scale: 100 becomes 150, and 5 becomes 7.5 and is cut to 7.
    b.set_last_button_width_and_margin(100, 5);
    b.set_last_button_wrap(true);
    EXPECT_EQ(button->state_text(5), "Wait");
    EXPECT_EQ(button->text_style(5).color_index, 36);
    EXPECT_EQ(button->state_text(0), "Go");
    EXPECT_EQ(button->m_min_width, 150);
    EXPECT_EQ(button->m_text_margin, 7);  // truncated
    EXPECT_TRUE(button->m_wrap);
    EXPECT_THROW(b.set_label_wrap(true), std::logic_error);
    EXPECT_THROW(b.set_last_checkbox_disabled_frames(), std::logic_error);  // not a check box

    b.add_checkbox("Remember", 3, 5);  // no controller: no provider, nothing else missing
    // Swaps rows 0 and 1 between two states: compared with a plain check box, state 5 moves from
    // row 1 to 0 and state 6 from row 0 to 1. State 0 stays at row 2.
    b.set_last_checkbox_disabled_frames();
    auto* box = static_cast<gui_toggle_button*>(b.last_widget());
    EXPECT_EQ(box->frame_row(5), 0);
    EXPECT_EQ(box->frame_row(6), 1);
    EXPECT_EQ(box->frame_row(0), 2);

    // A dynamic-text button needs a controller; no leaf goes in without a container.
    EXPECT_THROW(b.add_dynamic_text_button("button_minor.png", 1, 14, true, true, 0, false), std::logic_error);
    b.end_container();
    EXPECT_THROW(b.add_label("Lost", 5), std::logic_error);
    EXPECT_THROW(b.set_label_wrap(true), std::logic_error);  // closing cleared the last widget
    delete b.root();
}

// The large radio image goes with fonts taller than 16 pixels.
TEST_F(gui_layout_builder_test, radio_buttons_pick_their_image_by_the_font)
{
    probe_controller c("screen");
    gui_layout_builder b(&c, &GUI_installer_style_table(), 1.0f);
    b.begin_column(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "col");
    // One style on each side of the limit; the last comparison fails if a font change ever puts
    // both on the same side.
    for (const int style : {0, 23}) {  // font types 0 (10.5 pt) and 7 (18 pt)
        gui_text_style s;
        GUI_text_style_for_id(style, s);
        OGL_font* font = s.font.get_font();
        ASSERT_NE(font, nullptr);
        b.add_radio_button("Choice", 2, 9, style, "focus_res_radio.png");
        auto* radio = dynamic_cast<gui_radio_button*>(b.last_widget());
        ASSERT_NE(radio, nullptr);
        // The expectation is worked out from the real font height rather than fixed per style, so
        // it follows the fonts in use.
        EXPECT_EQ(radio->get_image_name(),
                  font->box_height() > 16.0f ? "dg_radiobutton_large.png" : "dg_radiobutton.png")
            << style;
        EXPECT_EQ(radio->focus_image(), "focus_res_radio.png");
        EXPECT_EQ(radio->id(), 9);
        EXPECT_EQ(radio->group(), 2);
        EXPECT_EQ(radio->frame_row(4), 5);
        EXPECT_EQ(radio->frame_row(6), 0);
        EXPECT_EQ(radio->m_image_gap, 4);
    }
    auto* small = static_cast<gui_radio_button*>(b.root()->children()[0]);
    auto* large = static_cast<gui_radio_button*>(b.root()->children()[1]);
    EXPECT_NE(small->get_image_name(), large->get_image_name());
    b.end_container();
    delete b.root();
}

}  // namespace

TEST_F(gui_layout_builder_test, each_widget_answers_by_its_own_id_and_an_id_nothing_answers_is_reported)
{
    unknown_id_record record;
    gui_layout_widget_controller c("answers");
    int go = 0, help = 0;
    bool remember = false;
    const std::string first_host = "a";
    std::string host = first_host;
    {
        // The builder ends with this block, yet the answers go on working below, because on_click,
        // bind and bind_text hand them to the controller. The lambdas refer to the local
        // variables, which therefore must live as long as the controller is used.
        gui_layout_builder b(&c, &GUI_installer_style_table(), 1.0f);
        b.begin_row_plain(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "r");
        b.add_action_button("button_minor.png", 1, "Go", 14, true, true, 0, false);
        b.on_click(1, [&] { ++go; });
        b.add_action_button("button_minor.png", 2, "Help", 14, true, true, 0, false);
        b.on_click(2, [&] { ++help; });
        b.add_checkbox("Remember", 3, 5);
        // The value travels as a float both ways: the getter gives 1 or 0 and the setter takes
        // anything but 0 as checked.
        b.bind(
            3, [&] { return remember ? 1.0f : 0.0f; }, [&](float v) { remember = v != 0; });
        b.add_text_box(4, 4, 0, 100, true, 2, false, "host");
        // The setter stores the text before it returns its verdict, so the refused case below
        // expects the host to read "refused" while set_text gives false.
        b.bind_text(
            4, [&] { return host; },
            [&](const std::string& t) {
                host = t;
                return t != "refused";
            });
        b.add_label("", 5);
        // With a getter alone the text is read-only: set_text gives false, but nothing is reported
        // because id 5 has an answer.
        b.bind_text(5, [] { return std::string("read only"); });
        b.end_container();
        b.install_root();
    }
    // ask makes one call; the other fields hold the full state expected afterwards, so a call that
    // reaches the wrong answer also fails.
    struct answer_case {
        const char* what;
        std::function<void()> ask;
        int go, help;
        bool remember;
        std::string host;
        std::vector<std::string> reports;
    };
    const answer_case cases[] = {
        {"the first button", [&] { c.execute(1); }, 1, 0, false, "a", {}},
        {"the second button only", [&] { c.execute(2); }, 0, 1, false, "a", {}},
        {"a command nobody answers", [&] { c.execute(7); }, 0, 0, false, "a", {"execute 7"}},
        {"the box", [&] { c.set_value(3, 1); }, 0, 0, true, "a", {}},
        {"a value for another id", [&] { c.set_value(8, 1); }, 0, 0, false, "a", {"set_value 8"}},
        {"the field", [&] { EXPECT_TRUE(c.set_text(4, "b")); }, 0, 0, false, "b", {}},
        {"a refused text", [&] { EXPECT_FALSE(c.set_text(4, "refused")); }, 0, 0, false, "refused", {}},
        {"a text for another id", [&] { EXPECT_FALSE(c.set_text(9, "c")); }, 0, 0, false, "a", {"set_text 9"}},
        {"a read-only text", [&] { EXPECT_FALSE(c.set_text(5, "d")); }, 0, 0, false, "a", {}},
    };
    for (const answer_case& k : cases) {
        SCOPED_TRACE(k.what);
        // The lambdas write to these shared variables, so each case starts again from the same
        // state, and the earlier reports are dropped.
        go = help = 0;
        remember = false;
        host = first_host;
        record.reports.clear();
        k.ask();
        EXPECT_EQ(go, k.go);
        EXPECT_EQ(help, k.help);
        EXPECT_EQ(remember, k.remember);
        EXPECT_EQ(host, k.host);
        EXPECT_EQ(record.reports, k.reports);
    }
    remember = true;
    EXPECT_EQ(c.get_value(3), 1.0f);
    // A known id overwrites the text handed in; id 6, which has no answer, leaves the "a" from the
    // call before.
    std::string shown = "kept";
    c.get_text(4, shown);
    EXPECT_EQ(shown, "a");
    c.get_text(6, shown);
    EXPECT_EQ(shown, "a") << "another id keeps what it was handed";
    EXPECT_TRUE(c.is_editable(4));
    EXPECT_FALSE(c.is_editable(5));
    EXPECT_FALSE(c.is_editable(6));
}

// While no answer has been added, values and texts for unknown ids pass silently, and set_text
// even gives true; in the test above, where answers exist, such calls are reported and set_text
// gives false. A press is reported in both.
TEST_F(gui_layout_builder_test, a_controller_without_answers_reports_only_a_press_nobody_answers)
{
    unknown_id_record record;
    gui_layout_widget_controller c("plain");
    c.set_value(3, 1);
    EXPECT_TRUE(c.set_text(4, "x"));
    EXPECT_TRUE(record.reports.empty());
    c.execute(1);
    EXPECT_EQ(record.reports, std::vector<std::string>{"execute 1"});
}
