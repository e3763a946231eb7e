// The gallery: opens the shell's main window and shows a named scene or widget page; with
// --shot it writes a screenshot and ends. A scene (--scene NAME) is drawn still; so is a page
// named by --scene. A page named by --page runs live through the framework (gallery_live.h).
// Options: --scene NAME, --page NAME, --shot FILE, --frames N (without --shot; default: until
// closed), --stats (with --frames: CPU time of the drawing thread and draw calls per frame, on
// stdout), --size WxH, --log_path FILE; for pages also --type TEXT, --clock STEP (seconds a
// frame, "fixed" for 1/30), --shot-at SECONDS (implies --clock fixed), --click X,Y (window
// pixels; repeatable), --record NAME (the session's input as a recording) and --dump FILE
// (the widget tree at the end). Floating windows of a page: --popout, --close-popout,
// --print-windows, --fade-at SECONDS (the toolkit clock held at that moment); --offscreen draws a still page through the
// off-screen path, composited at alpha 1. Everything else
// (graphics switches such as --no_ubos, --testing, --ui_script=...) passes through.
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_startup.h"
#include "core/ui/wmgr_windows.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/files/FILE_ofstream.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_window.h"
#include "tools/gallery/gallery_live.h"
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_png.h"
#include "tools/gallery/gallery_scenes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

double wall_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

const gallery_scene* g_scene = nullptr;
const gallery_page* g_page = nullptr;
int g_frames_left = -1;
int g_width = 0, g_height = 0;

// "--key value" or "--key=value".
bool take(int argc, char** argv, int& i, const char* key, std::string& out)
{
    const std::size_t n = std::strlen(key);
    if (std::strncmp(argv[i], key, n) != 0) return false;
    if (argv[i][n] == '=') {
        out = argv[i] + n + 1;
        return true;
    }
    if (argv[i][n] == '\0' && i + 1 < argc) {
        out = argv[++i];
        return true;
    }
    return false;
}

// A whole number or decimal in [lo, hi], nothing after it.
bool number_in(const std::string& v, double lo, double hi, double& out)
{
    char* end = nullptr;
    out = std::strtod(v.c_str(), &end);
    return !v.empty() && end && *end == '\0' && out >= lo && out <= hi;
}

// The gallery's own options; add one as a row. set answers false for a value it cannot use.
struct option_row {
    const char* key;
    bool (*set)(gallery_run_options& o, const std::string& value);
};
const option_row k_options[] = {
    {"--scene", [](gallery_run_options& o, const std::string& v) { return !(o.scene = v).empty(); }},
    {"--page", [](gallery_run_options& o, const std::string& v) { return !(o.page = v).empty(); }},
    {"--shot-at", [](gallery_run_options& o, const std::string& v) { return number_in(v, 0, 3600, o.shot_at); }},
    {"--shot", [](gallery_run_options& o, const std::string& v) { return !(o.shot = v).empty(); }},
    {"--frames",
     [](gallery_run_options& o, const std::string& v) {
         double n = 0;
         if (!number_in(v, 1, 1e7, n)) return false;
         o.frames = static_cast<int>(n);
         return true;
     }},
    {"--size",
     [](gallery_run_options& o, const std::string& v) {
         char end = 0;
         return std::sscanf(v.c_str(), "%dx%d%c", &o.width, &o.height, &end) == 2 && o.width > 0 && o.height > 0 &&
                o.width <= 16384 && o.height <= 16384;
     }},
    {"--type", [](gallery_run_options& o, const std::string& v) { return !(o.type = v).empty(); }},
    {"--clock",
     [](gallery_run_options& o, const std::string& v) {
         if (v == "fixed") o.clock_step = 1.0 / 30.0;
         else if (!number_in(v, 1e-4, 10, o.clock_step)) return false;
         return true;
     }},
    {"--click",
     [](gallery_run_options& o, const std::string& v) {
         int x = 0, y = 0;
         char end = 0;
         if (std::sscanf(v.c_str(), "%d,%d%c", &x, &y, &end) != 2 || x < 0 || y < 0 || x > 65535 || y > 65535)
             return false;
         o.clicks.emplace_back(x, y);
         return true;
     }},
    {"--record", [](gallery_run_options& o, const std::string& v) { return !(o.record = v).empty(); }},
    {"--dump", [](gallery_run_options& o, const std::string& v) { return !(o.dump = v).empty(); }},
    {"--fade-at",
     [](gallery_run_options& o, const std::string& v) { return number_in(v, 0, 3600, o.windows.fade_at); }},
};

// The switches without a value.
bool flag(const char* arg, gallery_run_options& o)
{
    const struct {
        const char* key;
        bool* to;
    } flags[] = {{"--stats", &o.stats},
                 {"--popout", &o.windows.popout},
                 {"--close-popout", &o.windows.close_popout},
                 {"--print-windows", &o.windows.print}};
    for (const auto& f : flags)
        if (std::strcmp(arg, f.key) == 0) return *f.to = true;
    if (std::strcmp(arg, "--offscreen") == 0) {
        gallery_set_page_offscreen(true);
        return true;
    }
    return false;
}

