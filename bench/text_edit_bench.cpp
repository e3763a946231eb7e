// Typing into a wrapped text box that holds 100 KB: the engine with the fixed-advance measure, so
// the figures are the engine's own (layout, moves, edits), not the font's; then the edit box
// widget measuring with the interface font, one key a character as the window layer delivers it.
// The widget's figures need a window; run under Xvfb:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" build/rel/bench/text_edit_bench
#include "core/GUI/GUI_edit_text.h"
#include "core/GUI/GUI_fonts.h"
#include "core/OGL/OGL_startup.h"
#include "core/TEX/tman.h"
#include "platform/QORVIS_window.h"
#include "tests/GUI/gui_text_store.h"
#include "tests/GUI/ogle_fake_owner.h"

#include "bench/bench_window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

QORVIS_window* s_window = nullptr;

// Paragraphs of words, 60 points wide lines, about 100 KB.
std::string sample_text()
{
    std::string text;
    const char* words[] = {"installer ", "scenery ", "download ", "Z\xC3\xBCrich ", "aircraft ", "update "};
    for (int i = 0; text.size() < 100 * 1024; ++i) {
        text += words[i % 6];
        if (i % 97 == 96) text += "\n";
    }
    return text;
}

// One character typed in the middle of the text, then deleted again.
void BM_type_in_wrapped_100k(benchmark::State& state)
{
    ogle_test::fake_owner box(sample_text(), 60);
    const auto middle = static_cast<std::int32_t>(box.m_text.size() / 2);
    box.set_selection(middle, middle);
    for (auto _ : state) {
        box.key('x', false);
        box.key(OGLE_KEY_BACKSPACE, false);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_type_in_wrapped_100k)->Unit(benchmark::kMicrosecond);

// What every edit would cost with a layout of the whole text.
void BM_full_relayout_100k(benchmark::State& state)
{
    ogle_test::fake_owner box(sample_text(), 60);
    for (auto _ : state) box.relayout();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_full_relayout_100k)->Unit(benchmark::kMicrosecond);

gui_test::text_store store_of_sample()
{
    gui_test::text_store store;
    store.text[1] = sample_text();
    store.keep_sets = false;
    return store;
}

// A wrapped edit box 400 points wide holding the sample text, in font type 4.
struct box_100k {
    explicit box_100k(bool commit_every_key)
        : provider(store_of_sample()),
          box(1, &provider, GUI_get_font(4), nullptr, commit_every_key, GUI_EDIT_WRAPPED, 400, 3, "fill_box_text.png")
    {
        box.set_bounds({0, 0, 406, 400});
        box.relayout();
    }
    gui_test::text_store provider;
    gui_edit_text box;
};

// One character typed in the middle of the box, then deleted again.
void type_in_box(benchmark::State& state, bool commit_every_key)
{
    if (!s_window) {
        state.SkipWithError("no window");
        return;
    }
    box_100k b(commit_every_key);
    const auto middle = static_cast<std::int32_t>(b.box.working_text().size() / 2);
    b.box.set_selection(middle, middle);
    for (auto _ : state) {
        b.box.handle_key('x', 'X', GUI_KEY_DOWN);
        b.box.handle_key(8, 8, GUI_KEY_DOWN);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["lines"] = static_cast<double>(b.box.line_starts().size());
}

void BM_type_in_wrapped_box_100k(benchmark::State& state) { type_in_box(state, false); }
BENCHMARK(BM_type_in_wrapped_box_100k)->Unit(benchmark::kMicrosecond);

// The same with the text handed to the provider and read back after every key.
void BM_type_committing_every_key_100k(benchmark::State& state) { type_in_box(state, true); }
BENCHMARK(BM_type_committing_every_key_100k)->Unit(benchmark::kMicrosecond);

// What every key would cost with a layout of the whole text in the font.
void BM_full_relayout_box_100k(benchmark::State& state)
{
    if (!s_window) {
        state.SkipWithError("no window");
        return;
    }
    box_100k b(false);
    for (auto _ : state) b.box.relayout();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_full_relayout_box_100k)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    bench_window_steps steps;
    steps.ready = [] { TEX_manager().init(); };
    steps.done = [] { GUI_reset_fonts(); };
    return bench_main_with_window(argc, argv, "text edit bench", 640, 480, s_window,
                                  "text_edit_bench: no window, the edit box is left out (run it under xvfb-run)",
                                  steps);
}
