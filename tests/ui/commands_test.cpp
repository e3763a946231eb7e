// The command table and the begin / continue / end of held commands against a clock that the
// test drives.
#include "core/types/UTL_options.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/cmnd_mgr.h"
#include "core/ui/xtim_class.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Lookup and listing in the command table. The six commands under sim/operation/ hold indices 1 to
// 6, and 0 is also what find_command returns when nothing matches, so a caller has to read 0 as
// "no such command".
TEST(commands, find_list_and_describe)
{
    cmnd_mgr m;
    EXPECT_EQ(m.count(), 7);
    EXPECT_EQ(m.find_command("sim/operation/quit"), 1);
    EXPECT_EQ(m.find_command("sim/operation/make_missing_icons"), 6);
    // The match is exact: a trailing slash or a difference in case already gives 0.
    EXPECT_EQ(m.find_command("sim/operation/quit/"), 0);
    EXPECT_EQ(m.find_command("SIM/OPERATION/QUIT"), 0);
    EXPECT_EQ(m.get_command_path(2), "sim/operation/screenshot");
    EXPECT_FALSE(m.is_dynamic(1));

    struct row {
        const char* prefix;
        std::vector<std::string> parts;
    };
    // list_commands strips the prefix and cuts what is left after the next slash, and equal pieces
    // are merged: six paths under "sim/" yield a single "operation/". The prefix is compared as
    // plain text, not by path part, so "sim/operation/q" leaves "uit". Names come in table order,
    // not sorted.
    const row rows[] = {
        {"", {"sim/"}},
        {"sim/", {"none/", "operation/"}},
        {"sim/operation/",
         {"quit", "screenshot", "show_menu", "make_current_aircraft_icons", "make_single_icon", "make_missing_icons"}},
        {"sim/operation/quit", {}},
        {"sim/operation/q", {"uit"}},
    };
    for (const row& r : rows) {
        // The old entry must be gone afterwards: the call replaces the contents of the vector and
        // does not append to them.
        std::vector<std::string> parts{"stale"};
        m.list_commands(r.prefix, parts);
        EXPECT_EQ(parts, r.parts) << r.prefix;
    }

    EXPECT_EQ(m.get_description(1), "Quit Talvor.");
    // An index outside 0 to 6 gives an empty text at either end, so 7, the count itself, is
    // already out of range.
    EXPECT_EQ(m.get_description(-1), "");
    EXPECT_EQ(m.get_description(7), "");

    // The marker becomes "#%1:index%" for the translation and is filled back with its number.
    EXPECT_EQ(cmnd_mgr::translate_description("Engine #12 and #12 off"), "Engine #12 and #12 off");
    EXPECT_EQ(cmnd_mgr::translate_description("Engine #1 off"), "Engine #1 off");
    EXPECT_EQ(cmnd_mgr::translate_description("No # number"), "No # number");
}

TEST(commands, cmnds_option_prints_the_list)
{
    // g_command_line is shared by the whole program, so the test clears it at the end to keep
    // --cmnds from reaching later tests.
    g_command_line.parse_text("--cmnds=sim/operation/");
    std::ostringstream out;
    EXPECT_EQ(g_command_line.print_info_options(out, out), 0);
    // Here the names are sorted, unlike the table order of list_commands, where "quit" comes
    // first.
    EXPECT_EQ(out.str(),
              "make_current_aircraft_icons\nmake_missing_icons\nmake_single_icon\nquit\nscreenshot\nshow_menu\n");

    g_command_line.parse_text("--cmnds=all");
    // The stream keeps the first listing until it is emptied, and the searches below must see only
    // the second.
    out.str("");
    g_command_line.print_info_options(out, out);
    EXPECT_NE(out.str().find("sim/operation/quit"), std::string::npos);
    EXPECT_NE(out.str().find("Quit Talvor."), std::string::npos);
    g_command_line.clear();
}

// Each call is stored as text with its command index, so one comparison covers both which calls
// came and in what order.
struct recorder : cmnd_handler {
    std::vector<std::string> calls;
    // Starting at -1 keeps a continue that never came from passing for a held time of 0.
    float last_held = -1, last_frame = -1;
    void command_begin(int i) override { calls.push_back("begin " + std::to_string(i)); }
    void command_continue(int i, float held, float frame) override
    {
        calls.push_back("continue " + std::to_string(i));
        last_held = held;
        last_frame = frame;
    }
    void command_end(int i) override { calls.push_back("end " + std::to_string(i)); }
};