// Takes the gallery's options out of argv; what is left (argv[0] first) goes to the framework.
// False, with a line on stderr, for a value an option cannot use.
bool parse_options(int argc, char** argv, gallery_run_options& opt, std::vector<char*>& rest)
{
    rest.assign(1, argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (flag(argv[i], opt)) continue;
        bool taken = false;
        for (const option_row& row : k_options) {
            std::string value;
            if (!take(argc, argv, i, row.key, value)) continue;
            if (!row.set(opt, value)) {
                std::fprintf(stderr, "gallery: %s cannot take \"%s\"\n", row.key, value.c_str());
                return false;
            }
            taken = true;
            break;
        }
        if (!taken) rest.push_back(argv[i]);
    }
    if (opt.shot_at >= 0 && opt.clock_step <= 0) opt.clock_step = 1.0 / 30.0;
    return true;
}

void draw_scene()
{
    if (g_page) gallery_draw_page_still(*g_page, g_width, g_height);
    else g_scene->draw(g_width, g_height);
}

void on_close(talvor_window*, void*) { QORVIS_request_quit(); }

int pre_frame(void*) { return 0; }

int per_frame(void*)
{
    talvor_window* main = wmgr_get_main_window();
    wmgr_make_window_current(main, false);
    g_width = main->m_width;
    g_height = main->m_height;
    draw_scene();
    OGL_batcher().flush_and_reset();
    wmgr_end_frame();
    if (g_frames_left > 0 && --g_frames_left == 0) QORVIS_request_quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    gallery_run_options opt;
    if (!parse_options(argc, argv, opt, rest)) return 2;
    if (!opt.page.empty()) {
        g_page = gallery_find_page(opt.page);
        opt.scene = opt.page;
    } else {
        g_scene = gallery_find_scene(opt.scene);
        if (!g_scene) g_page = gallery_find_page(opt.scene);
    }
    if (!g_scene && !g_page) {
        std::fprintf(stderr, "gallery: no scene \"%s\"; scenes:", opt.scene.c_str());
        for (const gallery_scene& s : gallery_scenes()) std::fprintf(stderr, " %s", s.name);
        std::fprintf(stderr, "; pages:");
        for (const gallery_page& p : gallery_pages()) std::fprintf(stderr, " %s", p.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // Printing the windows is a check: without --shot or --frames the run ends after one frame.
    opt.windows.quit_after_print = opt.windows.print && opt.frames < 0;
    gallery_set_window_options(opt.windows);
    if (!opt.page.empty()) {
        // The framework writes a log; a gallery run keeps it out of the user's desktop.
        std::string log_option;
        if (!std::any_of(rest.begin(), rest.end(),
                         [](const char* a) { return std::strncmp(a, "--log_path", 10) == 0; })) {
            const char* tmp = std::getenv("TMPDIR");
            log_option = std::string("--log_path=") + (tmp && *tmp ? tmp : "/tmp") + "/talvor_gallery_log.txt";
            rest.push_back(log_option.data());
        }
        rest.push_back(nullptr);
        return gallery_run_live(*g_page, opt, static_cast<int>(rest.size()) - 1, rest.data());
    }
    std::string passed;
    for (std::size_t i = 1; i < rest.size(); ++i) passed += std::string(rest[i]) + " ";
    g_command_line.parse_text(passed);
    if (g_command_line.has_option("--log_path")) {
        g_log_file.open(g_command_line.get_option("--log_path"), std::ios_base::out | std::ios_base::trunc);
    }
    wmgr_set_start_window_size(opt.width, opt.height);
    if (!wmgr_init(1)) {
        std::fprintf(stderr, "gallery: no display or no window\n");
        return 1;
    }
    talvor_window* main = wmgr_get_main_window();
    QORVIS_set_window_title(main->m_platform, "Talvor gallery");
    main->set_close_handler(&on_close, nullptr);
    wmgr_make_window_current(main, false);
    g_width = main->m_width;
    g_height = main->m_height;
    gallery_windows_begin(true);

    int status = 0;
    if (!opt.shot.empty()) {
        QORVIS_dispatch_pending_events();
        draw_scene();
        OGL_batcher().flush_and_reset();
        OGL_flush_immediate();
        if (!gallery_write_screenshot(opt.shot, g_width, g_height)) {
            std::fprintf(stderr, "gallery: could not write %s\n", opt.shot.c_str());
            status = 1;
        }
        wmgr_end_frame();
    } else {
        g_frames_left = opt.frames;
        std::unique_ptr<OGL_gl_recorder> recorder;
        if (opt.stats && opt.frames > 0) {
            per_frame(nullptr);  // warm: images, glyphs and targets made once
            ++g_frames_left;
            recorder = std::make_unique<OGL_gl_recorder>();
            recorder->set_keep_calls(false);
        }
        const double cpu0 = gallery_thread_cpu_ms(), wall0 = wall_ms();
        QORVIS_run_loop(&pre_frame, &per_frame);
        if (recorder) {
            const double n = opt.frames;
            std::printf(
                "scene %s at %dx%d, %d frames: %.2f ms CPU (drawing thread), %.2f ms wall, %.1f draw calls, "
                "%.1f GL calls per frame\n",
                opt.scene.c_str(), g_width, g_height, opt.frames, (gallery_thread_cpu_ms() - cpu0) / n,
                (wall_ms() - wall0) / n, recorder->draw_calls() / n, recorder->total() / n);
        }
    }
    gallery_release_page_still();
    // The video layer is left to the end of the process: closing the display unloads the GL
    // driver, whose kept allocations the leak checker would then report without names.
    wmgr_init(0);
    UTL_log_flush();
    return status;
}
