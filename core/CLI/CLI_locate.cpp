// The locate command.
#include "core/CLI/CLI_locate.h"

#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_expect.h"
#include "core/CLI/CLI_queries.h"
#include "core/CLI/CLI_session.h"
#include "core/ui/talvor_window.h"
#include "core/ui/wmgr_windows.h"
#include "core/types/UTL_string.h"

#include <cmath>

namespace {

// Resolves the text to one widget, takes the middle of its rectangle and maps that layout point to
// a window pixel. Each failure returns after a failed report, so the "Located" line is printed
// only when there is a position to give.
void locate(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string& text = (*words)[1];
    const gui_widget* found = CLI_find_widget_to_point_at(text);
    talvor_window* window = wmgr_get_main_window();
    if (!found || !window || window->m_width <= 0 || window->m_height <= 0) {
        CLI_echo_and_report(pipe, *words, UTL_string_printf("Text \"%s\" in the main window", text.c_str()),
                            !found ? "it was missing" : "no window shows it", false, 0);
        return;
    }
    const std::pair<double, double> centre = CLI_widget_center(*found);
    const std::pair<int, int> pixel = CLI_layout_to_window_pixel(window->m_width, window->m_height,
                                                                 window->m_layout_bounds, centre.first, centre.second);
    pipe->printf("Located \"%s\" at %d %d\n", text.c_str(), pixel.first, pixel.second);
}

}  // namespace

// The vertical axis turns over: layout y grows upward, while pixel row 0 is the top edge. With an
// 800 x 600 window and layout {0, 0, 400, 300}, the point (100, 225) gives 100 * 800 / 400 = 200
// across and -75 * 600 / -300 = 150 down.
std::pair<int, int> CLI_layout_to_window_pixel(int width, int height, const int layout[4], double x, double y)
{
    const double L = layout[0], B = layout[1], R = layout[2], T = layout[3];
    // A layout rectangle without width or height maps to 0 instead of dividing by zero.
    const double px = R == L ? 0 : (x - L) * width / (R - L);
    const double py = B == T ? 0 : (y - T) * height / (B - T);
    // Floor, not a bare cast, keeps points left of or above the layout negative: -0.5 becomes -1,
    // not pixel 0.
    return {static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py))};
}

void CLI_install_locate_command()
{
    CLI_register_simple_command(
        "locate <string>", &locate,
        "Prints where the widget whose whole text is the given text (a button before any other) "
        "sits in the main window, in pixels from its top-left corner");
}
