/*
 * Checks the start-up sequence and the frame driver by having plain callbacks append to one shared
 * string, then comparing that string with the expected order. Each callback gets its step_context
 * as a void pointer; the context holds the name to write and points to the journal, which must
 * outlive the sequence or driver calls.
 */
#include "core/thread/UTL_app_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct journal {
    std::string text;
    std::string fail_at;
};

struct step_context {
    journal* log;
    const char* name;
};

bool init_step(void* c)
{
    auto* s = static_cast<step_context*>(c);
    // Written before the result is decided, so a failing step leaves its "+" too.
    s->log->text += std::string("+") + s->name;
    return s->log->fail_at != s->name;
}

void shutdown_step(void* c)
{
    auto* s = static_cast<step_context*>(c);
    s->log->text += std::string("-") + s->name;
}

void run_participant(void* c)
{
    auto* s = static_cast<step_context*>(c);
    s->log->text += s->name;
}

}  // namespace

TEST(app_sequence, start_up_runs_in_order_and_shuts_down_what_ran_in_reverse)
{
    struct {
        const char* fail_at;
        bool ok;
        const char* expected;
    } cases[] = {
        {"", true, "+a+b+c-c-b-a"},
        {"b", false, "+a+b-b-a"},  // the failed step cleans up what it half did
        {"a", false, "+a-a"},
    };
    for (const auto& c : cases) {
        journal log{"", c.fail_at};
        step_context a{&log, "a"}, b{&log, "b"}, cc{&log, "c"};
        UTL_startup_sequence seq;
        for (step_context* s : {&a, &b, &cc}) seq.add({s->name, &init_step, &shutdown_step, s});
        EXPECT_EQ(seq.run_init(), c.ok) << c.fail_at;
        EXPECT_EQ(seq.failed_step(), c.fail_at);
        seq.run_shutdown();
        // A second "-" for any step would break the comparison below.
        seq.run_shutdown();  // only once
        EXPECT_EQ(log.text, c.expected);
    }
}

TEST(app_sequence, frame_runs_participants_by_place_then_in_the_order_added)
{
    journal log;
    step_context app{&log, "A"}, clock{&log, "C"}, draw{&log, "D"}, run_loop{&log, "R"}, draw2{&log, "d"};
    UTL_frame_driver frame;
    frame.add({"app", UTL_FRAME_APPLICATION, &run_participant, &app});
    frame.add({"draw", UTL_FRAME_DRAW, &run_participant, &draw});
    frame.add({"clock", UTL_FRAME_CLOCK, &run_participant, &clock});
    frame.add({"draw2", UTL_FRAME_DRAW, &run_participant, &draw2});
    frame.add({"runloop", UTL_FRAME_RUN_LOOP, &run_participant, &run_loop});
    frame.run_frame();
    // "D" comes before "d" because draw was added first; "A" was added before them all and still
    // runs last, since its place decides.
    EXPECT_EQ(log.text, "CRDdA");
    EXPECT_TRUE(frame.remove("draw"));
    EXPECT_FALSE(frame.remove("draw"));
    log.text.clear();
    frame.run_frame();
    EXPECT_EQ(log.text, "CRdA");
}
