// Temporary minimal implementations so that every subsystem links while the core is built.
// Replaced piece by piece by the real implementations.
#include "UTL_err.h"
#include "UTL_hooks.h"
#include "UTL_log.h"
#include "UTL_string.h"
#include "FILE_ofstream.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {
std::atomic<MACIBM_alert_fn> s_alert_hook{nullptr};
std::atomic<double> s_clock{0.0};
// Serialises the writers of g_log_file. Being recursive, it lets a thread that already holds it
// enter another log function without blocking itself.
std::recursive_mutex s_log_lock;
}  // namespace

void MACIBM_alert(const std::string& l1, const std::string& l2, const std::string& l3,
                  const std::string& l4, int kind, const char* file, int line)
{
    // An installed hook takes over completely, fatal kinds included: neither the stderr text nor
    // the exit below happens after it returns.
    if (MACIBM_alert_fn hook = s_alert_hook.load()) { hook(l1, l2, l3, l4, kind, file, line); return; }
    std::fprintf(stderr, "%s\n%s\n%s\n%s\n(%s:%d)\n", l1.c_str(), l2.c_str(), l3.c_str(), l4.c_str(), file, line);
    // Ends at once, without destructors or atexit handlers. UTL_assert_failed passes kind 5, so
    // without a hook a failed assertion stops here.
    if (kind >= 4) std::_Exit(1);
}

MACIBM_alert_fn MACIBM_set_alert_hook(MACIBM_alert_fn hook) { return s_alert_hook.exchange(hook); }

void UTL_assert_failed(const char* expr, const char* function, const char* file, int line)
{
    MACIBM_alert("rel_assert Error! Possibly an out of range vector! Attach the debugger and see who called this!",
                 expr, function, "Please report this to Brindel.", 5, file, line);
}

double UTL_frame_clock_seconds() { return s_clock.load(std::memory_order_relaxed); }
void UTL_set_frame_clock_seconds(double s) { s_clock.store(s, std::memory_order_relaxed); }

// A zero errno becomes 31, since UTL_make_err would turn 0 into success.
UTL_err_code UTL_err_from_errno_system(int e) { return UTL_make_err(UTL_ERR_SYSTEM, e ? e : 31); }
UTL_err_code UTL_err_from_errno(int e) { return UTL_make_err(UTL_ERR_ERRNO, e ? e : 5); }
std::string FILE_get_error_text(UTL_err_code code) { return code ? UTL_string_printf("Error 0x%08X", code) : std::string(); }

std::string UTL_string_vprintf(const char* format, va_list args)
{
    va_list copy;
    // A va_list can be walked only once, so the measuring pass uses a copy and leaves args for the
    // real one.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative count is a formatting error and 0 an empty result; both give an empty string.
    if (n <= 0) return {};
    // The count leaves out the terminator: "abc" gives 3, needs 4 bytes, and 3 go into the result.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string UTL_string_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = UTL_string_vprintf(format, args);
    va_end(args);
    return s;
}

windows_ofstream& UTL_log_stream()
{
    static windows_ofstream s_stream;
    return s_stream;
}

void UTL_log_init() {}
void UTL_log_flush() { std::lock_guard lock(s_log_lock); g_log_file.flush(); }
void UTL_log_finish() { UTL_log_flush(); }

void UTL_log_v(int level, const char* tag, const char* format, va_list args)
{
    static const char* const k_levels[] = {"D/", "I/", "W/", "E/"};
    std::string msg = UTL_string_vprintf(format, args);
    std::lock_guard lock(s_log_lock);
    // The mask keeps the index within the four prefixes; a level of 5 logs as "I/".
    g_log_file << k_levels[level & 3] << tag << ": " << msg;
    if (msg.empty() || msg.back() != '\n') g_log_file << '\n';
    g_log_file.flush();
}

void UTL_log(int level, const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    UTL_log_v(level, tag, format, args);
    va_end(args);
}
