#pragma once
// The main of a benchmark that draws: opens a GL window of the given size with the graphics layer
// up and no wait for the display's refresh, runs the registered benchmarks, and ends the graphics
// layer and the window. Without a display the window stays null and the drawing benchmarks skip.
#include "core/OGL/OGL_startup.h"
#include "platform/QORVIS_window.h"

#include <benchmark/benchmark.h>

#include <cstdio>

struct bench_window_steps {
    void (*ready)() = nullptr;  // after the graphics layer is up
    void (*done)() = nullptr;   // before it ends
};

inline int bench_main_with_window(int argc, char** argv, const char* name, int width, int height,
                                  QORVIS_window*& window, const char* no_window_note, bench_window_steps steps = {})
{
    window = nullptr;
    if (QORVIS_init(0)) {
        window = QORVIS_create_gl_window(0, 0, width, height, 0, 0, 0, 0, QORVIS_STYLE_POPUP, nullptr, name);
        if (window) {
            QORVIS_make_current(window);
            QORVIS_set_swap_interval(window, 0);
            if (!OGL_startup(window)) {
                window = nullptr;
            } else {
                OGL_set_ui_window_size(width, height);
                if (steps.ready) steps.ready();
            }
        }
    }
    if (!window) std::fprintf(stderr, "%s\n", no_window_note);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (window) {
        if (steps.done) steps.done();
        OGL_shutdown();
        QORVIS_destroy_window(window);
    }
    return 0;
}
