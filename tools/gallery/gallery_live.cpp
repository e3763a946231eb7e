// The live page host. The page runs on the framework like the program: the framework's steps
// and frame, the test shell's step and participant, and the gallery's own, in frame order:
//
//   100 clock      a deterministic run advances the clock by its fixed step
//   190 input      --click, then --type: one press, release or character a frame through the
//                  window's slots, as the platform delivers them
//   500 draw       clears the main window, runs the toolkit's frame on it and puts the desktop
//                  of the page's floating windows over it
//   550 shot       --shot when due; --stats starts counting after the first frame
//   800 frames     --frames and --stats end the run
#include "tools/gallery/gallery_live.h"

#include "core/CLI/CLI_framework.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/testing/interaction_recorder.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_string.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/MACIBM_startup.h"
#include "core/ui/MACIBM_widget_frame.h"
#include "core/ui/talvor_window.h"
#include "core/ui/wmgr_keys.h"
#include "core/ui/wmgr_windows.h"
#include "core/ui/xtim_class.h"
#include "platform/QORVIS_keyboard.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_window.h"
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_png.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>

namespace {

void no_sleep(std::uint64_t) {}

// One frame's worth of input.
struct input_action {
    enum kind_t { press, release, key } kind;
    int x = 0, y = 0;
    std::string unit;  // key: what one key types
};

std::vector<input_action> input_actions(const gallery_run_options& o)
{
    std::vector<input_action> out;
    for (const auto& [x, y] : o.clicks) {
        out.push_back({input_action::press, x, y, {}});
        out.push_back({input_action::release, x, y, {}});
    }
    for (std::string& unit : gallery_type_units(o.type)) out.push_back({input_action::key, 0, 0, std::move(unit)});
    return out;
}

struct live_run : MACIBM_framework {
    live_run(const gallery_page& p, const gallery_run_options& o, int argc, char** argv)
        : MACIBM_framework(argc, argv), page(p), options(o), actions(input_actions(o))
    {
    }

