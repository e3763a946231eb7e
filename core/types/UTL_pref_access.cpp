#include "UTL_pref_access.h"

#include "UTL_options.h"

#include <memory>
#include <mutex>

namespace {
std::mutex s_lock;
std::shared_ptr<const UTL_pref_source> s_source;
}  // namespace

std::string UTL_get_pref(const std::string& key, const std::string& fallback)
{
    if (std::optional<std::string> value = g_command_line.pref_override(key)) return *value;
    std::shared_ptr<const UTL_pref_source> source;
    {
        std::lock_guard lock(s_lock);
        source = s_source;
    }
    // Called outside the lock: a source may read other preferences.
    if (source && *source) {
        if (std::optional<std::string> value = (*source)(key)) return *value;
    }
    return fallback;
}

void UTL_set_pref_source(UTL_pref_source source)
{
    auto next = source ? std::make_shared<const UTL_pref_source>(std::move(source)) : nullptr;
    std::lock_guard lock(s_lock);
    s_source = std::move(next);
}
