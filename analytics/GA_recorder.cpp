/*
 * Encodes dimension sets through the fixed table, and starts a session with a set filled from the
 * current environment and the A/B tests.
 */
#include "analytics/GA_recorder.h"

#include "analytics/GA_environment.h"

void google_analytics_desktop_ins::encode_custom_dimensions(const analytics_dimension_set& set,
                                                            std::string& payload) const
{
    GA_encode_dimension_table(set, payload);
}

void desktop_analytics_recorder::start_session(const std::string& app_name, const std::string& app_version,
                                               const analytics_dimension_set&)
{
    // Returning here also skips storing the name and version, so enabling the recorder later calls
    // for another start_session.
    if (!is_enabled()) return;
    analytics_dimension_set standard = GA_new_dimension_set();
    add_standard_dimensions(standard);
    google_analytics_desktop::start_session(app_name, app_version, standard);
}

void desktop_analytics_recorder::add_standard_dimensions(analytics_dimension_set& set) const
{
    const analytics_environment& env = GA_get_environment();
    set.set_cpu_class(env.get_cpu_class());
    set.set_gpu_class(env.get_gpu_class());
    set.set_ram_class(env.get_ram_class());
    set.set_platform(env.get_platform());
    std::string tests;
    for (const auto& [name, group] : m_ab_tests) {
        // Tests "a" in group 1 and "b" in group 2 give "a, Group 1;b, Group 2", in the map's name
        // order; no tests give "".
        if (!tests.empty()) tests += ";";
        tests += name + ", Group " + std::to_string(group);
    }
    set.set_active_ab_tests(tests);
}
