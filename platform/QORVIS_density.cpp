#include "platform/QORVIS_density.h"

#include "platform/QORVIS_sdl.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

constexpr float k_usual_dpi = 96.0f;

// A positive finite number that is the whole text (blanks around it aside), else 0.
float positive_number(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const float value = std::strtof(begin, &end);
    if (end == begin) return 0;
    while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
    return *end == '\0' && std::isfinite(value) && value > 0 ? value : 0;
}

// The value of "Xft.dpi" in a resource database's text ("Xft.dpi:\t192" lines); 0 without one.
float xft_dpi(const std::string& resources)
{
    std::istringstream in(resources);
    float found = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        if (key != "Xft.dpi") continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        // As the resource manager does, the last line for a key wins.
        found = positive_number(value);
    }
    return found;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The resource database of the display the window layer shows on, read through the X library the
// window layer brought (nothing is read while it is not loaded: no window, or no X).
std::string x_resource_text()
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return {};
    std::string text;
    auto open = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(x11, "XOpenDisplay"));
    auto resources = reinterpret_cast<decltype(&XResourceManagerString)>(dlsym(x11, "XResourceManagerString"));
    auto close = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(x11, "XCloseDisplay"));
    if (open && resources && close) {
        if (Display* display = open(nullptr)) {
            if (const char* db = resources(display)) text = db;
            close(display);
        }
    }
    dlclose(x11);
    return text;
}

}  // namespace

float QORVIS_desktop_dpi(const QORVIS_density_sources& s)
{
    if (const float dpi = xft_dpi(s.x_resources); dpi > 0) return dpi;
    if (const float scale = positive_number(s.gdk_scale); scale > 0) return k_usual_dpi * scale;
    if (const float scale = positive_number(s.qt_scale_factor); scale > 0) return k_usual_dpi * scale;
    if (std::isfinite(s.screen_dpi) && s.screen_dpi > 0) return s.screen_dpi;
    return k_usual_dpi;
}

QORVIS_density_sources QORVIS_read_density_sources()
{
    QORVIS_density_sources s;
    s.gdk_scale = environment("GDK_SCALE");
    s.qt_scale_factor = environment("QT_SCALE_FACTOR");
    if (!QORVIS_sdl_loaded()) return s;
    s.x_resources = x_resource_text();
    float hdpi = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &hdpi, nullptr) == 0 && hdpi > 0) s.screen_dpi = hdpi;
    return s;
}
