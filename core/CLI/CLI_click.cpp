// Click and check commands.
#include "core/CLI/CLI_click.h"

#include "core/CLI/CLI_expect.h"
#include "core/CLI/CLI_hooks.h"
#include "core/CLI/CLI_session.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_mouse.h"
#include "core/GUI/GUI_widget.h"
#include "core/types/UTL_string.h"
#include "core/ui/wmgr_windows.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The time is read at each call, so the down, drag and up events of one held click each carry the
// moment they were made.
gui_mouse_event event_at(double x, double y)
{
    gui_mouse_event e;
    e.x = static_cast<float>(x);
    e.y = static_cast<float>(y);
    e.button = 0;
    e.count = 1;
    e.time = CLI_elapsed_time();
    return e;
}

void release(const CLI_widget_ref& ref, std::pair<double, double> point)
{
    // Shared by the deferred release and by cancel(). The widget is looked up at this moment, and
    // nothing is sent if it has gone.
    if (gui_widget* w = ref.live()) w->mouse_up(static_cast<float>(point.first), static_cast<float>(point.second), 0);
}

}  // namespace

// ---- Clicks by text ----------------------------------------------------------------------------

cli_click::cli_click(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : CLI_command(pipe, words), m_text(words.size() > 1 ? words[1] : std::string())
{
}

// Each call moves one stage on. For a target that accepts at once: call 1 searches, call 2
// presses, call 3 queues the release, call 4 starts settling and call 5 ends it, after which
// is_done() is true. Splitting the stages lets the interface run between them.
void cli_click::step()
{
    if (m_released) {
        m_settling = true;
        m_released = false;
    } else if (m_settling) {
        m_settling = false;
    } else if (m_pressed) {
        // The idle pass of this frame delivers it; the widget may be gone by then.
        GUI_defer_call([w = m_pressed, point = m_press_point] {
            // Works on its own copies of the reference and the point, since m_pressed is reset as
            // soon as the call is queued.
            release(w, point);
            return false;
        });
        // Cleared so that a later cancel() does not send a second release for the one already
        // queued.
        m_pressed = CLI_widget_ref();
        m_released = true;
    } else if (m_targets.empty()) {
        CLI_widget_list found;
        find_targets(found);
        // Kept as references that can be checked later, because the press comes in a later step.
        // If the search found nothing, the list stays empty and the command ends.
        for (gui_widget* w : found) m_targets.emplace_back(w);
    } else {
        // Copied before pop_back() destroys the element. Targets are tried from the back of the
        // list.
        const CLI_widget_ref target = m_targets.back();
        m_targets.pop_back();
        // The screen changed since the search: this one is not pressed.
        gui_widget* w = target.live();
        // Returning keeps the rest of the list, so the next step tries the target before this one.
        // The same happens when the widget refuses the press below. When the list runs out, the
        // command ends with nothing pressed.
        if (!w) return;
        const std::pair<double, double> point = target_point(*w);
        if (!(w->mouse_down(static_cast<float>(point.first), static_cast<float>(point.second), 0, 1) == GUI_TAKEN))
            return;
        m_pressed = target;
        m_press_point = point;
        // One press is enough. With targets A, B and C, a press taken by C lists A and B as
        // skipped; if C refuses and B takes it, only A is listed. Without the clear() below, the
        // leftover targets would be pressed in later steps.
        if (!m_targets.empty()) {
            m_pipe->printf("Skipping clicking on widgets with text:\n");
            for (const CLI_widget_ref& other : m_targets) {
                const gui_widget* o = other.live();
                m_pipe->printf("\t%s\n", o ? o->get_text().c_str() : "");
            }
            m_targets.clear();
        }
    }
}

// Also true before the first step, so the answer means something only once step() has run.
// m_released and m_settling keep the command alive after the press has been handed over.
bool cli_click::is_done() { return !m_settling && !m_released && m_targets.empty() && !m_pressed; }

void cli_click::cancel()
{
    // Released at once instead of through the idle pass, so the widget is not left pressed when
    // the command is dropped.
    if (m_pressed) release(m_pressed, m_press_point);
    m_pressed = CLI_widget_ref();
    m_targets.clear();
}

void cli_click_text::find_targets(CLI_widget_list& targets)
{
    CLI_find_widgets_by_text(m_text, targets);
    // Captions are tried only when no widget matched by text.
    if (targets.empty()) targets = CLI_find_text_boxes_by_caption(m_text);
    if (!targets.empty()) return;
    // The command line is echoed first so that the failure report below it can be matched to its
    // cause. The elapsed time of 0 keeps a duration out of the message.
    m_pipe->printf("%s\n", m_line.c_str());
    CLI_report_expectation(m_pipe, UTL_string_printf("Text \"%s\" in the widget hierarchy", m_text.c_str()),
                           "it was missing", false, 0);
}

// Any first word other than "check" means the box is to be cleared.
cli_checkbox::cli_checkbox(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    // The matcher writes the words out in full, so an abbreviated "check" is "check" here.
    : cli_click(pipe, words), m_check(!words.empty() && words[0] == "check")
{
}

void cli_checkbox::find_targets(CLI_widget_list& targets)
{
    CLI_collect_checkboxes_by_text(CLI_root_widget(), m_text, targets);
    if (!targets.empty()) {
        // Boxes already in the wanted state are dropped, since a press would toggle them away from
        // it. If that leaves none, the command ends without a press and without an error; only a
        // text that matches no box at all is reported as missing.
        std::erase_if(targets, [this](const gui_widget* w) { return CLI_kinds().is_checked(*w) == m_check; });
        return;
    }
    m_pipe->printf("%s\n", m_line.c_str());
    CLI_report_expectation(m_pipe, UTL_string_printf("checkbox with text \"%s\"", m_text.c_str()), "it was missing",
                           false, 0);
}

// ---- Raw click ---------------------------------------------------------------------------------

cli_click_raw::cli_click_raw(CLI_output_pipe* pipe, const std::vector<std::string>& words) : CLI_command(pipe, words)
{
    // Read as the grammar accepted them: "0x10" is 16 and "010" is 8.
    if (words.size() > 5) {
        // For "click at 10 20 for 1.5" the numbers sit at indexes 2, 3 and 5. With fewer words the
        // point and the duration keep their zero defaults.
        m_x = static_cast<double>(std::strtol(words[2].c_str(), nullptr, 0));
        m_y = static_cast<double>(std::strtol(words[3].c_str(), nullptr, 0));
        m_duration = CLI_seconds(words[5]);
    }
}

void cli_click_raw::step()
{
    const double now = CLI_elapsed_time();
    if (!m_down) {
        m_down = true;
        // The hold is timed from the press, not from the start of the command.
        m_release_time = now + m_duration;
        GUI_mouse_down(event_at(m_x, m_y), 1);
    } else {
        GUI_mouse_drag(event_at(m_x, m_y));
    }
}

bool cli_click_raw::is_done()
{
    // The comparison is strict, so even a duration of 0 holds the button until the clock has moved
    // past the moment of the press.
    if (!m_down || !(CLI_elapsed_time() > m_release_time)) return false;
    GUI_mouse_up(event_at(m_x, m_y));
    // This check also sends the release, so the flag is cleared to keep a later cancel() from
    // sending another.
    m_down = false;
    return true;
}

void cli_click_raw::cancel()
{
    if (m_down) GUI_mouse_up(event_at(m_x, m_y));
    m_down = false;
}

cli_hover_raw::cli_hover_raw(CLI_output_pipe* pipe, const std::vector<std::string>& words) : CLI_command(pipe, words)
{
    if (words.size() > 3) {
        m_x = static_cast<float>(std::strtol(words[2].c_str(), nullptr, 0));
        m_y = static_cast<float>(std::strtol(words[3].c_str(), nullptr, 0));
    }
}

void cli_hover_raw::step()
{
    if (m_moved) return;
    m_moved = true;
    // Where the toolkit asks for the pointer when it draws a hovered look.
    wmgr_pointer_state& pointer = wmgr_get_pointer_state();
    // The pointer state is set before the move is sent, so a handler that reads it during the move
    // finds the new point. At a UI scale of 2, the point 100, 50 is stored as 100, 50 in layout
    // units and as 200, 100 scaled.
    pointer.layout[0] = m_x;
    pointer.layout[1] = m_y;
    pointer.scaled[0] = m_x * wmgr_get_ui_scale();
    pointer.scaled[1] = m_y * wmgr_get_ui_scale();
    GUI_mouse_move(m_x, m_y);
}

// ---- Pop-out -----------------------------------------------------------------------------------

void CLI_pop_out(CLI_output_pipe* pipe, std::vector<std::string>* words)
{
    const std::string& name = (*words)[1];
    const CLI_controller_list found = CLI_find_controllers_by_name(name);
    // The name may belong to a controller inside a window, so the window is looked up from the
    // first match. A name with no match gives null and ends in the error report below, as a hidden
    // window does.
    gui_widget_controller* window = found.empty() ? nullptr : CLI_window_controller_of(found.front());
    if (window && CLI_windows().is_visible(window)) {
        CLI_windows().pop_out(window);
        return;
    }
    CLI_echo_and_report(pipe, *words, CLI_quote(name) + " visible",
                        CLI_quote(name) + " missing from the widget hierarchy", false, 0);
}