    const gallery_page& page;
    const gallery_run_options& options;
    std::vector<input_action> actions;
    std::size_t done = 0;  // actions played
    std::unique_ptr<gui_widget_controller> controller;
    std::uint64_t clock_usec = 0;
    int frame = 0;  // frames begun
    std::unique_ptr<OGL_gl_recorder> recorder;
    double cpu0 = 0, wall0 = 0;
    bool shot_taken = false;
};

live_run& run_of(void* context) { return *static_cast<live_run*>(context); }

bool deterministic(const live_run& r) { return r.options.clock_step > 0; }

// ---- Start-up step ------------------------------------------------------------------------------

bool init_page(void* context)
{
    live_run& r = run_of(context);
    talvor_window* main = wmgr_get_main_window();
    if (!main) {
        std::fprintf(stderr, "gallery: no display or no window\n");
        return false;
    }
    // As the still path does: the driver stays loaded until the process ends.
    QORVIS_hold_video_to_exit();
    QORVIS_set_window_title(main->m_platform, std::string("Talvor gallery - ") + r.page.name);
    if (deterministic(r)) {
        // The clock reads our counter from now on, so every run sees the same times.
        xtim_class& clock = xtim_class::get();
        clock.set_usec_source([&r] { return r.clock_usec; });
        clock.reset(&wmgr_get_mouse_state());
    }
    // The page's floating windows live in the shell's window host; the clock stays the shell's,
    // unless --fade-at holds the toolkit's clock at a moment of the page.
    gallery_windows_begin(r.options.windows.fade_at >= 0);
    int b[4] = {};  // left, bottom, right, top
    wmgr_get_main_window_bounds(main, b);
    r.controller = std::make_unique<gui_widget_controller>(std::string("gallery ") + r.page.name);
    auto* root = new gui_widget(nullptr, 0);
    root->set_bounds({b[0], b[1], b[2], b[3]});
    r.page.build(root, b[2] - b[0], b[3] - b[1]);
    r.controller->set_root_widget(root);
    GUI_set_root_controller(r.controller.get(), 0);
    if (!r.options.record.empty()) {
        // Without the test shell nothing has pointed the windows and the clock at the recorder.
        interaction_install_recorder();
        if (!interaction_recorder::instance().start_recording(r.options.record, 1)) {
            std::fprintf(stderr, "gallery: cannot record to \"%s\" (a name inside the output folder)\n",
                         r.options.record.c_str());
            return false;
        }
    }
    return true;
}

void shutdown_page(void* context)
{
    live_run& r = run_of(context);
    interaction_recorder& recorder = interaction_recorder::instance();
    if (recorder.is_recording() && !recorder.write_recording()) r.m_exit_status = 1;
    if (!r.options.dump.empty() && r.controller) {
        std::ofstream out(r.options.dump, std::ios::trunc);
        out << gallery_dump_tree(r.controller->root_widget());
        if (!out.flush()) {
            std::fprintf(stderr, "gallery: could not write %s\n", r.options.dump.c_str());
            r.m_exit_status = 1;
        }
    }
    gallery_windows_end();
    if (GUI_get_root_controller() == r.controller.get()) GUI_set_root_controller(nullptr, 0);
    r.controller.reset();
    GUI_idle();  // what the tree queued for deletion goes while the context is still there
    if (deterministic(r)) xtim_class::get().set_usec_source(nullptr);
}

// ---- Frame participants -------------------------------------------------------------------------

void frame_clock(void* context)
{
    live_run& r = run_of(context);
    ++r.frame;
    // From the frame number, so that steps like 1/30 add up without drift: frame 60 is 2.0 s.
    if (deterministic(r)) r.clock_usec = static_cast<std::uint64_t>(std::llround(r.frame * r.options.clock_step * 1e6));
}

// One character through the main window's key slots, as the platform delivers a key press.
void type_unit(QORVIS_window_callbacks& cb, const std::string& unit)
{
    const unsigned char c = static_cast<unsigned char>(unit[0]);
    int key_code = 0, shift = 0;
    if (unit.size() == 1 && c < 128 && MACIBM_char_to_key_code(c, key_code, shift)) {
        const int modifiers = shift ? QORVIS_KEY_SHIFT : 0;
        if (cb.key_down) cb.key_down(cb.context, c, key_code, modifiers | QORVIS_KEY_PRESSED);
        if (cb.key_up) cb.key_up(cb.context, c, key_code, modifiers | QORVIS_KEY_RELEASED);
        return;
    }
    // What no key of the keyboard types arrives as text input does.
    QORVIS_deliver_text(unit.c_str(), &cb);
}

void frame_input(void* context)
{
    live_run& r = run_of(context);
    talvor_window* main = wmgr_get_main_window();
    if (r.frame < 2 || r.done >= r.actions.size() || !main) return;
    const input_action& a = r.actions[r.done++];
    QORVIS_window_callbacks& cb = main->m_callbacks;
    const auto x = static_cast<std::uint16_t>(a.x), y = static_cast<std::uint16_t>(a.y);
    switch (a.kind) {
    case input_action::press:
        if (cb.mouse_move) cb.mouse_move(cb.context, x, y);
        if (cb.mouse_down) cb.mouse_down(cb.context, x, y, 0);
        break;
    case input_action::release:
        if (cb.mouse_up) cb.mouse_up(cb.context, x, y, 0);
        break;
    case input_action::key: type_unit(cb, a.unit); break;
    }
}

void frame_draw(void* context)
{
    live_run& r = run_of(context);
    talvor_window* main = wmgr_get_main_window();
    // As in the program: a modal screen (a start-up loading frame) has drawn the window already.
    if (!main || MACIBM_in_modal_frame()) return;
    wmgr_make_window_current(main, false);
    OGL_clear_to_color(0.1f, 0.12f, 0.16f);
    if (GUI_get_root_controller() == r.controller.get()) {
        MACIBM_draw_widget_frame(main);
        // A page that opened floating windows gets the desktop over it, which becomes the root.
        gallery_draw_windows();
        return;
    }
    // The desktop is the root and takes the input; the page lies under it as it was laid out.
    int b[4] = {};
    wmgr_get_main_window_bounds(main, b);
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    GUI_draw_tree(r.controller->root_widget(), {b[0], b[1], b[2], b[3]});
    gallery_draw_windows();
    GUI_idle();
}

bool shot_due(const live_run& r)
{
    if (r.options.shot.empty() || r.shot_taken || r.done < r.actions.size()) return false;
    if (r.options.shot_at >= 0) return xtim_class::get().elapsed() + 1e-6 >= r.options.shot_at;
    // A frozen clock (--fade-at) shows its moment at once; a live one waits for the subject.
    if (r.options.windows.fade_at >= 0) return true;
    return xtim_class::get().elapsed() + 1e-6 >= r.page.settle_seconds;
}

void frame_shot(void* context)
{
    live_run& r = run_of(context);
    if (r.options.stats && r.frame == 1) {
        // Images, glyphs and targets are made by the first frame; count from the second on.
        r.recorder = std::make_unique<OGL_gl_recorder>();
        r.recorder->set_keep_calls(false);
        r.cpu0 = gallery_thread_cpu_ms();
        r.wall0 = static_cast<double>(UTL_usec_now()) / 1e3;
    }
    if (!shot_due(r)) return;
    talvor_window* main = wmgr_get_main_window();
    OGL_flush_immediate();
    if (!main || !gallery_write_screenshot(r.options.shot, main->m_width, main->m_height)) {
        std::fprintf(stderr, "gallery: could not write %s\n", r.options.shot.c_str());
        r.m_exit_status = 1;
    } else if (deterministic(r)) {
        std::printf("gallery: %s at %.3f s of the clock (frame %d)\n", r.options.shot.c_str(),
                    xtim_class::get().elapsed(), r.frame);
    }
    r.shot_taken = true;
    QORVIS_request_quit();
}

void frame_count(void* context)
{
    live_run& r = run_of(context);
    if (!r.options.shot.empty() || r.options.frames <= 0) return;
    // With statistics the first frame only warms up.
    const int last = r.options.frames + (r.recorder ? 1 : 0);
    if (r.frame < last) return;
    if (r.recorder) {
        talvor_window* main = wmgr_get_main_window();
        const double n = r.options.frames;
        std::printf(
            "page %s at %dx%d, %d frames: %.2f ms CPU (drawing thread), %.2f ms wall, %.1f draw calls, "
            "%.1f GL calls per frame\n",
            r.page.name, main ? main->m_width : 0, main ? main->m_height : 0, r.options.frames,
            (gallery_thread_cpu_ms() - r.cpu0) / n, (static_cast<double>(UTL_usec_now()) / 1e3 - r.wall0) / n,
            static_cast<double>(r.recorder->draw_calls()) / n, static_cast<double>(r.recorder->total()) / n);
        r.recorder.reset();
    }
    QORVIS_request_quit();
}

}  // namespace

