// The label banner.
#include "core/CLI/CLI_banner.h"

#include "core/CLI/CLI_hooks.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_widget.h"

namespace {

// The banner's text. Drawn in the large banner text style once the toolkit draws labels.
class cli_banner_text : public gui_widget {
public:
    explicit cli_banner_text(std::string text) : gui_widget(nullptr, 0), m_text(std::move(text)) {}
    std::string get_text() const override { return m_text; }
    // About the banner style's line until the toolkit measures text.
    void measure_width(std::int32_t& out) override { out = static_cast<std::int32_t>(m_text.size()) * 32; }
    void measure_height(std::int32_t, std::int32_t& out) override { out = 64; }

private:
    std::string m_text;
};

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
    gui_layout_builder b(this, &GUI_installer_style_table(), 1.0f);
    b.begin_packer("Outer packer");
    b.pack_fill();
    b.begin_row(2, 2, "");
    b.add_widget(new cli_banner_text(text));
    b.end_container();
    b.end_container();
    b.install_root();
}

void CLI_install_banner() { CLI_set_banner_hooks(&k_banner); }
