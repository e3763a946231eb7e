// Text through the 2D batcher: a page of 2,000 glyphs in 4 font types plus 200 rounded
// rectangles per frame at 1280x1024, the glyph atlas build of the 16 font types, and wrapping an
// English and a Japanese paragraph into lines by the line-breaking rules. Run under
// Xvfb with the software renderer:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" build/rel/bench/text_bench
// Counters: draw calls and GL calls per frame (from the call recorder, one frame).
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_gui_text.h"
#include "core/OGL/OGL_startup.h"
#include "core/TEX/tman.h"
#include "platform/QORVIS_window.h"

#include "bench/bench_window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int k_width = 1280, k_height = 1024;
constexpr int k_types[4] = {0, 4, 9, 14};
QORVIS_window* s_window = nullptr;

// 40 lines of 50 characters (2,000 glyphs), ten per font type, and a 20 x 10 grid of rounded
// rectangles behind them.
void draw_page()
{
    OGL_draw_batcher& b = OGL_batcher();
    b.reset_color();
    for (int i = 0; i < 200; ++i) {
        const int x = 20 + (i % 20) * 62, y = 20 + (i / 20) * 98;
        b.fill_round_rect(x, y, x + 56, y + 90, 6, 42 + (i / 20) % 3, 1);  // one colour per row
    }
    static const std::string line = "The installer checks every file: 4.12 (98%) ready";
    for (int l = 0; l < 40; ++l) {
        OGL_font* f = OGL_gui_font(k_types[l % 4]);
        b.add_text(1, f, 56, 56, 24, static_cast<float>(k_height - 30 - l * 24), line, 0, 9999, 0, 1);
    }
    b.flush_and_reset();
    OGL_end_frame();
}

void BM_text_page_frame(benchmark::State& state)
{
    if (!s_window) {
        state.SkipWithError("no window");
        return;
    }
    draw_page();  // warm: glyphs rendered, atlases uploaded
    std::size_t gl_calls = 0, draw_calls = 0;
    {
        OGL_gl_recorder recorder;
        recorder.set_keep_calls(false);
        draw_page();
        gl_calls = recorder.total();
        draw_calls = recorder.draw_calls();
    }
    for (auto _ : state) draw_page();
    state.counters["draw_calls_per_frame"] = static_cast<double>(draw_calls);
    state.counters["gl_calls_per_frame"] = static_cast<double>(gl_calls);
}
BENCHMARK(BM_text_page_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_atlas_build_16_types(benchmark::State& state)
{
    double rows = 0;
    for (auto _ : state) {
        OGL_reset_standard_fonts(1.0f);
        rows = 0;
        for (int t = 0; t < OGL_font_type_count; ++t) rows += OGL_standard_font(t)->atlas_height();
    }
    state.counters["atlas_rows"] = rows;
}
BENCHMARK(BM_atlas_build_16_types)->Unit(benchmark::kMillisecond);

// Counting the lines of a paragraph as a label does each time it is laid out: every line break
// looked up by the line-breaking rules, glyph widths from the warm atlas.
void BM_wrap_paragraph(benchmark::State& state)
{
    static const std::string english =
        "The installer checks every file of your installation against the release, downloads only what "
        "changed and keeps your own scenery folders where they are. Paths such as "
        "/home/pilot/Talvor/Custom Scenery/Global Airports wrap after their slashes. ";
    static const std::string japanese =
        "\xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\x8C"
        "\xE5\xAE\x8C\xE4\xBA\x86\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82"
        "\xE3\x80\x8C\xE7\xB6\x9A\xE3\x81\x91\xE3\x82\x8B\xE3\x80\x8D\xE3\x82\x92\xE6\x8A\xBC"
        "\xE3\x81\x99\xE3\x81\xA8\xE3\x80\x81\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88"
        "\xE3\x83\xBC\xE3\x83\xAB\xE3\x81\x8C\xE5\xA7\x8B\xE3\x81\xBE\xE3\x82\x8A\xE3\x81\xBE"
        "\xE3\x81\x99\xEF\xBC\x88\xE7\xB4\x84\xE5\x8D\x81\xE5\x88\x86\xEF\xBC\x89\xE3\x80\x82";
    std::string text;
    for (int k = 0; k < 4; ++k) text += state.range(0) == 0 ? english : japanese;
    OGL_font* f = OGL_standard_font(4);
    f->count_lines_of_string(text, 300);  // warm: glyphs rendered
    int lines = 0;
    for (auto _ : state) benchmark::DoNotOptimize(lines = f->count_lines_of_string(text, 300));
    state.counters["lines"] = lines;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_wrap_paragraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    bench_window_steps steps;
    steps.ready = [] {
        TEX_manager().init();
        OGL_batcher().init(1048576, 16384);
    };
    return bench_main_with_window(argc, argv, "text bench", k_width, k_height, s_window,
                                  "text_bench: no window (run it under xvfb-run)", steps);
}
