/*
 * Holds the points where the layers above plug into the core: error reporter, thread router,
 * translation, command source and frame time. They sit in one table of atomics, so installing and
 * reading them takes no lock. A report goes to the installed hook if there is one, else to the
 * router, and last to stderr and the log, where kinds 4 and up end the process. The functions that
 * replace a hook return the earlier one, so a caller can put it back.
 */
#include "core/types/UTL_hooks.h"

#include "core/types/UTL_log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
int no_commands() { return 0; }
std::string no_text(int) { return {}; }
const UTL_command_source k_no_commands{&no_commands, &no_text, &no_text};

// What the layers above hand the core: their reporter, router, lookup and command source, and
// the time of their frame clock. Any thread reads them.
struct core_hook_table {
    std::atomic<MACIBM_alert_fn> alert{nullptr};
    std::atomic<UTL_thread_alert_router_fn> thread_router{nullptr};
    std::atomic<UTL_translate_fn> translate{nullptr};
    // Never null, because UTL_commands calls through it without a test; k_no_commands stands for
    // "nothing installed".
    std::atomic<const UTL_command_source*> commands{&k_no_commands};
    std::atomic<double> clock{0.0};
};
// Constant-initialised: other files' static initialisation may log (time stamps) or report.
constinit core_hook_table s_hooks;
}  // namespace

// Each field is stored on its own, so a thread that reads meanwhile can find some hooks reset and
// others still in place.
void UTL_reset_hooks()
{
    s_hooks.alert.store(nullptr);
    s_hooks.thread_router.store(nullptr);
    s_hooks.translate.store(nullptr);
    s_hooks.commands.store(&k_no_commands);
    s_hooks.clock.store(0.0);
}

// ================================================================================================
// Error reporter
// ================================================================================================
namespace {
// Counted per thread, so a report on one thread does not make a report on another look nested.
thread_local int s_alert_depth = 0;

[[noreturn]] void end_process()
{
    // _Exit flushes nothing, so the log and then the open stdio streams are written out first.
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
        // An empty line is printed on stderr but left out of the log. The "%s" keeps percent signs
        // in the message from being read as a format.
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
    // Loaded once, so the test and the call use the same pointer even if another thread replaces
    // the hook in between.
    MACIBM_alert_fn hook = s_hooks.alert.load();
    if (!hook) {
        // A worker's report goes to the shell's error queues; the main thread shows it.
        UTL_thread_alert_router_fn router = s_hooks.thread_router.load();
        if (router && router(line1, line2, line3, line4, kind, file, line)) return;
        // A report raised while this thread is reporting cannot be shown: end the process.
        if (s_alert_depth > 0) end_process();
        // Only this default path is counted. If UTL_log reports an error from inside
        // default_alert, MACIBM_alert is entered again at depth 1 and, unless the router takes the
        // report, ends the process instead of recursing. Installed hooks must deal with their own
        // nesting.
        ++s_alert_depth;
        default_alert(line1, line2, line3, line4, kind, file, line);
        --s_alert_depth;
        return;
    }
    hook(line1, line2, line3, line4, kind, file, line);
}

MACIBM_alert_fn MACIBM_set_alert_hook(MACIBM_alert_fn hook) { return s_hooks.alert.exchange(hook); }

UTL_thread_alert_router_fn UTL_set_thread_alert_router(UTL_thread_alert_router_fn router)
{
    return s_hooks.thread_router.exchange(router);
}

UTL_translate_fn UTL_set_translate_hook(UTL_translate_fn hook) { return s_hooks.translate.exchange(hook); }

std::string UTL_translate(const std::string& english)
{
    UTL_translate_fn hook = s_hooks.translate.load();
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
double UTL_frame_clock_seconds() { return s_hooks.clock.load(std::memory_order_relaxed); }
// Relaxed order makes the time itself atomic but publishes no other writes, so do not use it to
// signal that other data is ready.
void UTL_set_frame_clock_seconds(double seconds) { s_hooks.clock.store(seconds, std::memory_order_relaxed); }

void UTL_seconds_to_hms(double seconds, float& hours, float& minutes, float& secs)
{
    // 3725.5 seconds give 1 hour, 62 - 60 = 2 minutes and 5.5 seconds. Truncation goes toward
    // zero, so a negative time gives negative parts: -90 becomes -1 minute and -30 seconds.
    const double h = std::trunc(seconds / 3600.0);
    const double m = std::trunc(seconds / 60.0) - h * 60.0;
    hours = static_cast<float>(h);
    minutes = static_cast<float>(m);
    secs = static_cast<float>(seconds - h * 3600.0 - m * 60.0);
}

// ================================================================================================
// Command manager
// ================================================================================================
const UTL_command_source* UTL_set_command_source(const UTL_command_source* source)
{
    // The pointer is kept, not the object, so a source must outlive its installation. Null is
    // swapped for the empty source on the way in and back to null on the way out, so the result
    // can be passed in again to restore the earlier state.
    const UTL_command_source* previous = s_hooks.commands.exchange(source ? source : &k_no_commands);
    return previous == &k_no_commands ? nullptr : previous;
}

int UTL_commands::count() { return s_hooks.commands.load()->count(); }
std::string UTL_commands::get_command_path(int index) { return s_hooks.commands.load()->path(index); }
std::string UTL_commands::get_description(int index) { return s_hooks.commands.load()->description(index); }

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
    // Emptied before the inputs are read, so neither paths nor filter may refer to out or its
    // elements.
    out.clear();
    for (const std::string& path : paths) {
        // The filter is a plain prefix, and a path equal to it has nothing left to list. With
        // filter "a/", the paths "a/b/c", "a/b/d" and "a/e" give "b/" once and then "e": the kept
        // slash marks a part that has more below it.
        if (path.size() <= filter.size() || path.compare(0, filter.size(), filter) != 0) continue;
        const std::size_t slash = path.find('/', filter.size());
        std::string part = path.substr(filter.size(),
                                       slash == std::string::npos ? std::string::npos : slash + 1 - filter.size());
        if (std::find(out.begin(), out.end(), part) == out.end()) out.push_back(std::move(part));
    }
}
