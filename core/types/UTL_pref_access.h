#pragma once
// One way to read a preference anywhere: "--pref:<key>=<value>" on the command line wins, then
// the preference source that an upper layer installs (the installer's preference file), then
// the caller's fallback.
#include <functional>
#include <optional>
#include <string>

using UTL_pref_source = std::function<std::optional<std::string>(const std::string& key)>;

std::string UTL_get_pref(const std::string& key, const std::string& fallback);
// Installs the source (an empty function removes it); main thread, at start-up or in tests.
void UTL_set_pref_source(UTL_pref_source source);
