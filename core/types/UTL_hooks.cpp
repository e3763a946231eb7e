#include "core/types/UTL_hooks.h"

#include "core/types/UTL_log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// ================================================================================================
// Error reporter
// ================================================================================================
namespace {
std::atomic<MACIBM_alert_fn> s_alert_hook{nullptr};
std::atomic<UTL_thread_alert_router_fn> s_thread_router{nullptr};
std::atomic<UTL_translate_fn> s_translate_hook{nullptr};
thread_local int s_alert_depth = 0;

[[noreturn]] void end_process()
{
    UTL_log_flush();
    std::fflush(nullptr);
    // No static destructors: other threads may still be using the objects they would destroy.
    std::_Exit(1);
}

void default_alert(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4, int kind,
                   const char* file, int line)
{
    for (const std::string* l : {&l1, &l2, &l3, &l4}) {
        std::fprintf(stderr, "%s\n", l->c_str());
        if (!l->empty()) UTL_log(UTL_LOG_ERROR, "SYS", "%s", l->c_str());
    }
    if (kind >= 4) {
        UTL_log(UTL_LOG_ERROR, "SYS", "Fatal error at %s:%d", file ? file : "?", line);
        end_process();
    }
}
}  // namespace

void MACIBM_alert(const std::string& line1, const std::string& line2, const std::string& line3,
                  const std::string& line4, int kind, const char* file, int line)
{
    MACIBM_alert_fn hook = s_alert_hook.load();
    if (!hook) {
        // A worker's report goes to the shell's error queues; the main thread shows it.
        UTL_thread_alert_router_fn router = s_thread_router.load();
        if (router && router(line1, line2, line3, line4, kind, file, line)) return;
        // A report raised while this thread is reporting cannot be shown: end the process.
        if (s_alert_depth > 0) end_process();
        ++s_alert_depth;
        default_alert(line1, line2, line3, line4, kind, file, line);
        --s_alert_depth;
        return;
    }
    hook(line1, line2, line3, line4, kind, file, line);
}

MACIBM_alert_fn MACIBM_set_alert_hook(MACIBM_alert_fn hook) { return s_alert_hook.exchange(hook); }

UTL_thread_alert_router_fn UTL_set_thread_alert_router(UTL_thread_alert_router_fn router)
{
    return s_thread_router.exchange(router);
}

UTL_translate_fn UTL_set_translate_hook(UTL_translate_fn hook) { return s_translate_hook.exchange(hook); }

std::string UTL_translate(const std::string& english)
{
    UTL_translate_fn hook = s_translate_hook.load();
    return hook ? hook(english) : english;
}

void UTL_assert_failed(const char* expr, const char* function, const char* file, int line)
{
    MACIBM_alert("rel_assert Error! Possibly an out of range vector! Attach the debugger and see who called this!",
                 expr, function, "Please report this to Brindel.", 5, file, line);
}

// ================================================================================================
// Frame clock
// ================================================================================================
namespace {
std::atomic<double> s_clock{0.0};
}

double UTL_frame_clock_seconds() { return s_clock.load(std::memory_order_relaxed); }
void UTL_set_frame_clock_seconds(double seconds) { s_clock.store(seconds, std::memory_order_relaxed); }

void UTL_seconds_to_hms(double seconds, float& hours, float& minutes, float& secs)
{
    const double h = std::trunc(seconds / 3600.0);
    const double m = std::trunc(seconds / 60.0) - h * 60.0;
    hours = static_cast<float>(h);
    minutes = static_cast<float>(m);
    secs = static_cast<float>(seconds - h * 3600.0 - m * 60.0);
}

// ================================================================================================
// Command manager
// ================================================================================================
namespace {
int no_commands() { return 0; }
std::string no_text(int) { return {}; }
const UTL_command_source k_no_commands{&no_commands, &no_text, &no_text};
std::atomic<const UTL_command_source*> s_commands{&k_no_commands};
}  // namespace

const UTL_command_source* UTL_set_command_source(const UTL_command_source* source)
{
    const UTL_command_source* previous = s_commands.exchange(source ? source : &k_no_commands);
    return previous == &k_no_commands ? nullptr : previous;
}

int UTL_commands::count() { return s_commands.load()->count(); }
std::string UTL_commands::get_command_path(int index) { return s_commands.load()->path(index); }
std::string UTL_commands::get_description(int index) { return s_commands.load()->description(index); }

void UTL_commands::list_commands(const std::string& filter, std::vector<std::string>& out)
{
    std::vector<std::string> paths;
    const int n = count();
    for (int i = 0; i < n; ++i) paths.push_back(get_command_path(i));
    UTL_list_path_parts(paths, filter, out);
}

void UTL_list_path_parts(const std::vector<std::string>& paths, const std::string& filter,
                         std::vector<std::string>& out)
{
    out.clear();
    for (const std::string& path : paths) {
        if (path.size() <= filter.size() || path.compare(0, filter.size(), filter) != 0) continue;
        const std::size_t slash = path.find('/', filter.size());
        std::string part = path.substr(filter.size(),
                                       slash == std::string::npos ? std::string::npos : slash + 1 - filter.size());
        if (std::find(out.begin(), out.end(), part) == out.end()) out.push_back(std::move(part));
    }
}
