// A manual look at the window layer: opens a window, clears it, prints every callback it
// receives and ends on close. Options: --seconds N, --list-modes, --pick-folder START.
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_monitors.h"
#include "platform/QORVIS_shell.h"
#include "platform/QORVIS_window.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QORVIS_window* g_window = nullptr;
// The latest possible time stands for no limit until --seconds sets one.
std::chrono::steady_clock::time_point g_end = std::chrono::steady_clock::time_point::max();

// The lambdas capture nothing, so they convert to the plain function pointers the table holds.
QORVIS_window_callbacks printing_table()
{
    QORVIS_window_callbacks t{};
    t.mouse_down = [](void*, std::uint16_t x, std::uint16_t y, int r) {
        std::printf("mouse down %u %u %d\n", x, y, r);
    };
    t.mouse_up = [](void*, std::uint16_t x, std::uint16_t y, int r) { std::printf("mouse up %u %u %d\n", x, y, r); };
    t.mouse_move = [](void*, std::uint16_t x, std::uint16_t y) { std::printf("mouse move %u %u\n", x, y); };
    t.wheel = [](void*, int x, int y, int axis, int clicks) { std::printf("wheel %d %d %d %d\n", x, y, axis, clicks); };
    t.paint = [](void*) { std::printf("paint\n"); };
    t.reshape = [](void*, int x, int y, int w, int h) { std::printf("reshape %d %d %d %d\n", x, y, w, h); };
    t.unused_7 = [](void*) {};
    t.deactivate = [](void*) { std::printf("deactivate\n"); };
    t.key_down = [](void*, int c, int k, int f) { std::printf("key down char %d key %d flags %d\n", c, k, f); };
    t.key_up = [](void*, int c, int k, int f) { std::printf("key up char %d key %d flags %d\n", c, k, f); };
    // Only asks the loop to end; main destroys the window after the loop has returned.
    t.close = [](void*) {
        std::printf("close\n");
        QORVIS_request_quit();
    };
    t.unused_12 = [](void*) {};
    return t;
}

int pre_frame(void*) { return 1; }

int per_frame(void*)
{
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The fraction of the current second moves green from 0.4 up to 0.6 and then drops back, so a
    // running loop is visible. At 12.5 seconds the fraction is 0.5 and green is 0.5.
    glClearColor(0.2f, 0.4f + 0.2f * static_cast<float>(t - static_cast<long>(t)), 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    QORVIS_window_swap_buffers(g_window);
    // Flushed every frame, so the callback lines appear at once even when output goes to a pipe.
    std::fflush(stdout);
    // Tested after drawing, so even --seconds 0 shows one frame.
    if (std::chrono::steady_clock::now() >= g_end) QORVIS_request_quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!QORVIS_init(2)) return 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            // Counted from here, before the window exists. The bounds test above guarantees a
            // value, and the increment steps past it; text that is not a number reads as 0.
            g_end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--list-modes")) {
            // Both listing options return from inside the argument loop, so no window opens and
            // later arguments are not read.
            for (int m = 0; m < QORVIS_count_monitors(); ++m)
                QORVIS_enum_display_modes(
                    m, [](int w, int h, int b, int r, void*) { std::printf("%dx%d %d %d\n", w, h, b, r); }, nullptr);
            return 0;
        } else if (!std::strcmp(argv[i], "--pick-folder") && i + 1 < argc) {
            auto folder = QORVIS_pick_folder("Choose a folder", "", "", argv[++i]);
            std::printf("%s\n", folder ? folder->c_str() : "(cancelled)");
            return 0;
        }
    }
    g_window = QORVIS_create_gl_window(100, 100, 640, 480, 320, 240, 0, 0, 1, nullptr, "Talvor platform demo");
    if (!g_window) return 1;
    // Passed by address below; as a local of main it outlives both the loop and the window.
    QORVIS_window_callbacks table = printing_table();
    QORVIS_window_set_callbacks(g_window, &table);
    QORVIS_set_swap_interval(g_window, 1);
    // glGetString needs a current GL context, so this comes after the window is created.
    std::printf("%s, multisampling level %d\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                QORVIS_get_fsaa_level());
    QORVIS_run_loop(pre_frame, per_frame);
    QORVIS_destroy_window(g_window);
    QORVIS_unregister_classes();
    return 0;
}
