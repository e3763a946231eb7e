// Screenshots, dumps and the frame-rate file.
#include "core/CLI/CLI_capture.h"

#include "core/CLI/CLI_hooks.h"
#include "core/CLI/CLI_queries.h"
#include "core/CLI/CLI_session.h"
#include "core/CLI/CLI_testing.h"
#include "core/GUI/GUI_widget.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_string.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

// ---- Screenshots -------------------------------------------------------------------------------

namespace {

// A picture a script asked for and did not get fails the run, like a failed expectation.
void screenshot_failed(CLI_output_pipe* pipe, const std::string& line)
{
    // Raises only the failure count and does not go through CLI_report_expectation: that function
    // queues a screenshot for each failure in a script, so a failed picture would ask for another.
    pipe->printf("ERROR: %s\n", line.c_str());
    ++cli_test_context::get().m_failures;
}

std::string not_taken_in_time(const std::string& name, double seconds)
{
    return UTL_string_printf("The screenshot \"%s\" was not taken within %.0f seconds.", name.c_str(), seconds);
}

}  // namespace

// Without a second word the name falls back to "cli_screenshot", so unnamed requests all ask for
// the same one.
cli_take_screenshot::cli_take_screenshot(CLI_output_pipe* pipe, const std::vector<std::string>& words)
    : CLI_command(pipe, words), m_name(words.size() < 2 ? std::string("cli_screenshot") : words[1])
{
}

// Builds the word list a script line would have given, with the name at index 1, so both
// constructors fill m_name the same way.
cli_take_screenshot::cli_take_screenshot(CLI_output_pipe* pipe, const std::string& name)
    : cli_take_screenshot(pipe, std::vector<std::string>{"screenshot", name})
{
}

void cli_take_screenshot::step()
{
    // One request is enough. Asking again after it was accepted, or after giving up, would take a
    // second picture or repeat the error line.
    if (m_requested || m_given_up) return;
    // Checked before the capture hears of the name. A refusal sets m_given_up, which lets
    // is_done() end the command.
    if (!CLI_confined_name(m_name)) {
        screenshot_failed(m_pipe,
                          "The screenshot name \"" + m_name + "\" leaves the output folder; no screenshot taken.");
        m_given_up = true;
        return;
    }
    // A negative start time means the command has not been started yet, which counts as no time
    // passed.
    const double elapsed = m_start_time < 0 ? 0 : CLI_elapsed_time() - m_start_time;
    // A busy capture leaves both flags unset, so the next step asks again. That goes on until more
    // than k_timeout seconds have passed since the start: at 10.0 seconds it still waits, at 10.1
    // it gives up.
    switch (CLI_screenshots().request(m_name)) {
    case CLI_SHOT_TAKEN: m_requested = true; break;
    case CLI_SHOT_UNAVAILABLE:
        screenshot_failed(m_pipe, "This program cannot take screenshots; no screenshot \"" + m_name + "\".");
        m_given_up = true;
        break;
    case CLI_SHOT_BUSY:
        if (elapsed > k_timeout) {
            screenshot_failed(m_pipe, not_taken_in_time(m_name, k_timeout));
            m_given_up = true;
        }
        break;
    }
}

bool cli_take_screenshot::is_done()
{
    // step() has already written the error line here, so the command just ends.
    if (m_given_up) return true;
    if (!m_requested) return false;
    // Looked at before the clock, so a picture found finished after 12 seconds is still accepted.
    // The failure hook may be unset, and a null text from it means the picture was written.
    if (!CLI_screenshots().pending()) {
        const char* why = CLI_screenshots().failure ? CLI_screenshots().failure() : nullptr;
        if (why) screenshot_failed(m_pipe, "The screenshot \"" + m_name + "\" was not written: " + why);
        return true;
    }
    // No frame is drawn (or the capture is off): the script goes on rather than waiting for ever.
    if (CLI_elapsed_time() - m_start_time > k_timeout) {
        // The limit runs from the start of the command, not from the accepted request: 4 seconds
        // spent on a busy capture leave 6 for the writing.
        screenshot_failed(m_pipe, not_taken_in_time(m_name, k_timeout));
        return true;
    }
    return false;
}

// ---- Dumps -------------------------------------------------------------------------------------

void CLI_dump_text_boxes(CLI_output_pipe* pipe, std::vector<std::string>*)
{
    CLI_widget_list boxes;
    CLI_collect_text_boxes(CLI_root_widget(), boxes);
    int skipped = 0;
    for (const gui_widget* w : boxes) {
        const std::string caption = CLI_kinds().caption(*w);
        // Boxes without a caption would print as blank lines, so they are counted and summed up in
        // one line at the end.
        if (caption.empty()) ++skipped;
        else pipe->printf("%s\n", caption.c_str());
    }
    if (skipped) pipe->printf("Skipped %d text boxes due to missing debug labels\n", skipped);
}

void CLI_dump_buttons(CLI_output_pipe* pipe, std::vector<std::string>*)
{
    CLI_widget_list buttons;
    CLI_collect_buttons(CLI_root_widget(), buttons);
    for (const gui_widget* w : buttons) {
        std::string name = w->get_text();
        // A button without text of its own is named by what the widget kind reports for it. The
        // help text, if there is one, follows after a colon.
        if (name.empty()) name = CLI_kinds().button_text(*w);
        if (w->help_text().empty()) pipe->printf("%s\n", name.c_str());
        else pipe->printf("%s: %s\n", name.c_str(), w->help_text().c_str());
    }
}

// ---- Frame-rate file ---------------------------------------------------------------------------

void CLI_write_fps_file_now(CLI_execution_context& context)
{
    // Switched off before anything can fail, so monitoring has ended on every way out of this
    // function.
    context.m_fps_on = false;
    const double now = CLI_simulated_time();
    const double seconds = now - context.m_fps_start;
    // Simulated time is the divisor: 300 frames over 5 simulated seconds give 60, however long the
    // machine took to draw them.
    const double fps = context.m_fps_frames / seconds;
    // No frames over no time is 0/0, which is NaN. This is a notice on stdout; the function still
    // goes on to write the file.
    if (std::isnan(fps)) {
        std::printf("Got NaN. Time was %f, total time was %f, and start time was %f, and FPS was %f", seconds, now,
                    context.m_fps_start, fps);
        std::fflush(stdout);
    }
    const std::string& name = context.m_fps_name;
    std::string path;
    if (CLI_confined_name(name)) {
        // The name may hold subfolders, so the parent folder of the finished path is created
        // first. An error there is dropped, because the file then fails to open and the stream
        // test below notices it.
        path = sim_product_info::get().m_output_folder + name + ".fps";
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        std::ofstream out(path, std::ios::out | std::ios::trunc);
        // The stream converts to false when the file could not be opened or the number not put
        // into it; control then falls through to the same error report as a refused name.
        if (out << fps) return;
    }
    // The measurement would otherwise be lost without a trace.
    std::printf("ERROR: Could not write the frame-rate file for \"%s\".\n", name.c_str());
    std::fflush(stdout);
    UTL_log(UTL_LOG_WARNING, "CLI", "Could not write the frame-rate file for \"%s\".", name.c_str());
}
