#pragma once
// Named settings and debug commands. Each is a static object that registers itself at the head
// of its list during static initialisation; owners read and write the value through the object.
#include <cstdint>

class UTL_tunable {
public:
    static constexpr int k_categories = 6;

    // Own float value.
    UTL_tunable(const char* name, int category, float default_value);
    // Bound to an int variable of the owner.
    UTL_tunable(int& variable, const char* name, int category);
    // Bound to a float variable of the owner.
    UTL_tunable(float& variable, const char* name, int category);

    UTL_tunable(const UTL_tunable&) = delete;
    UTL_tunable& operator=(const UTL_tunable&) = delete;

    bool is_int() const { return (m_value_ref & 1u) != 0; }
    float get_float() const;
    int get_int() const;
    void set(float value);

    const char* name() const { return m_name; }
    int category() const { return m_category; }
    const UTL_tunable* next() const;

    // The most recently registered setting of a category (null when none).
    static const UTL_tunable* head(int category);
    // The registered setting of this name, of any category (null when none).
    static UTL_tunable* find(const char* name);
    static void finish_registration();
    static bool registration_finished();

private:
    void link();

    float m_value;
    std::int32_t m_category;
    std::uintptr_t m_next;       // next record of the category; bit 0 is a flag, cleared on registration
    std::uintptr_t m_value_ref;  // bit 0 set: int variable; clear: float
    const char* m_name;
};

class UTL_debug_command {
public:
    using function = void (*)();
    UTL_debug_command(const char* name, function fn);

    UTL_debug_command(const UTL_debug_command&) = delete;
    UTL_debug_command& operator=(const UTL_debug_command&) = delete;

    const UTL_debug_command* next() const { return m_next; }
    function fn() const { return m_function; }
    const char* name() const { return m_name; }
    std::int32_t id() const { return m_id; }

    static const UTL_debug_command* head();
    static void finish_registration();
    static bool registration_finished();

private:
    UTL_debug_command* m_next;
    function m_function;
    const char* m_name;
    std::int32_t m_id;
};

// True when the command line holds "--report_crash" or "--send_report": no log, no reserve.
bool UTL_is_crash_report_run();

// The settings of the core's own areas, registered in this order.
struct UTL_core_tunables {
    UTL_tunable time_wait_workers{"time/wait_workers", 5, 0.0f};
    UTL_tunable time_thread_sync_wait{"time/thread_sync_wait", 4, 0.0f};
    UTL_tunable translate_debug_hard_coded{"translate/debug_hard_coded_strings", 5, 0.0f};
    UTL_tunable runloop_tasks_per_frame{"runloop/tasks_per_frame", 5, 15.0f};
    UTL_tunable runloop_time_per_frame_usec{"runloop/time_per_frame_usec", 5, 5000.0f};
};
extern UTL_core_tunables g_core_tunables;
