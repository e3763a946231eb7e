#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_packer.h"
#include "core/GUI/GUI_row_col.h"

#include <stdexcept>

using namespace gui_test;

namespace {

class gui_layout_builder_test : public gui_fixture {};

TEST_F(gui_layout_builder_test, scaled_image_names)
{
    struct name_case {
        const char* name;
        float scale;
        const char* out;
    };
    const name_case cases[] = {
        {"button_minor.png", 1.0f, "button_minor.png"},   {"button_minor.png", 2.0f, "button_minor2x.png"},
        {"button_minor.png", 2.03f, "button_minor2x.png"}, {"button_minor.png", 2.05f, "button_minor.png"},
        {"inval", 2.0f, "inval2x."},                       {"a.b.png", 2.0f, "a.b2x.png"},
        {"", 2.0f, ""},                                    {"x.png", 1.5f, "x.png"},
    };
    for (const name_case& c : cases) EXPECT_EQ(GUI_scaled_image_name(c.name, c.scale), c.out) << c.name << " " << c.scale;
    EXPECT_EQ(GUI_installer_style_table().focus_image(), "focus_res_major.png");
}

TEST_F(gui_layout_builder_test, sizes_pass_through_the_scale_truncated)
{
    for (const auto& [scale, padded] : {std::pair{1.0f, 5}, {2.0f, 10}, {1.5f, 7}}) {
        gui_layout_builder b(nullptr, &GUI_installer_style_table(), scale);
        b.begin_row_plain(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "r");
        b.set_padding_and_spacing(5, 0, 0, 0, 0);
        b.add_horizontal_gap(0);
        gui_widget* gap = b.last_widget();
        b.end_container();
        gui_widget* root = b.root();
        root->layout({0, 0, 100, 10});
        EXPECT_EQ(gap->get_bounds().left, padded) << scale;
        delete root;
    }
}

TEST_F(gui_layout_builder_test, set_padding_makes_the_spacing_along_the_axis)
{
    gui_layout_builder b(nullptr, &GUI_installer_style_table(), 1.0f);
    b.begin_row_plain(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "r");
    b.set_padding(16, 16, 16, 8);
    b.begin_column(GUI_ALIGN_LEFT, GUI_ALIGN_TOP, "c");
    b.set_padding(16, 16, 16, 8);
    auto* col = static_cast<gui_row_col*>(b.current());
    b.end_container();
    auto* row = static_cast<gui_row_col*>(b.root());
    b.end_container();
    EXPECT_EQ(row->spacing(), 32);
    EXPECT_EQ(col->spacing(), 24);
    delete row;
}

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
    b.root()->layout({0, 0, 200, 30});
    EXPECT_EQ(a->get_bounds().width(), 200);
    EXPECT_EQ(d->get_bounds().width(), 10);  // a plain row does not fill along its axis
    delete b.root();
}

TEST_F(gui_layout_builder_test, last_widget_root_and_stack)
{
    gui_layout_builder b(nullptr, &GUI_installer_style_table(), 1.0f);
    auto* loose = new gui_spacer(nullptr, 1, 1);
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
    b.add_rounded_background(8, 43, 1.0f);
    b.add_focus_ring("focus_res_minor.png", 1);
    gui_widget* gap = b.last_widget();
    b.end_container();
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
    b.add_squisher(3);
    b.end_container();
    b.add_switcher(4);
    b.end_container();
    b.add_mouse_catcher(&gui_mouse_catcher_provider_perpetual_denier::instance());
    b.end_container();
    b.end_container();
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
    EXPECT_EQ(round.drawn_radius({0, 0, 100, 16}), 12);
    EXPECT_EQ(round.drawn_radius({0, 0, 10, 16}), 8);
    gui_decorator_rounded_solid_bkgnd square(&w, -1, 43, 0.5f);
    EXPECT_EQ(square.drawn_radius({0, 0, 100, 16}), 0);
    struct source : gui_color_source {
        std::int32_t color_index() override { return 7; }
        float alpha() override { return 0.25f; }
    } src;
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
    catcher->set_parent_first(c.root_widget());
    GUI_set_root_controller(&c, 0);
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
    GUI_set_root_controller(nullptr, 0);
}

}  // namespace
