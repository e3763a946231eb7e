/*
 * Looks up rows of the settings table, checks values against a row's type and reads settings for
 * this run. Reading goes through the preference lookup, with the row's default as the last resort.
 * Named settings work the other way round: their overrides are pushed into the registered objects
 * once, so registration has to come first.
 */
#include "core/types/UTL_settings.h"

#include "core/types/UTL_options.h"
#include "core/types/UTL_pref_access.h"
#include "core/types/UTL_tunable.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// The option's text up to where its value, placeholder or optional part begins.
std::size_t name_end(const char* option) { return std::strcspn(option, "=[ <"); }

// The whole text must be consumed and fit in 64 bits; strtoll reports an overflow through errno,
// which is why it is cleared first.
bool whole_number(const std::string& v)
{
    if (v.empty()) return false;
    errno = 0;
    char* end = nullptr;
    static_cast<void>(std::strtoll(v.c_str(), &end, 10));
    return errno == 0 && *end == '\0';
}

// Digits only, so a sign or a space fails. The limit of 9 digits keeps the value within 32 bits.
bool whole_number_at_least_one(const std::string& v)
{
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::atol(v.c_str()) >= 1;
}

// A value too large, such as "1e999", fails through errno; "inf" and "nan" parse without an error
// and are stopped by isfinite. out may be written even when the result is false.
bool finite_number(const std::string& v, double& out)
{
    if (v.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(v.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(out);
}

bool window_size(const std::string& v)
{
    int w = 0, h = 0;
    char extra = 0;
    // The extra character catches trailing text: "1280x720" converts two items, "1280x720p"
    // converts three and fails.
    return std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &extra) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

// "<ALL|APL|IBM|LIN>": one of the words.
bool one_of(const std::string& form, const std::string& v)
{
    // Drops the enclosing "<" and ">", so the form must have both. Words are compared with their
    // case.
    std::istringstream words(form.substr(1, form.size() - 2));
    for (std::string word; std::getline(words, word, '|');)
        if (word == v) return true;
    return false;
}

}  // namespace

const UTL_setting_row* UTL_find_setting(const std::string& key)
{
    // Rows that are only options have an empty key, so an empty search would otherwise find one of
    // them.
    if (key.empty()) return nullptr;
    for (const UTL_setting_row& row : UTL_setting_rows())
        if (key == row.key) return &row;
    return nullptr;
}

const UTL_setting_row* UTL_find_option(const std::string& name)
{
    if (name.empty()) return nullptr;
    for (const UTL_setting_row& row : UTL_setting_rows())
        if (*row.option && UTL_option_name(row) == name) return &row;
    return nullptr;
}

std::string UTL_option_name(const UTL_setting_row& row) { return std::string(row.option, name_end(row.option)); }

bool UTL_option_is_family(const UTL_setting_row& row) { return row.option[name_end(row.option)] == '<'; }

std::string UTL_setting_form(const UTL_setting_row& row)
{
    // For a family such as "--pref:<key>=<value>" the name ends at "<", not at "=", so the form
    // comes from the type.
    const char* at = row.option + name_end(row.option);
    if (*at == '=') return at + 1;
    switch (row.type) {
    case UTL_setting_type::integer: return "<whole number>";
    case UTL_setting_type::count: return "N";
    case UTL_setting_type::seconds: return "SECONDS";
    case UTL_setting_type::number: return "<number>";
    case UTL_setting_type::window_size: return "<width>x<height>";
    case UTL_setting_type::yes_no: return "<0|1>";
    default: return "";
    }
}

bool UTL_setting_value_fits(const UTL_setting_row& row, const std::string& value)
{
    double number = 0;
    switch (row.type) {
    case UTL_setting_type::flag:
    case UTL_setting_type::text: return true;
    case UTL_setting_type::integer: return whole_number(value);
    case UTL_setting_type::count: return whole_number_at_least_one(value);
    case UTL_setting_type::seconds: return finite_number(value, number) && number > 0;
    case UTL_setting_type::number: return finite_number(value, number);
    case UTL_setting_type::window_size: return window_size(value);
    case UTL_setting_type::choice: return one_of(UTL_setting_form(row), value);
    case UTL_setting_type::yes_no: return value == "0" || value == "1";
    }
    return false;
}

std::string UTL_get_setting(const std::string& key)
{
    const UTL_setting_row* row = UTL_find_setting(key);
    return UTL_get_pref(key, row ? row->default_value : "");
}

long long UTL_get_setting_int(const std::string& key)
{
    const UTL_setting_row* row = UTL_find_setting(key);
    const long long fallback = row ? std::atoll(row->default_value) : 0;
    return UTL_get_pref_int(key, fallback);
}

void UTL_apply_named_setting_overrides()
{
    for (const UTL_setting_row& row : UTL_setting_rows()) {
        if (row.home != UTL_setting_home::named_setting) continue;
        const std::optional<std::string> value = g_command_line.pref_override(row.key);
        double number = 0;
        // An empty override is no number and leaves the named setting as it was.
        if (!value || !finite_number(*value, number)) continue;
        if (UTL_tunable* setting = UTL_tunable::find(row.key)) setting->set(static_cast<float>(number));
    }
}