namespace {

void dump(const gui_widget* w, int depth, std::string& out)
{
    const gui_rect r = w->get_bounds();
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
    out += UTL_string_printf("[%d %d %d %d]", r.left, r.bottom, r.right, r.top);
    // Other widgets describe themselves by address, which differs from run to run.
    const auto* b = dynamic_cast<const gui_basic_button*>(w);
    if (b || dynamic_cast<const gui_text*>(w)) out += " \"" + w->describe() + "\"";
    if (b) out += b->is_checked() ? " on" : " off";
    if (GUI_focus_holder() == w) out += " focus";
    out += '\n';
    for (const gui_widget* c : w->children()) dump(c, depth + 1, out);
}

}  // namespace

std::string gallery_dump_tree(const gui_widget* root)
{
    std::string out;
    if (root) dump(root, 0, out);
    return out;
}

std::vector<std::string> gallery_type_units(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "\\t") == 0) {
            out.emplace_back("\t");
            i += 2;
            continue;
        }
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

int gallery_run_live(const gallery_page& page, const gallery_run_options& options, int argc, char** argv)
{
    live_run run(page, options, argc, argv);
    // Statistics and a deterministic clock want every frame at once, not held to 30 a second.
    if (options.stats || options.clock_step > 0) run.m_limiter = MACIBM_frame_limiter(&UTL_usec_now, &no_sleep);
    CLI_add_to_framework(run);
    // A page is drawn for whoever looks at it later: no loading frames or first-start question.
    run.m_startup_screens = false;
    run.m_upper_steps.push_back({"gallery page", &init_page, &shutdown_page, &run});
    run.m_frame.add({"gallery clock", UTL_FRAME_CLOCK, &frame_clock, &run});
    run.m_frame.add({"gallery input", UTL_FRAME_TEST_SHELL - 10, &frame_input, &run});
    run.m_frame.add({"gallery draw", UTL_FRAME_DRAW, &frame_draw, &run});
    run.m_frame.add({"gallery shot", UTL_FRAME_DRAW + 50, &frame_shot, &run});
    run.m_frame.add({"gallery frames", UTL_FRAME_APPLICATION, &frame_count, &run});
    wmgr_set_start_window_size(options.width, options.height);
    if (MACIBM_init(run) && run.m_has_window)
        QORVIS_run_loop(&MACIBM_pre_frame, &MACIBM_per_frame, static_cast<MACIBM_framework*>(&run));
    else if (!run.m_has_window) run.m_exit_status = 1;
    if (QORVIS_stopped_by_signal()) run.m_exit_status = 1;
    MACIBM_shutdown(run);
    return run.m_exit_status;
}

double gallery_thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
