// The error reporter: on the main thread it logs the report boxed and shows it; reports of other
// threads travel through the thread services' queues to the main thread's next frame.
#include "app/Installer-f/INS_alert.h"

#include "app/Installer-f/INS_startup.h"
#include "platform/QORVIS_shell.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/thread/UTL_thread.h"
#include "messaging/exce_class.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {
void (*s_orderly_end)(void*) = nullptr;
void* s_orderly_end_context = nullptr;


bool s_unattended = true;
thread_local int s_depth = 0;

const char* const k_rule = "--------------------------------------------------------------------------------";

[[noreturn]] void end_now()
{
    UTL_log_flush();
    std::fflush(nullptr);
    std::_Exit(1);
}

void log_box(const std::string* const (&lines)[4])
{
    UTL_log(UTL_LOG_ERROR, "SYS", "%s", k_rule);
    std::fprintf(stderr, "%s\n", k_rule);
    for (const std::string* line : lines) {
        if (line->empty()) continue;
        UTL_log(UTL_LOG_ERROR, "SYS", "%s", line->c_str());
        std::fprintf(stderr, "%s\n", line->c_str());
    }
    UTL_log(UTL_LOG_ERROR, "SYS", "%s", k_rule);
    std::fprintf(stderr, "%s\n", k_rule);
}

// Blocks until the user dismisses the box; unattended runs only log and print.
void show_box(const std::string* const (&lines)[4])
{
    if (s_unattended) return;
    std::string text;
    for (const std::string* l : lines)
        if (!l->empty()) text += (text.empty() ? "" : "\n") + *l;
    QORVIS_message_box(text.c_str());
}

void installer_alert(const std::string& line1, const std::string& line2, const std::string& line3,
                     const std::string& line4, int kind, const char* file, int line)
{
    if (MACIBM_route_thread_alert(line1, line2, line3, line4, kind, file, line)) return;
    if (MACIBM_threads_running() && !MACIBM_is_main_thread()) {
        // Queued for the main thread; a fatal assertion ends everything, kind 4 only this thread.
        if (kind == 4) UTL_exit_thread(1);
        end_now();
    }
    // A report raised while this one is being shown cannot be shown.
    if (s_depth > 0) end_now();
    ++s_depth;
    const std::string* const lines[4] = {&line1, &line2, &line3, &line4};
    log_box(lines);
    if (kind >= 4) UTL_log(UTL_LOG_ERROR, "SYS", "Fatal error at %s:%d", file ? file : "?", line);
    // Fatal reports are shown too: the user learns why the program is about to end.
    show_box(lines);
    --s_depth;
    if (kind == 4) {
        // An orderly end, but still a failure for whoever started the program.
        if (s_orderly_end) s_orderly_end(s_orderly_end_context);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    if (kind >= 5) end_now();
}

}  // namespace

void INS_install_alert_hook(bool unattended, void (*orderly_end)(void*), void* context)
{
    if (orderly_end) {
        s_orderly_end = orderly_end;
        s_orderly_end_context = context;
    }
    s_unattended = unattended || g_command_line.is_automated_run();
    QORVIS_suppress_message_boxes(s_unattended);
    MACIBM_set_alert_hook(&installer_alert);
}

bool INS_drain_thread_errors()
{
    exce_class* record = nullptr;
    if (UTL_locked_queue<exce_class*>* errors = MACIBM_error_queue()) {
        while (errors->try_pop(record)) {
            const std::unique_ptr<exce_class> owned(record);
            MACIBM_alert(owned->m_message, owned->m_expression, owned->m_function, owned->m_hint, owned->m_kind,
                         owned->m_source_file, owned->m_line);
        }
    }
    UTL_locked_queue<exce_class*>* fatal = MACIBM_fatal_queue();
    if (!fatal || !fatal->try_pop(record)) return true;
    const std::unique_ptr<exce_class> owned(record);
    const std::string* const lines[4] = {&owned->m_message, &owned->m_expression, &owned->m_function,
                                         &owned->m_hint};
    log_box(lines);
    UTL_log(UTL_LOG_ERROR, "SYS", "Fatal error on a worker thread at %s:%d",
            owned->m_source_file ? owned->m_source_file : "?", owned->m_line);
    show_box(lines);
    return false;
}
