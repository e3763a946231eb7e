// Scrolling a long list: every frame the view moves by a few rows, the toolkit lays out (which
// translates the content) and draws the tree through the traversal, at 1280x1024. The list holds
// 500 or 5,000 rows of three labels (the gallery's "scroll" list) in a 1240 x 980 area; the
// cost per frame should follow the rows in view, not the rows in the list. Run under Xvfb with
// the software renderer:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1600x1200x24" build/rel/bench/scroll_bench
// Counters: draw calls per frame (from the call recorder, one frame); CPU is the drawing thread's.
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_scroller.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_startup.h"
#include "platform/QORVIS_window.h"
#include "tools/gallery/gallery_scroll.h"

#include "bench/bench_window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int k_width = 1280, k_height = 1024;
QORVIS_window* s_window = nullptr;

struct scrolling_page {
    std::unique_ptr<gui_widget> root;
    gui_scroll_controller* list = nullptr;
    float step = 37.0f;  // not a whole row, so rows land at every offset within a row

    explicit scrolling_page(int rows) : root(std::make_unique<gui_widget>(nullptr, 0))
    {
        root->set_bounds({0, 0, k_width, k_height});
        list = gallery_add_long_list(root.get(), {20, 20, k_width - 20, k_height - 24}, rows);
    }
    void frame()
    {
        // Down to the end, then back up, so every frame moves the view.
        gui_scroller& view = *list->scroller();
        const float max = view.get_max_scroll(1);
        if (view.offset_y() + step > max || view.offset_y() + step < 0) step = -step;
        view.scroll_by(0, -step);
        root->layout();
        OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
        GUI_draw_tree(root.get(), {0, 0, k_width, k_height});
        OGL_end_frame();
    }
};

void BM_scroll_list_frame(benchmark::State& state)
{
    if (!s_window) {
        state.SkipWithError("no window");
        return;
    }
    GUI_install_fonts();
    scrolling_page page(static_cast<int>(state.range(0)));
    page.frame();  // glyph atlases and images loaded before timing
    std::size_t draw_calls = 0;
    {
        OGL_gl_recorder recorder;
        recorder.set_keep_calls(false);
        page.frame();
        draw_calls = recorder.draw_calls();
    }
    for (auto _ : state) page.frame();
    state.counters["draw_calls_per_frame"] = static_cast<double>(draw_calls);
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_scroll_list_frame)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    bench_window_steps steps;
    steps.done = [] { GUI_reset_resources(); };
    return bench_main_with_window(argc, argv, "scroll bench", k_width, k_height, s_window,
                                  "scroll_bench: no window (run it under xvfb-run)", steps);
}
