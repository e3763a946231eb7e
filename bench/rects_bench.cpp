// The gallery's rectangle load: 10,000 filled rectangles, 10,000 outlined ones and 10,000 lines
// per frame through the graphics layer at 1280x1024. Run under Xvfb with the software renderer:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" build/rel/bench/rects_bench
// Counters: GL calls and draw calls per frame (from the call recorder, one frame), and the time
// of a whole frame including the buffer swap.
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_startup.h"
#include "platform/QORVIS_window.h"
#include "tools/gallery/gallery_scenes.h"

#include "bench/bench_window.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int k_width = 1280, k_height = 1024, k_count = 10000;

QORVIS_window* s_window = nullptr;

void BM_rects_frame(benchmark::State& state)
{
    if (!s_window) {
        state.SkipWithError("no window");
        return;
    }
    std::size_t gl_calls = 0, draw_calls = 0;
    {
        OGL_gl_recorder recorder;
        recorder.set_keep_calls(false);
        gallery_draw_rect_field(k_count, k_width, k_height);
        OGL_end_frame();
        gl_calls = recorder.total();
        draw_calls = recorder.draw_calls();
    }
    for (auto _ : state) {
        gallery_draw_rect_field(k_count, k_width, k_height);
        OGL_end_frame();
    }
    state.counters["gl_calls_per_frame"] = static_cast<double>(gl_calls);
    state.counters["draw_calls_per_frame"] = static_cast<double>(draw_calls);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_rects_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench_main_with_window(argc, argv, "rects bench", k_width, k_height, s_window,
                                  "rects_bench: no window (run it under xvfb-run)");
}
