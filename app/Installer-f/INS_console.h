#pragma once
// What whoever started a run sees of it: one progress line that updates in place on the standard
// output, only when that is a terminal (a pipe or a file would fill with carriage returns), and
// the run's errors on the standard error, terminal or not (cron, CI and pipes keep them). The log
// has everything.
#include "app/Installer-f/utils/INS_update_phase.h"
#include "app/Installer-f/utils/INS_download_runner.h"

#include <cstdio>
#include <string>

class INS_console {
public:
    // Writes progress and notes only when out is a terminal; errors always.
    INS_console(std::FILE* out = stdout, std::FILE* err = stderr);
    // For tests: says whether out counts as a terminal.
    INS_console(std::FILE* out, bool out_is_terminal, std::FILE* err);

    bool shows_progress() const { return m_out_terminal; }
    // Replaces the progress line.
    void progress(const std::string& line);
    // A line of its own on the standard output (after the progress line, if one is open).
    void note(const std::string& line);
    // Lines (text ending in a line break) on the standard output, terminal or not, each from the
    // start of a line: an open progress line is ended first.
    void lines(const std::string& text);
    // "Error: <text>" on the standard error; after the first, a line that names the log file,
    // where the details are.
    void error(const std::string& text);
    // "Warning: <text>" on the standard error: what a run that succeeded left that its user should
    // know of.
    void warning(const std::string& text);
    // The run's log file (none: empty), named after the first error.
    void set_log_path(const std::string& path) { m_log_path = path; }

private:
    void end_progress_line();

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_out_terminal;
    bool m_line_open = false;
    std::string m_log_path;
    bool m_log_named = false;
};

// The progress line of an update in its phase: for the transfer the files, the bytes as they
// arrive, the rate and the time left; for the other phases what is being done.
std::string INS_progress_line(INS_update_phase phase, float percent, const INS_transfer_progress& transfer);

// "512 B", "12.3 KiB", "4.0 MiB", "1.25 GiB".
std::string INS_format_bytes(double bytes);
// "0:07", "12:34", "1:02:03".
std::string INS_format_clock_time(double seconds);
