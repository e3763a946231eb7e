// What whoever started a run sees: the progress line on a terminal, and errors on any standard error.
#include "app/Installer-f/INS_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

namespace {

std::string contents(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    return out;
}

}  // namespace

// The progress line is for a person at a terminal; the error is for whoever started the run, a
// pipe, cron or CI included.
TEST(installer_console, progress_updates_one_line_on_terminals_and_errors_always_reach_stderr)
{
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "no terminal");
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        {
            INS_console console(out, terminal, err);
            console.progress("10% first");
            console.progress("20% second");
            // The run's statistics start on a line of their own, and reach a file too.
            console.lines("Files: 19\nChunks: 3\n");
            console.progress("30% third");
            console.error("no server");
            console.note("Update failed");
        }
        if (terminal) {
            EXPECT_EQ(contents(out),
                      "\r10% first\x1b[K\r20% second\x1b[K\nFiles: 19\nChunks: 3\n\r30% third\x1b[K\nUpdate "
                      "failed\n");
            EXPECT_EQ(contents(err), "Error: no server\n");
        } else {
            EXPECT_EQ(contents(out), "Files: 19\nChunks: 3\n");
            EXPECT_EQ(contents(err), "Error: no server\n");
        }
        std::fclose(out);
        std::fclose(err);
    }
}

// A failed run tells the person at the terminal where its log is: once, after the first error.
TEST(installer_console, the_first_error_names_the_log_file)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    {
        INS_console console(out, true, err);
        console.set_log_path("/home/me/Desktop/Talvor Installer Log.txt");
        console.error("no server");
        console.error("stopped");
    }
    EXPECT_EQ(contents(err),
              "Error: no server\nThe details are in the log: /home/me/Desktop/Talvor Installer Log.txt\n"
              "Error: stopped\n");
    std::fclose(out);
    std::fclose(err);
}

TEST(installer_console, sizes_durations_and_the_transfer_line)
{
    const struct {
        double bytes;
        const char* text;
    } sizes[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {1024, "1.00 KiB"},
                 {12.5 * 1024, "12.5 KiB"},
                 {300 * 1048576.0, "300 MiB"},
                 {1.25 * 1073741824.0, "1.25 GiB"},
                 {-1, "0 B"}};
    for (const auto& s : sizes) EXPECT_EQ(INS_format_bytes(s.bytes), s.text) << s.bytes;
    EXPECT_EQ(INS_format_clock_time(7), "0:07");
    EXPECT_EQ(INS_format_clock_time(754), "12:34");
    EXPECT_EQ(INS_format_clock_time(3723), "1:02:03");
    EXPECT_EQ(INS_format_clock_time(std::numeric_limits<double>::infinity()), "0:00");

    INS_transfer_progress t;
    t.files_done = 12;
    t.files_total = 40;
    t.bytes_received = 4 * 1048576.0;
    t.bytes_total = 12 * 1048576.0;
    t.seconds = 2;
    EXPECT_EQ(INS_progress_line(INS_update_phase::k_transferring, 45.7f, t),
              "45% 12 of 40 files, 4.00 MiB of 12.0 MiB, 2.00 MiB/s, 0:04 left");
    t.seconds = 0;  // no rate yet: no time left either
    EXPECT_EQ(INS_progress_line(INS_update_phase::k_transferring, 20, t),
              "20% 12 of 40 files, 4.00 MiB of 12.0 MiB, 0 B/s, -:-- left");

    // From servers the line says what the page says: the rate they deliver now, and while nothing
    // arrives that it waits for data, with no average rate or time left made up from earlier.
    t.seconds = 30;
    t.servers = 2;
    const struct {
        double rate_now, received;
        const char* line;
    } from_servers[] = {
        {1048576, 4 * 1048576.0, "45% 12 of 40 files, 4.00 MiB of 12.0 MiB, 1.00 MiB/s, 0:08 left"},
        {0, 4 * 1048576.0, "45% 12 of 40 files, 4.00 MiB of 12.0 MiB, waiting for data"},
        {0, 12 * 1048576.0, "45% 12 of 40 files, 12.0 MiB of 12.0 MiB, 0 B/s, -:-- left"},
    };
    for (const auto& c : from_servers) {
        t.rate_now = c.rate_now;
        t.bytes_received = c.received;
        EXPECT_EQ(INS_progress_line(INS_update_phase::k_transferring, 45.7f, t), c.line);
    }
    // One file to fetch: the noun agrees with it.
    t.files_done = 0;
    t.files_total = 1;
    t.rate_now = 1048576;
    t.bytes_received = 4 * 1048576.0;
    EXPECT_EQ(INS_progress_line(INS_update_phase::k_transferring, 45.7f, t),
              "45% 0 of 1 file, 4.00 MiB of 12.0 MiB, 1.00 MiB/s, 0:08 left");
    t.rate_now = 0;
    EXPECT_EQ(INS_progress_line(INS_update_phase::k_transferring, 45.7f, t),
              "45% 0 of 1 file, 4.00 MiB of 12.0 MiB, waiting for data");
    EXPECT_EQ(INS_progress_line(INS_update_phase::k_checking, 12, t), "12% Checking the installed files");
}
