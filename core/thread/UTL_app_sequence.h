#pragma once
// The shape every layer plugs into: start-up as an ordered list of steps, each with its shutdown,
// and the frame as an ordered list of participants. Each entry carries a context pointer, so the
// layers above add their own without the core knowing them. Main thread.
#include <string>
#include <vector>

// One step of start-up. init answers false to stop the start-up (the steps already run are shut
// down); shutdown may be null.
struct UTL_startup_step {
    const char* name;
    bool (*init)(void* context);
    void (*shutdown)(void* context);
    void* context;
};

class UTL_startup_sequence {
public:
    void add(const UTL_startup_step& step) { m_steps.push_back(step); }
    // Runs the steps in order; false at the first step that fails (its name in failed_step()).
    bool run_init();
    // Shuts down, in reverse order, every step whose init ran (the failed one included, so a step
    // cleans up what it half did). Runs once; later calls do nothing.
    void run_shutdown();
    const std::string& failed_step() const { return m_failed; }
    std::size_t size() const { return m_steps.size(); }
    const UTL_startup_step& step(std::size_t i) const { return m_steps[i]; }

private:
    std::vector<UTL_startup_step> m_steps;
    std::size_t m_started = 0;
    std::string m_failed;
};

// Where a participant runs in the frame; participants of one place run in the order added.
enum UTL_frame_order {
    UTL_FRAME_CLOCK = 100,
    UTL_FRAME_TEST_SHELL = 200,
    UTL_FRAME_RUN_LOOP = 300,
    UTL_FRAME_WINDOWS = 400,  // the window manager and the widgets
    UTL_FRAME_DRAW = 500,     // drawing and the swap
    UTL_FRAME_CAPTURE = 600,
    UTL_FRAME_LIMIT = 700,
    UTL_FRAME_APPLICATION = 800,
};

struct UTL_frame_participant {
    const char* name;
    int order;  // a UTL_frame_order
    void (*run)(void* context);
    void* context;
};

class UTL_frame_driver {
public:
    void add(const UTL_frame_participant& participant);
    // Removes every participant of that name; false when there was none.
    bool remove(const char* name);
    // Runs every participant in order.
    void run_frame();
    std::size_t size() const { return m_participants.size(); }
    const UTL_frame_participant& participant(std::size_t i) const { return m_participants[i]; }

private:
    std::vector<UTL_frame_participant> m_participants;
};
