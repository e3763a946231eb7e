/*
 * Carries error reports from worker threads to the main thread as heap copies in two queues,
 * chosen by kind. The router takes reports raised on a worker, the exception handler takes those
 * thrown out of one, and both hand them to MACIBM_post_thread_error. The queue pointers are atomic
 * and null until the queues are created, and posting is refused while they are null. A static
 * initialiser at the end installs both hooks.
 */
#include "messaging/exce_class.h"

#include "core/types/UTL_hooks.h"

#include "core/types/UTL_log.h"
#include "core/thread/UTL_thread.h"

#include <atomic>
#include <utility>

namespace {
// Relaxed order is enough throughout, since the count guards no other data.
std::atomic<std::int64_t> s_live_records{0};
// The shell's two queues of reports raised on other threads; null outside the shell's life.
struct error_queues {
    std::atomic<UTL_locked_queue<exce_class*>*> errors{nullptr};
    std::atomic<UTL_locked_queue<exce_class*>*> fatal{nullptr};
};
error_queues s_queues;

void free_queue(UTL_locked_queue<exce_class*>* queue)
{
    if (!queue) return;
    // The records are heap copies that nobody else owns.
    exce_class* record = nullptr;
    while (queue->try_pop(record)) delete record;
    // The queue holds raw pointers, so deleting it frees no record; they must be drained first.
    delete queue;
}
}  // namespace

exce_class::exce_class(std::string message, std::string expression, std::string function, std::string hint,
                       const char* source_file, std::int32_t line, std::int32_t kind)
    : m_message(std::move(message)), m_expression(std::move(expression)), m_function(std::move(function)),
      m_hint(std::move(hint)), m_source_file(source_file), m_line(line), m_kind(kind)
{
    s_live_records.fetch_add(1, std::memory_order_relaxed);
}

// Written out so that a copy is counted too, as the destructor subtracts for every record. The
// source file is copied as a pointer, so its text must outlive all copies.
exce_class::exce_class(const exce_class& other)
    : m_message(other.m_message), m_expression(other.m_expression), m_function(other.m_function), m_hint(other.m_hint),
      m_source_file(other.m_source_file), m_line(other.m_line), m_kind(other.m_kind)
{
    s_live_records.fetch_add(1, std::memory_order_relaxed);
}

exce_class::~exce_class() { s_live_records.fetch_sub(1, std::memory_order_relaxed); }

std::int64_t exce_class::live_count() { return s_live_records.load(std::memory_order_relaxed); }

UTL_locked_queue<exce_class*>* MACIBM_error_queue() { return s_queues.errors.load(); }
UTL_locked_queue<exce_class*>* MACIBM_fatal_queue() { return s_queues.fatal.load(); }

void UTL_error_queues_create()
{
    // The exchange hands back the previous queue, so a second create frees the old one with its
    // records instead of leaking it.
    free_queue(s_queues.errors.exchange(new UTL_locked_queue<exce_class*>()));
    free_queue(s_queues.fatal.exchange(new UTL_locked_queue<exce_class*>()));
}

void UTL_error_queues_destroy()
{
    // The pointer becomes null before the queue is freed, so later posts find no queue and return
    // false.
    free_queue(s_queues.errors.exchange(nullptr));
    free_queue(s_queues.fatal.exchange(nullptr));
}

bool MACIBM_post_thread_error(const exce_class& report)
{
    UTL_locked_queue<exce_class*>* queue = nullptr;
    if (report.m_kind >= 1 && report.m_kind <= 3) queue = s_queues.errors.load();
    else if (report.m_kind == 4 || report.m_kind == 5) queue = s_queues.fatal.load();
    if (!queue) return false;
    // Ownership passes to the queue: whoever pops the record must delete it.
    queue->push(new exce_class(report));
    return true;
}

bool MACIBM_route_thread_alert(const std::string& line1, const std::string& line2, const std::string& line3,
                               const std::string& line4, int kind, const char* file, int line)
{
    if (!MACIBM_threads_running() || MACIBM_is_main_thread()) return false;
    if (kind == 5) UTL_log(UTL_LOG_ERROR, "SYS", "THREAD FATAL ASSERT: %s:%d", file ? file : "", line);
    MACIBM_post_thread_error(exce_class(line1, line2, line3, line4, file, line, kind));
    return kind < 4 || kind > 5;
}

namespace {
// A report thrown out of a spawned thread is queued like one raised there.
bool queue_thrown_report(std::exception_ptr error)
{
    // Rethrowing is how the type behind an exception_ptr is found. True means it was a report; any
    // other exception is left to the caller.
    try {
        std::rethrow_exception(error);
    } catch (const exce_class& report) {
        MACIBM_post_thread_error(report);
        return true;
    } catch (...) {
        return false;
    }
}

// Linking the messaging layer routes workers' reports into its queues.
const bool s_router_installed = (UTL_set_thread_alert_router(&MACIBM_route_thread_alert),
                                 UTL_set_thread_exception_handler(&queue_thrown_report), true);
}  // namespace
