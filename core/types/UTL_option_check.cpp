/*
 * Checks each parsed option against the settings table and collects those that are unknown or
 * carry an unusable value. Preference overrides are looked up by their setting key, the others by
 * the option names in the rows; nothing is changed or printed here.
 */
#include "core/types/UTL_option_check.h"

#include "core/types/UTL_settings.h"

namespace {

constexpr char k_pref_family[] = "--pref:";

// The option row that a command line's key falls under: its own, or its family's.
const UTL_setting_row* known_option(const std::string& key)
{
    // There is no early exit, so when several rows match, the last one wins.
    const UTL_setting_row* match = nullptr;
    for (const UTL_setting_row& row : UTL_setting_rows()) {
        if (!*row.option || row.option[0] != '-') continue;
        const std::string name = UTL_option_name(row);
        if (UTL_option_is_family(row) ? key.rfind(name, 0) == 0 : key == name) match = &row;
    }
    return match;
}

void check_pref(const std::string& key, const std::string& value, const std::string& given,
                std::vector<UTL_option_problem>& problems)
{
    // sizeof counts the terminating zero, hence the - 1.
    const std::string pref = key.substr(sizeof k_pref_family - 1);
    const UTL_setting_row* row = UTL_find_setting(pref);
    // An empty value is accepted for a known key, as pref_override does.
    if (!row) problems.push_back({given, "", pref});
    else if (!value.empty() && !UTL_setting_value_fits(*row, value))
        problems.push_back({given, key + "=" + UTL_setting_form(*row), ""});
}

}  // namespace

std::vector<UTL_option_problem> UTL_check_options(const command_line_options& options)
{
    std::vector<UTL_option_problem> problems;
    for (const auto& [key, value] : options.options()) {
        if (key.size() < 2 || key[0] != '-') continue;
        const std::string given = value.empty() ? key : key + "=" + value;
        // Handled before the general lookup, which would not check the key after the prefix.
        if (key.rfind(k_pref_family, 0) == 0) {
            check_pref(key, value, given, problems);
            continue;
        }
        const UTL_setting_row* match = known_option(key);
        // Values of families and flags are not checked.
        if (!match) problems.push_back({given, "", ""});
        else if (!UTL_option_is_family(*match) && match->type != UTL_setting_type::flag &&
                 !UTL_setting_value_fits(*match, value))
            problems.push_back({given, UTL_option_name(*match) + "=" + UTL_setting_form(*match), ""});
    }
    return problems;
}
