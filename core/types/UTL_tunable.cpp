#include "core/types/UTL_tunable.h"

#include "core/types/UTL_options.h"

#include <cstring>

namespace {
// Constant-initialised: settings of other files register during their dynamic initialisation,
// which may run before this file's.
constinit UTL_tunable* s_heads[UTL_tunable::k_categories] = {};
constinit bool s_tunables_closed = false;
constinit UTL_debug_command* s_command_head = nullptr;
constinit std::int32_t s_next_command_id = 1;
constinit bool s_commands_closed = false;

int valid_category(int category) { return category >= 0 && category < UTL_tunable::k_categories ? category : 5; }
}  // namespace

// ================================================================================================
// Named settings
// ================================================================================================
UTL_tunable::UTL_tunable(const char* name, int category, float default_value)
    : m_value(default_value), m_category(valid_category(category)), m_next(0),
      m_value_ref(reinterpret_cast<std::uintptr_t>(&m_value)), m_name(name)
{
    link();
}

UTL_tunable::UTL_tunable(int& variable, const char* name, int category)
    : m_value(0), m_category(valid_category(category)), m_next(0),
      m_value_ref(reinterpret_cast<std::uintptr_t>(&variable) | 1u), m_name(name)
{
    link();
}

UTL_tunable::UTL_tunable(float& variable, const char* name, int category)
    : m_value(0), m_category(valid_category(category)), m_next(0),
      m_value_ref(reinterpret_cast<std::uintptr_t>(&variable)), m_name(name)
{
    link();
}

void UTL_tunable::link()
{
    m_next = reinterpret_cast<std::uintptr_t>(s_heads[m_category]) & ~std::uintptr_t{1};
    s_heads[m_category] = this;
}

float UTL_tunable::get_float() const
{
    if (is_int()) return static_cast<float>(*reinterpret_cast<const int*>(m_value_ref & ~std::uintptr_t{1}));
    return *reinterpret_cast<const float*>(m_value_ref);
}

int UTL_tunable::get_int() const
{
    if (is_int()) return *reinterpret_cast<const int*>(m_value_ref & ~std::uintptr_t{1});
    return static_cast<int>(*reinterpret_cast<const float*>(m_value_ref));
}

void UTL_tunable::set(float value)
{
    if (is_int()) *reinterpret_cast<int*>(m_value_ref & ~std::uintptr_t{1}) = static_cast<int>(value);
    else *reinterpret_cast<float*>(m_value_ref) = value;
}

const UTL_tunable* UTL_tunable::next() const
{
    return reinterpret_cast<const UTL_tunable*>(m_next & ~std::uintptr_t{1});
}

const UTL_tunable* UTL_tunable::head(int category)
{
    return category >= 0 && category < k_categories ? s_heads[category] : nullptr;
}

UTL_tunable* UTL_tunable::find(const char* name)
{
    for (UTL_tunable* head : s_heads)
        for (UTL_tunable* t = head; t; t = reinterpret_cast<UTL_tunable*>(t->m_next & ~std::uintptr_t{1}))
            if (std::strcmp(t->m_name, name) == 0) return t;
    return nullptr;
}

void UTL_tunable::finish_registration() { s_tunables_closed = true; }
bool UTL_tunable::registration_finished() { return s_tunables_closed; }

// ================================================================================================
// Debug commands
// ================================================================================================
UTL_debug_command::UTL_debug_command(const char* name, function fn)
    : m_next(s_command_head), m_function(fn), m_name(name), m_id(s_next_command_id++)
{
    s_command_head = this;
}

const UTL_debug_command* UTL_debug_command::head() { return s_command_head; }
void UTL_debug_command::finish_registration() { s_commands_closed = true; }
bool UTL_debug_command::registration_finished() { return s_commands_closed; }

// ================================================================================================
bool UTL_is_crash_report_run()
{
    return g_command_line.has_option("--report_crash") || g_command_line.has_option("--send_report");
}

UTL_tunable g_time_wait_workers("time/wait_workers", 5, 0.0f);
UTL_tunable g_time_thread_sync_wait("time/thread_sync_wait", 4, 0.0f);
UTL_tunable g_translate_debug_hard_coded("translate/debug_hard_coded_strings", 5, 0.0f);
UTL_tunable g_runloop_tasks_per_frame("runloop/tasks_per_frame", 5, 15.0f);
UTL_tunable g_runloop_time_per_frame_usec("runloop/time_per_frame_usec", 5, 5000.0f);
