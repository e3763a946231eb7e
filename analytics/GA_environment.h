#pragma once
// What the hits tell about the window, the screen and the machine. The defaults read the window
// layer's monitor 0, the shell's machine description, the GL capabilities' renderer, the
// translation layer's language and the core's platform text; the main window's bounds come from
// the window manager, which is not below this layer, so the program installs a provider that
// adds them.
#include <string>

class analytics_environment {
public:
    virtual ~analytics_environment() = default;

    // The main window's layout bounds (left, bottom, right, top); false when there is no window
    // (the viewport is then sent as "0x0").
    virtual bool get_main_window_bounds(int& left, int& bottom, int& right, int& top) const { return false; }
    // The user-interface scale that the layout size is multiplied by.
    virtual float get_ui_scale() const { return 1.0f; }
    // The current display mode of monitor 0; false when it cannot be read ("0x0" is sent).
    virtual bool get_screen_resolution(int& width, int& height) const;
    // The current language's index (0 English); the default asks the translation layer.
    virtual int get_language() const;

    // The machine description: processor class text, memory class in GiB, the GL renderer and
    // the platform text ("LIN%d.%d_%d_%dbit"; the default is the core's runtime record).
    virtual std::string get_cpu_class() const;
    virtual int get_ram_class() const;
    virtual std::string get_gpu_class() const;
    virtual std::string get_platform() const;
};

// Installs the provider (not owned; it must outlive every hit); null restores the defaults.
// Main thread only.
void GA_set_environment(const analytics_environment* environment);
const analytics_environment& GA_get_environment();
