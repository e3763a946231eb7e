// The window layer's library, loaded on first use.
#define QORVIS_SDL_LOADER
#include "platform/QORVIS_sdl.h"
#include "platform/QORVIS_window.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// The library's run-time name, as the package installs it.
constexpr const char* k_library = "libSDL2-2.0.so.0";

// The loaded library and the hints set before it was. Constant-initialised, so a hint set while
// other files' statics are made is kept.
struct sdl_library {
    QORVIS_sdl_table table;
    std::once_flag loaded_once;
    std::mutex hints_lock;  // guards pending_hints, and `loaded` against a hint that would be lost
    std::vector<std::pair<std::string, std::string>> pending_hints;
    std::atomic<bool> loaded{false};
};
constinit sdl_library s_library;

[[noreturn]] void cannot_load(const std::string& what)
{
    std::fprintf(stderr, "The window layer cannot start: %s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void load()
{
    void* library = dlopen(k_library, RTLD_NOW | RTLD_LOCAL);
    if (!library) cannot_load(dlerror());
    QORVIS_sdl_table& table = s_library.table;
#define QORVIS_SDL_LOOKUP(name)                                              \
    table.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    if (!table.name) cannot_load(std::string(k_library) + " has no " #name);
    QORVIS_SDL_FUNCTIONS(QORVIS_SDL_LOOKUP)
#undef QORVIS_SDL_LOOKUP
    // The library stays loaded to the end of the process, as if it had been linked.
    std::lock_guard<std::mutex> lock(s_library.hints_lock);
    for (const auto& [name, value] : s_library.pending_hints) table.SDL_SetHint(name.c_str(), value.c_str());
    s_library.pending_hints.clear();
    s_library.loaded = true;
}

}  // namespace

bool QORVIS_video_device_may_exist()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // The library's own choice of driver by name, an X display, a Wayland display by name.
    if (set("SDL_VIDEODRIVER") || set("SDL_VIDEO_DRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
    // A Wayland compositor at its default socket.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        if (stat((std::string(runtime) + "/wayland-0").c_str(), &st) == 0) return true;
    }
    // A graphics card the library could draw on directly, without a display server.
    if (DIR* dri = opendir("/dev/dri")) {
        bool card = false;
        while (const dirent* e = readdir(dri))
            if (std::strncmp(e->d_name, "card", 4) == 0) card = true;
        closedir(dri);
        if (card) return true;
    }
    return false;
}

const QORVIS_sdl_table& QORVIS_sdl()
{
    std::call_once(s_library.loaded_once, &load);
    return s_library.table;
}

bool QORVIS_sdl_loaded() { return s_library.loaded; }

void QORVIS_sdl_hint(const char* name, const char* value)
{
    {
        std::lock_guard<std::mutex> lock(s_library.hints_lock);
        if (!s_library.loaded) {
            s_library.pending_hints.emplace_back(name, value);
            return;
        }
    }
    QORVIS_sdl().SDL_SetHint(name, value);
}
