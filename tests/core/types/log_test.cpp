/*
 * Exercises the log from the call to the bytes on disk. Each test points the global log file at a
 * temporary one, logs, and reads it back by path while it is still open, so the checks see what
 * has reached the file. Covered are the line format, the cut at the buffer size, whole and ordered
 * lines from several threads, and the closed state. The prefix time comes from the frame clock,
 * which the fixture sets back to 0 so that later tests can expect 0:00:00.000.
 */
#include "core/files/FILE_ofstream.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
// Points the log at a fresh file for one test.
class log_file {
public:
    log_file()
    {
        UTL_log_init();
        g_log_file.open(m_dir.file("log.txt"), std::ios_base::out | std::ios_base::trunc);
    }
    ~log_file()
    {
        // Finishes the log while its file is still open, then closes it. The directory member
        // outlives both steps, since members are destroyed after this body.
        UTL_log_finish();
        g_log_file.close();
        UTL_set_frame_clock_seconds(0);
    }
    std::string contents() const { return talvor_test::read_file(m_dir.file("log.txt")); }

private:
    talvor_test::temp_dir m_dir;
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}
}  // namespace

TEST(log, line_prefix_and_line_end)
{
    struct case_t {
        double clock;
        int level;
        const char* message;
        const char* expected;
    };
    // 3725.5 seconds is 1 hour, 2 minutes and 5.5 seconds. Levels 0 to 3 print as D, I, W and E. A
    // message with its own line feed gets no second one, and an empty message still makes a line.
    const case_t cases[] = {
        {3725.5, 2, "abc", "1:02:05.500 W/NET: abc\n"},
        {3727.25, 2, "x", "1:02:07.250 W/NET: x\n"},
        {0.0, 0, "debug", "0:00:00.000 D/NET: debug\n"},
        {36000.0, 3, "ten hours", "10:00:00.000 E/NET: ten hours\n"},
        {1.0, 3, "ends with a line feed\n", "0:00:01.000 E/NET: ends with a line feed\n"},
        {1.0, 1, "", "0:00:01.000 I/NET: \n"},
        {1.0, 1, "two\nlines", "0:00:01.000 I/NET: two\nlines\n"},
    };
    for (const case_t& c : cases) {
        log_file file;
        UTL_set_frame_clock_seconds(c.clock);
        UTL_log(c.level, "NET", "%s", c.message);
        // On the file as soon as the call returns, without closing or flushing.
        EXPECT_EQ(file.contents(), c.expected) << c.message;
    }
}

TEST(log, long_messages_are_cut_to_the_line_buffer)
{
    const std::size_t prefix = std::string("0:00:00.000 W/NET: ").size();
    struct case_t {
        std::string message;
        std::size_t line_size;
        bool message_whole;
    };
    // The prefix is 19 bytes, so 8172 characters plus the added line feed fill 8192 exactly, and
    // 8173 lose their last one. In the last row 8171 characters and their own line feed make 8191.
    const case_t cases[] = {
        {std::string(10000, 'm'), 8192, false},
        {std::string(8192 - prefix - 1, 'm'), 8192, true},         // newline fits after the text
        {std::string(8192 - prefix, 'm'), 8192, false},            // one byte too many
        {std::string(8192 - prefix - 2, 'm') + "\n", 8191, true},  // own line feed, none added
    };
    for (const case_t& c : cases) {
        log_file file;
        UTL_log(2, "NET", "%s", c.message.c_str());
        const std::string text = file.contents();
        ASSERT_EQ(text.size(), c.line_size) << c.message.size();
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "exactly one line";
        // Compares with the message plus the line feed it should have gained, so a cut message
        // must differ.
        EXPECT_EQ(text.substr(prefix) == c.message + (c.message.back() == '\n' ? "" : "\n"), c.message_whole);
    }
}

TEST(log, many_threads_keep_every_line_whole_once_and_in_order)
{
    log_file file;
    constexpr int k_threads = 4;
    constexpr int k_lines = 600;  // about 250 KiB in all: the staging buffers wrap several times
    const std::string padding(80, '.');
    const std::string block = "BLOCK-BEGIN\nraw line one\nraw line two\nBLOCK-END\n";
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < k_lines; ++i) {
                UTL_log(1, "TST", "thread %d line %d %s", t, i, padding.c_str());
                if (t == 0 && i % 100 == 0) UTL_log_raw(block.c_str());
            }
        });
    for (std::thread& t : threads) t.join();

    const std::vector<std::string> lines = lines_of(file.contents());
    // A missing entry starts at 0, so each thread's first line must be number 0. A lost, repeated
    // or swapped line then breaks the count.
    std::map<int, int> next_line;
    int blocks = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k] == "BLOCK-BEGIN") {
            ASSERT_LT(k + 3, lines.size());
            EXPECT_EQ(lines[k + 1], "raw line one");
            EXPECT_EQ(lines[k + 2], "raw line two");
            EXPECT_EQ(lines[k + 3], "BLOCK-END");
            // Together with the loop's own step this passes all four lines of the block.
            k += 3;
            ++blocks;
            continue;
        }
        int t = -1, i = -1;
        char dots[128] = {};
        // The padding has no spaces, so one %s reads it whole, and the 127 leaves room for the
        // terminator. A torn or mixed line fails to match or yields wrong dots.
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "0:00:00.000 I/TST: thread %d line %d %127s", &t, &i, dots), 3)
            << lines[k];
        EXPECT_EQ(dots, padding) << lines[k];
        EXPECT_EQ(i, next_line[t]) << "thread " << t;
        next_line[t] = i + 1;
    }
    EXPECT_EQ(blocks, k_lines / 100);
    // Catches lines missing at a thread's end, which the comparison with the next line cannot
    // notice.
    for (int t = 0; t < k_threads; ++t) EXPECT_EQ(next_line[t], k_lines);
}

TEST(log, raw_block_follows_the_lines_logged_before_it)
{
    log_file file;
    UTL_log(1, "SYS", "first");
    UTL_log_raw("header block\n");
    UTL_log(1, "SYS", "second");
    EXPECT_EQ(file.contents(), "0:00:00.000 I/SYS: first\nheader block\n0:00:00.000 I/SYS: second\n");
}

// Threads that still log while the program ends must neither crash nor write into a closed file.
TEST(log, after_close_every_log_call_does_nothing_until_the_next_init)
{
    log_file log;
    UTL_log(UTL_LOG_INFO, "TST", "before");
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) UTL_log(UTL_LOG_INFO, "TST", "writer");
    });
    // Closes while the writer is still in its loop. Once this returns the file must not grow,
    // which is why it is read before the writer is stopped.
    UTL_log_close();
    EXPECT_TRUE(UTL_log_is_closed());
    const std::string at_close = log.contents();
    UTL_log(UTL_LOG_INFO, "TST", "after");
    UTL_log_raw("raw after\n");
    stop = true;
    writer.join();
    EXPECT_EQ(log.contents(), at_close);
    EXPECT_NE(at_close.find("I/TST: before\n"), std::string::npos);
    EXPECT_EQ(at_close.find("after"), std::string::npos);
    // The writer has been joined by now. If it were still running, its calls would start logging
    // again here.
    UTL_log_init();
    EXPECT_FALSE(UTL_log_is_closed());
}
