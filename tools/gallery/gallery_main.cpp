// The gallery: opens one window, draws a named scene and, with --shot, writes a screenshot and
// ends. Options: --scene NAME, --shot FILE, --frames N (without --shot; default: until closed),
// --size WxH, --log_path FILE; graphics switches such as --no_ubos pass through.
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_startup.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/files/FILE_ofstream.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_window.h"
#include "tools/gallery/gallery_png.h"
#include "tools/gallery/gallery_scenes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct gallery_options {
    std::string scene = "rects";
    std::string shot;
    int frames = -1;
    int width = 960, height = 640;
};

const gallery_scene* g_scene = nullptr;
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

void on_close(void*) { QORVIS_request_quit(); }
void on_nothing(void*) {}
void on_reshape(void*, int, int, int width, int height)
{
    g_width = width;
    g_height = height;
    OGL_set_ui_window_size(width, height);
}

int pre_frame(void*) { return 0; }

int per_frame(void*)
{
    g_scene->draw(g_width, g_height);
    OGL_end_frame();
    if (g_frames_left > 0 && --g_frames_left == 0) QORVIS_request_quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    gallery_options opt;
    std::string rest;
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (take(argc, argv, i, "--scene", value)) opt.scene = value;
        else if (take(argc, argv, i, "--shot", value)) opt.shot = value;
        else if (take(argc, argv, i, "--frames", value)) opt.frames = std::atoi(value.c_str());
        else if (take(argc, argv, i, "--size", value)) std::sscanf(value.c_str(), "%dx%d", &opt.width, &opt.height);
        else rest += std::string(argv[i]) + " ";
    }
    g_command_line.parse_text(rest);
    if (g_command_line.has_option("--log_path")) {
        g_log_file.open(g_command_line.get_option("--log_path"), std::ios_base::out | std::ios_base::trunc);
    }
    g_scene = gallery_find_scene(opt.scene);
    if (!g_scene) {
        std::fprintf(stderr, "gallery: no scene \"%s\"; scenes:", opt.scene.c_str());
        for (const gallery_scene& s : gallery_scenes()) std::fprintf(stderr, " %s", s.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (!QORVIS_init(0)) {
        std::fprintf(stderr, "gallery: no display\n");
        return 1;
    }
    QORVIS_window* window = QORVIS_create_gl_window(40, 40, opt.width, opt.height, 0, 0, 0, 0, QORVIS_STYLE_CAPTION,
                                                    nullptr, "Talvor gallery");
    if (!window) {
        std::fprintf(stderr, "gallery: the window could not be created\n");
        QORVIS_unregister_classes();
        return 1;
    }
    QORVIS_window_callbacks callbacks{};
    callbacks.context = window;
    callbacks.unused_7 = &on_nothing;
    callbacks.unused_12 = &on_nothing;
    callbacks.close = &on_close;
    callbacks.reshape = &on_reshape;
    QORVIS_window_set_callbacks(window, &callbacks);
    QORVIS_make_current(window);
    if (!OGL_startup(window)) {
        std::fprintf(stderr, "gallery: OpenGL is incomplete\n");
        return 1;
    }
    g_width = opt.width;
    g_height = opt.height;
    OGL_set_ui_window_size(g_width, g_height);

    int status = 0;
    if (!opt.shot.empty()) {
        QORVIS_dispatch_pending_events();
        g_scene->draw(g_width, g_height);
        OGL_flush_immediate();
        if (!gallery_write_screenshot(opt.shot, g_width, g_height)) {
            std::fprintf(stderr, "gallery: could not write %s\n", opt.shot.c_str());
            status = 1;
        }
        OGL_end_frame();
    } else {
        QORVIS_set_swap_interval(window, 1);
        g_frames_left = opt.frames;
        QORVIS_run_loop(&pre_frame, &per_frame);
    }
    OGL_shutdown();
    // The video layer is left to the end of the process: closing the display unloads the GL
    // driver, whose kept allocations the leak checker would then report without names.
    QORVIS_destroy_window(window);
    UTL_log_flush();
    return status;
}
