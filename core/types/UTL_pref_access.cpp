/*
 * Looks a preference up in order: command line, installed source, caller's fallback. The source is
 * shared between threads through a pointer that the mutex guards.
 */
#include "core/types/UTL_pref_access.h"

#include "core/types/UTL_options.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {
std::mutex s_lock;
std::shared_ptr<const UTL_pref_source> s_source;
}  // namespace

void UTL_set_pref_source(UTL_pref_source source)
{
    auto next = source ? std::make_shared<const UTL_pref_source>(std::move(source)) : nullptr;
    std::lock_guard guard(s_lock);
    s_source = std::move(next);
}

std::string UTL_get_pref(const std::string& key, const std::string& fallback)
{
    if (std::optional<std::string> value = g_command_line.pref_override(key)) return *value;
    std::shared_ptr<const UTL_pref_source> source;
    {
        std::lock_guard guard(s_lock);
        // The copy keeps the source alive if another thread replaces it, and lets it run without
        // the lock held.
        source = s_source;
    }
    if (source) {
        if (std::optional<std::string> value = (*source)(key)) return *value;
    }
    return fallback;
}

long long UTL_get_pref_int(const std::string& key, long long fallback)
{
    const std::string text = UTL_get_pref(key);
    if (text.empty()) return fallback;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Overflow or trailing text gives the fallback: "12" is accepted, "12abc" is not.
    if (errno || !end || *end) return fallback;
    return value;
}
