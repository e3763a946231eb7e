// The label banner.
#include "core/CLI/CLI_banner.h"

#include "core/CLI/CLI_hooks.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_style_kit.h"

namespace {

// Shows the label banner as a floating window through the hooks of CLI_windows, which callers hold
// as an opaque pointer. The layout is built before the window is opened. A null result means that
// there is no window manager or that it refused the window, in which case the controller is
// deleted here.
void* open_banner(const std::string& text)
{
    const CLI_window_hooks& windows = CLI_windows();
    if (!windows.open_window) return nullptr;
    auto* banner = new sim_banner_window_controller;
    banner->build_layout(text);
    if (!windows.open_window(banner, 0, 0, 1280, 768)) {
        delete banner;
        return nullptr;
    }
    return banner;
}

bool banner_open(void* banner) { return CLI_windows().has_window(static_cast<gui_widget_controller*>(banner)); }

void close_banner(void* banner) { CLI_windows().close_window(static_cast<gui_widget_controller*>(banner)); }

const CLI_banner_hooks k_banner = {&open_banner, &banner_open, &close_banner};

}  // namespace

void sim_banner_window_controller::build_layout(const std::string& text)
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_packer("Outer packer");
    b.pack_fill();
    b.begin_row(2, 2, "");
    b.add_label(text, 50);
    b.set_label_alignment(1);
    b.set_label_wrap(false);
    // Closes the row, then the packer; the root is installed once both are complete.
    b.end_container();
    b.end_container();
    b.install_root();
}

void CLI_install_banner() { CLI_set_banner_hooks(&k_banner); }
