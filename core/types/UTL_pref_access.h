#pragma once
// The one way to read a preference: "--pref:<key>=<value>" on the command line overrides it, then
// the preference source that the application installs (its preference files) gives it, else the
// caller's fallback. Safe from any thread once start-up has installed the source.
#include <functional>
#include <optional>
#include <string>

using UTL_pref_source = std::function<std::optional<std::string>(const std::string& key)>;

// Installs the source behind the overrides (an empty function removes it).
void UTL_set_pref_source(UTL_pref_source source);

// The value of a preference: the command line's override, else the source's value, else fallback.
std::string UTL_get_pref(const std::string& key, const std::string& fallback = std::string());
// The same as an integer; fallback when the value is absent or not a whole number.
long long UTL_get_pref_int(const std::string& key, long long fallback);