class held_commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock reads m_usec through this lambda, so time moves only when frame_at changes it.
        m_clock.set_usec_source([this] { return m_usec; });
        m_commands.set_command_handler(cmnd_quit, &m_handler);
        frame_at(0);
    }
    // The modal flag is global and would otherwise stop commands in the next test.
    void TearDown() override { MACIBM_set_in_modal_frame(false); }
    // Frames of 10 ms up to the given time.
    void frame_at(double seconds)
    {
        // Adding 0.5 rounds to the nearest microsecond, so a product just under a whole number
        // costs no frame. Time only goes forward: an earlier time than the present one runs no
        // frames.
        while (m_usec < static_cast<std::uint64_t>(seconds * 1e6 + 0.5)) {
            m_usec += 10000;
            m_clock.per_frame();
        }
        // At time 0 the loop does not run, and this gives the clock its first frame.
        if (m_clock.frame_counter() == 0) m_clock.per_frame();
    }
    std::uint64_t m_usec = 0;
    xtim_class m_clock;
    // Members are built in the order of declaration, so the clock exists before the manager
    // receives its address.
    cmnd_mgr m_commands{&m_clock};
    recorder m_handler;
};

TEST_F(held_commands, begin_continue_and_end_with_the_clock)
{
    frame_at(3.0);
    m_commands.begin_command(cmnd_quit);
    EXPECT_EQ(m_commands.hold_count(cmnd_quit), 1);
    EXPECT_NEAR(m_commands.start_time(cmnd_quit), 3.0, 1e-4);

    // The factor grows with the time held since 3.0: 0.5 s gives 1, 1.5 s gives 2.5, 2 s gives 4,
    // and 5 s still gives 4. With frames of 0.01 s the step at 4.5 is 0.025.
    const std::pair<double, float> steps[] = {{3.5, 1.0f}, {4.5, 2.5f}, {5.0, 4.0f}, {8.0, 4.0f}};
    for (const auto& [at, factor] : steps) {
        // No continue is sent during the frames in between, so the held time must come from the
        // clock and not from a count of calls.
        frame_at(at);
        m_commands.continue_command(cmnd_quit);
        EXPECT_NEAR(m_handler.last_held, at - 3.0, 1e-3) << at;
        EXPECT_FLOAT_EQ(m_handler.last_frame, m_clock.frame_time());
        EXPECT_NEAR(m_commands.repeat_step(), factor * 0.01f, 1e-4) << at;
    }
    // A second holder neither moves the start time nor ends the hold on its own.
    m_commands.begin_command(cmnd_quit);
    EXPECT_NEAR(m_commands.start_time(cmnd_quit), 3.0, 1e-4);
    m_commands.end_command(cmnd_quit);
    EXPECT_EQ(m_commands.hold_count(cmnd_quit), 1);
    m_commands.end_command(cmnd_quit);
    m_commands.end_command(cmnd_quit);
    EXPECT_EQ(m_commands.hold_count(cmnd_quit), 0);
    EXPECT_EQ(m_handler.calls.back(), "end 1");
    // The third end finds the count at 0 and leaves it there, yet the handler is still told. A
    // handler therefore can't rely on getting as many ends as begins.
    EXPECT_EQ(std::count(m_handler.calls.begin(), m_handler.calls.end(), "end 1"), 3);
}

TEST_F(held_commands, continue_without_begin_begins_first)
{
    frame_at(1.0);
    // The missing begin is made up at the present time, which is why the held time is 0 and the
    // command counts as held afterwards.
    m_commands.continue_command(cmnd_quit);
    EXPECT_EQ(m_handler.calls, (std::vector<std::string>{"begin 1", "continue 1"}));
    EXPECT_NEAR(m_handler.last_held, 0.0f, 1e-4);
    EXPECT_EQ(m_commands.hold_count(cmnd_quit), 1);
}

TEST_F(held_commands, a_modal_frame_stops_begin_and_continue_but_not_end)
{
    m_commands.begin_command(cmnd_quit);
    MACIBM_set_in_modal_frame(true);
    m_commands.begin_command(cmnd_quit);
    m_commands.continue_command(cmnd_quit);
    EXPECT_EQ(m_commands.hold_count(cmnd_quit), 1);
    // The end must pass even in a modal frame, or a command begun before it would stay held.
    m_commands.end_command(cmnd_quit);
    EXPECT_EQ(m_commands.hold_count(cmnd_quit), 0);
    EXPECT_EQ(m_handler.calls, (std::vector<std::string>{"begin 1", "end 1"}));
}

TEST_F(held_commands, listeners_hear_first_and_may_leave_during_the_walk)
{
    // Each listener takes both itself and the other off the list from inside the callback, so the
    // manager's walk has to survive losing the current entry and one it has not reached yet.
    struct leaving : recorder {
        cmnd_mgr* commands = nullptr;
        cmnd_handler* other = nullptr;
        void command_begin(int i) override
        {
            recorder::command_begin(i);
            commands->remove_listener(this);
            commands->remove_listener(other);
        }
    };
    leaving a, b;
    a.commands = b.commands = &m_commands;
    a.other = &b;
    b.other = &a;
    m_commands.add_listener(&a);
    m_commands.add_listener(&b);
    m_commands.begin_command(cmnd_quit);
    // Whichever came first removed the other: exactly one heard it, then the command's handler.
    EXPECT_EQ(a.calls.size() + b.calls.size(), 1u);
    EXPECT_EQ(m_handler.calls, (std::vector<std::string>{"begin 1"}));
}

}  // namespace
