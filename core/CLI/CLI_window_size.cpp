#include "core/CLI/CLI_window_size.h"

#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_expect.h"
#include "core/CLI/CLI_hooks.h"
#include "core/types/UTL_string.h"
#include "core/ui/talvor_window.h"
#include "core/ui/wmgr_monitors.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_window.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frames drawn at the new size before the command is done: the frame that lays the page out
// again, and one drawn from that layout.
constexpr int k_resize_frames_at_size = 2;
constexpr double k_resize_default_bound = 20.0;

// A wait of the shell's own kind: its bound and its failure's report are the waits'. The request
// goes out in the first frame, and the failure names the size the window has when the bound passes.
class cli_window_size : public cli_await_predicate {
public:
    cli_window_size(CLI_output_pipe* pipe, const std::vector<std::string>& words) : cli_await_predicate(pipe, words)
    {
        m_width = words.size() > 2 ? std::atoi(words[2].c_str()) : 0;
        m_height = words.size() > 3 ? std::atoi(words[3].c_str()) : 0;
        m_timeout = words.size() > 4 ? CLI_seconds(words[4]) : k_resize_default_bound;
        m_description = size_text("a main window of ", m_width, m_height);
        m_predicate = [this] {
            const talvor_window* w = wmgr_get_main_window();
            m_failure_text = w ? size_text("one of ", w->m_width, w->m_height) : "no main window";
            return w && w->m_width == m_width && w->m_height == m_height && m_frames_seen++ >= k_resize_frames_at_size;
        };
    }

    void step() override
    {
        if (m_asked) return;
        m_asked = true;
        talvor_window* w = wmgr_get_main_window();
        if (!w || !w->m_platform || m_width <= 0 || m_height <= 0) return;
        // Centred on its monitor, as a start at that size places it: a window grown from the old
        // corner would reach past the screen's edge.
        int m[4] = {0, 0, 0, 0};
        if (!wmgr_get_monitor_rect(w->m_monitor, m)) wmgr_get_monitor_rect(0, m);
        const int left = m[0] + (m[2] - m_width) / 2, top = m[1] + (m[3] - m_height) / 2;
        QORVIS_set_window_rect(w->m_platform, {left, top, left + m_width, top + m_height});
    }

private:
    static std::string size_text(const char* before, int width, int height)
    {
        return UTL_string_printf("%s%d x %d", before, width, height);
    }

    int m_width = 0, m_height = 0;
    bool m_asked = false;
    int m_frames_seen = 0;
};

}  // namespace

void CLI_install_window_size_command()
{
    CLI_register_command("window size <int> <int>", std::make_unique<CLI_simple_factory<cli_window_size>>(),
                         "Resizes the main window as its user would and waits until it has drawn at that size");
    CLI_register_command("window size <int> <int> <float>", std::make_unique<CLI_simple_factory<cli_window_size>>(),
                         "Resizes the main window and waits up to the given seconds until it has drawn at that size");
}
