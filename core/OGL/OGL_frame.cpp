#include "core/OGL/OGL_frame.h"

#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_frame_skip.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_immediate.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/OGL/UTL_timeline.h"
#include "platform/QORVIS_window.h"

#include <chrono>
#include <cmath>

namespace {

QORVIS_window* registered_window();

// The window the frame ends in, where that comes from, and how long its last swap took.
struct frame_state {
    QORVIS_window* window = nullptr;  // the one the platform layer registered
    OGL_window_source_fn source = &registered_window;
    double last_swap_seconds = 0.0;
};

constinit frame_state s_frame;

QORVIS_window* registered_window() { return s_frame.window; }

}  // namespace

OGL_window_source_fn OGL_set_window_source(OGL_window_source_fn source)
{
    OGL_window_source_fn previous = s_frame.source;
    s_frame.source = source ? source : &registered_window;
    return previous;
}

void OGL_set_current_platform_window(QORVIS_window* window) { s_frame.window = window; }
QORVIS_window* OGL_current_platform_window() { return s_frame.source(); }
double OGL_last_swap_seconds() { return s_frame.last_swap_seconds; }

void OGL_end_frame()
{
    if (OGL_primitive_open()) OGL_flush_immediate();
    else OGL_immediate.end_frame();
    OGL_set_current_color(1.0f, 1.0f, 1.0f, 1.0f);
    UTL_timeline_event* start = UTL_timeline_record(2, 4, "swap", nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    // A frame that left its drawing out keeps the picture on screen: no swap.
    QORVIS_window* window = OGL_frame_skip_end_frame() ? s_frame.source() : nullptr;
    if (window) {
        QORVIS_window_swap_buffers(window);
        OGL_gl_recorder_note_swap();
    }
    s_frame.last_swap_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (start) {
        UTL_timeline_event* end = UTL_timeline_record(3, start->category, start->name, start->object);
        start->object = end;
    }
    UTL_timeline_frame();
    if (OGL_context* c = OGL_current_context()) c->recycle_allocators();
    UTL_hitch_checkpoint(UTL_hitch_history(), "", true);
}

void OGL_set_window_viewport() { OGL_Viewport(0, 0, OGL_ui_frame.window_width, OGL_ui_frame.window_height); }

void OGL_setup_ui_projection()
{
    OGL_set_window_viewport();
    OGL_ui_view.set_ortho(OGL_ui_frame.view_left, OGL_ui_frame.view_right, OGL_ui_frame.view_bottom,
                          OGL_ui_frame.view_top, -1.0f, 1.0f);
    OGL_load_projection(OGL_ui_view.projection);
    OGL_ui_view.reset_modelview();
    OGL_load_modelview(OGL_ui_view.modelview);
}

void OGL_clear_to_color(float r, float g, float b)
{
    OGL_flush_immediate();
    float c[3] = {r, g, b};
    if (OGL_target_is_srgb())
        for (float& x : c) x = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
    g_gl.glClearColor(c[0], c[1], c[2], 1.0f);
    g_gl.glClear(GL_COLOR_BUFFER_BIT);
}
