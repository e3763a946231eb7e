/*
 * Exercises the per-category lists of settings, the list of debug commands, and the check for a
 * crash report run. The sample settings and commands are built before any test starts, so the
 * cases inspect lists that static initialisation has already filled. Some state outlives a case:
 * the bound variables keep what was written to them, and the call counter keeps its count.
 */
#include "core/types/UTL_options.h"
#include "core/types/UTL_tunable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Registered by static initialisation, like every setting of the program.
int s_bound_int = 3;
float s_bound_float = 0.5f;
// Declaration order counts: statics in one file are built top to bottom, and the list test expects
// exactly the reverse of it.
UTL_tunable s_first("test/first", 1, 15.0f);
UTL_tunable s_second("test/second", 1, 2.5f);
UTL_tunable s_bound_i(s_bound_int, "test/bound_int", 1);
UTL_tunable s_bound_f(s_bound_float, "test/bound_float", 1);

int s_calls = 0;
void count_call() { ++s_calls; }
UTL_debug_command s_cmd_a("Test command A", &count_call);
UTL_debug_command s_cmd_b("Test command B", &count_call);

std::vector<std::string> names_in(int category)
{
    std::vector<std::string> names;
    for (const UTL_tunable* t = UTL_tunable::head(category); t; t = t->next()) names.push_back(t->name());
    return names;
}
}  // namespace

TEST(tunable, lists_hold_settings_newest_first)
{
    EXPECT_EQ(names_in(1),
              (std::vector<std::string>{"test/bound_float", "test/bound_int", "test/second", "test/first"}));
    // The core's own settings are linked in too, from another file's static initialisation.
    const std::vector<std::string> ordinary = names_in(5);
    for (const char* n : {"runloop/tasks_per_frame", "runloop/time_per_frame_usec", "time/wait_workers",
                          "translate/debug_hard_coded_strings"})
        EXPECT_NE(std::find(ordinary.begin(), ordinary.end(), n), ordinary.end()) << n;
    EXPECT_EQ(names_in(4), std::vector<std::string>{"time/thread_sync_wait"});
    // A category with no settings has a null head, so names_in would return an empty vector.
    EXPECT_EQ(UTL_tunable::head(6), nullptr);
}

TEST(tunable, values_read_and_write_through_the_record)
{
    EXPECT_EQ(g_core_tunables.runloop_tasks_per_frame.get_int(), 15);
    EXPECT_EQ(g_core_tunables.runloop_time_per_frame_usec.get_int(), 5000);
    EXPECT_FALSE(s_first.is_int());
    EXPECT_FLOAT_EQ(s_first.get_float(), 15.0f);
    // The stored 2.5 reads as 2, since the integer view drops the fraction.
    EXPECT_EQ(s_second.get_int(), 2);

    EXPECT_TRUE(s_bound_i.is_int());
    // Expects the initial 3, so nothing may write the bound variable before this case.
    EXPECT_EQ(s_bound_i.get_int(), 3);
    s_bound_int = 7;
    EXPECT_EQ(s_bound_i.get_int(), 7);
    // Writing 9.8 to an integer setting stores 9, not 10: the value is truncated, not rounded.
    s_bound_i.set(9.8f);
    EXPECT_EQ(s_bound_int, 9);

    s_bound_f.set(1.25f);
    EXPECT_FLOAT_EQ(s_bound_float, 1.25f);
    EXPECT_FALSE(s_bound_f.is_int());
}

TEST(tunable, debug_commands_take_running_ids)
{
    EXPECT_EQ(UTL_debug_command::head(), &s_cmd_b);
    EXPECT_EQ(s_cmd_b.next(), &s_cmd_a);
    EXPECT_EQ(s_cmd_b.id(), s_cmd_a.id() + 1);
    EXPECT_GE(s_cmd_a.id(), 1);
    const UTL_debug_command* last = UTL_debug_command::head();
    while (last->next()) last = last->next();
    // New commands go to the front, so the last node is the oldest one and holds id 1.
    EXPECT_EQ(last->id(), 1);
    s_cmd_a.fn()();
    EXPECT_EQ(s_calls, 1);
}

TEST(tunable, crash_report_run_follows_the_command_line)
{
    // The command line is global, so its text is saved here and parsed back at the end for later
    // tests.
    const std::string saved = g_command_line.text();
    for (const auto& [text, expected] : std::vector<std::pair<const char*, bool>>{
             {"--send_report", true}, {"--report_crash=dump.dmp", true}, {"--lang=fr", false}, {"", false}}) {
        // Cleared on each round so that an option from the previous row cannot satisfy this one.
        g_command_line.clear();
        g_command_line.parse_text(text);
        EXPECT_EQ(UTL_is_crash_report_run(), expected) << text;
    }
    g_command_line.clear();
    g_command_line.parse_text(saved);
}
