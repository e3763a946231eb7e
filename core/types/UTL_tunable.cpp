/*
 * Keeps named settings and debug commands in singly linked lists threaded through the objects
 * themselves, so registering allocates nothing. Each constructor puts its object at the front of a
 * list in the shared registry, one list per setting category and one for commands. Reads and
 * writes then go through a setting's tagged address to its own float or to the owner's variable.
 * The lists hold bare pointers and nothing unlinks an object, so registered objects and bound
 * variables must outlive every use of the lists.
 */
#include "core/types/UTL_tunable.h"

#include "core/types/UTL_options.h"

#include <cstring>

namespace {
// The two registries: the settings' category lists and the command list, each with the flag
// that start-up sets when registration ends.
struct tunable_registry {
    UTL_tunable* heads[UTL_tunable::k_categories] = {};
    bool tunables_closed = false;
    UTL_debug_command* command_head = nullptr;
    std::int32_t next_command_id = 1;
    bool commands_closed = false;
};
// Constant-initialised: settings of other files register during their dynamic initialisation,
// which may run before this file's.
constinit tunable_registry s_registry;

// A category outside 0 to 5 falls back to 5, so both -1 and 6 land there and link() can index the
// heads without a check.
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

// An int's alignment leaves bit 0 of its address clear, so that bit can mark the type; it must be
// masked off before the address is used.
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
    UTL_tunable*& head = s_registry.heads[m_category];
    // The old head must be saved before this object replaces it, or the rest of the list is lost.
    m_next = reinterpret_cast<std::uintptr_t>(head) & ~std::uintptr_t{1};
    head = this;
}

float UTL_tunable::get_float() const
{
    if (is_int()) return static_cast<float>(*reinterpret_cast<const int*>(m_value_ref & ~std::uintptr_t{1}));
    return *reinterpret_cast<const float*>(m_value_ref);
}

int UTL_tunable::get_int() const
{
    if (is_int()) return *reinterpret_cast<const int*>(m_value_ref & ~std::uintptr_t{1});
    // The conversion drops the fraction toward zero: 2.9 reads as 2 and -2.9 as -2.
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
    return category >= 0 && category < k_categories ? s_registry.heads[category] : nullptr;
}

// Searches categories from 0 upward, newest first within each, so with duplicate names the lowest
// category wins, then the latest registration.
UTL_tunable* UTL_tunable::find(const char* name)
{
    for (UTL_tunable* head : s_registry.heads)
        for (UTL_tunable* t = head; t; t = reinterpret_cast<UTL_tunable*>(t->m_next & ~std::uintptr_t{1}))
            if (std::strcmp(t->m_name, name) == 0) return t;
    return nullptr;
}

void UTL_tunable::finish_registration() { s_registry.tunables_closed = true; }
bool UTL_tunable::registration_finished() { return s_registry.tunables_closed; }

// ================================================================================================
// Debug commands
// ================================================================================================
UTL_debug_command::UTL_debug_command(const char* name, function fn)
    : m_next(s_registry.command_head), m_function(fn), m_name(name), m_id(s_registry.next_command_id++)
{
    // The initialiser list has already stored the previous head in m_next. Ids count up from 1, so
    // a walk from the head meets them in descending order.
    s_registry.command_head = this;
}

const UTL_debug_command* UTL_debug_command::head() { return s_registry.command_head; }
void UTL_debug_command::finish_registration() { s_registry.commands_closed = true; }
bool UTL_debug_command::registration_finished() { return s_registry.commands_closed; }

// ================================================================================================
bool UTL_is_crash_report_run()
{
    return g_command_line.has_option("--report_crash") || g_command_line.has_option("--send_report");
}

// Members register in declaration order, so a walk of category 5 meets runloop/time_per_frame_usec
// before runloop/tasks_per_frame.
UTL_core_tunables g_core_tunables;
