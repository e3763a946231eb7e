// A screen of 10,000 widgets (2,000 rows of two labels and two buttons in a column, as in a
// scroll area's content): building it, a full layout pass, and a pointer move (hover, cursor and
// help-text queries) or a press's hit test. A pointer move must cost far less than a layout pass.
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_mouse.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_state.h"
#include "core/GUI/GUI_widget.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int k_rows = 2000;

// Stand-ins for labels and buttons: a fixed preferred size; buttons keep a hover look.
class bench_label : public gui_widget {
public:
    bench_label(std::int32_t w) : gui_widget(nullptr, 0), m_w(w) {}
    void measure_width(std::int32_t& out) override { out = m_w; }
    void measure_height(std::int32_t, std::int32_t& out) override { out = 16; }

private:
    std::int32_t m_w;
};

class bench_button : public bench_label {
public:
    bench_button() : bench_label(90) { set_help_text("Does the thing"); }
    void mouse_move(float, float) override { m_hovered = true; }
    gui_mouse_result get_cursor(float, float, std::int32_t& cursor) override
    {
        cursor = 1;
        return GUI_TAKEN;
    }
    gui_mouse_result mouse_down(float, float, std::int32_t, std::int32_t) override { return GUI_TAKEN; }

private:
    bool m_hovered = false;
};

std::unique_ptr<gui_widget_controller> build_screen()
{
    auto c = std::make_unique<gui_layout_widget_controller>("bench");
    gui_layout_builder b(c.get(), &GUI_installer_style_table(), 1.0f);
    b.begin_packer("content host");
    b.pack_top();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "content");
    b.set_padding(8, 8, 8, 8);
    for (int i = 0; i < k_rows; ++i) {
        b.begin_row_with_padding(GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, 4, 2, 4, 2, 6, "row");
        b.add_widget(new bench_label(120 + i % 7));
        b.add_widget(new bench_button);
        b.add_widget(new bench_label(200));
        b.add_widget(new bench_button);
        b.end_container();
    }
    b.end_container();
    b.end_container();
    b.install_root();
    return c;
}

std::int32_t height_of(const gui_widget_controller& c)
{
    return c.root_widget()->children()[0]->get_measured_height(800);
}

void build_and_first_layout(benchmark::State& state)
{
    for (auto _ : state) {
        auto c = build_screen();
        c->root_widget()->layout({0, 0, 800, 60000});
        benchmark::DoNotOptimize(c.get());
    }
}
BENCHMARK(build_and_first_layout)->Unit(benchmark::kMillisecond);

// Every row changes width, so every widget is measured and placed again.
void full_layout_pass(benchmark::State& state)
{
    auto c = build_screen();
    gui_widget* root = c->root_widget();
    root->layout({0, 0, 800, 60000});
    std::int32_t w = 800;
    for (auto _ : state) {
        w = w == 800 ? 801 : 800;
        root->layout({0, 0, w, 60000});
    }
    state.counters["widgets"] = 5.0 * k_rows;
}
BENCHMARK(full_layout_pass)->Unit(benchmark::kMicrosecond);

class pointer : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override
    {
        GUI_reset_state();
        c = build_screen();
        GUI_set_root_controller(c.get(), 0);
        GUI_update_frame({0, 0, 800, 60000});
        top = c->root_widget()->get_bounds().top;
        rows = height_of(*c);
    }
    void TearDown(const benchmark::State&) override
    {
        GUI_set_root_controller(nullptr, 0);
        c.reset();
    }
    // Points spread over the content, on buttons and between them.
    float x_at(int i) const { return static_cast<float>((i * 37) % 800); }
    float y_at(int i) const { return static_cast<float>(top - (i * 7919) % rows); }
    std::unique_ptr<gui_widget_controller> c;
    std::int32_t top = 0, rows = 1;
};

// What the window does on a move without a button, and what the help tips ask once a frame.
BENCHMARK_DEFINE_F(pointer, move)(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        const float x = x_at(i), y = y_at(i);
        ++i;
        GUI_mouse_move(x, y);
        GUI_mouse_drag({x, y, 0, 1, 0.0});
        GUI_mouse_drag({x, y, 1, 1, 0.0});
        std::int32_t cursor = 0;
        GUI_get_cursor(x, y, cursor);
        std::string text;
        GUI_get_help_text(x, y, text);
        benchmark::DoNotOptimize(cursor);
    }
    // Hovering marks nothing for layout.
    if (c->root_widget()->dirty() & (GUI_DIRTY_LAYOUT | GUI_DIRTY_DESCENDANT))
        state.SkipWithError("hover needed layout");
}
BENCHMARK_REGISTER_F(pointer, move)->Unit(benchmark::kMicrosecond);

BENCHMARK_DEFINE_F(pointer, press_and_release)(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        const float x = x_at(i), y = y_at(i);
        ++i;
        GUI_mouse_down({x, y, 0, 1, 0.0}, 1);
        GUI_mouse_up({x, y, 0, 1, 0.0});
    }
}
BENCHMARK_REGISTER_F(pointer, press_and_release)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
