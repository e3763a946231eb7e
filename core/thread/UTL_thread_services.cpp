// The shell's thread services: the main thread, thread spawning with a start handshake, the
// worker pool's lifetime. Errors raised on other threads reach the main thread through the
// messaging layer's queues (the alert hook's router), which its owner creates beside these.
#include "core/thread/UTL_pool.h"
#include "core/thread/UTL_thread.h"

#include "core/types/UTL_log.h"
#include "core/types/UTL_memory.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_string.h"

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <new>
#include <string>

namespace {

// The services' state, from MACIBM_threads_init to MACIBM_threads_shutdown.
struct thread_services {
    std::atomic<std::uint32_t> main_thread_id{0};
    std::atomic<bool> running{false};
    std::atomic<UTL_thread_pool*> pool{nullptr};
    std::atomic<UTL_thread_exception_handler> exception_handler{nullptr};
    UTL_worker_gl_hooks gl_hooks;  // main thread writes it before threads start
};
thread_services s_services;

// Lives on the spawner's stack until the new thread has signalled.
struct spawn_record {
    UTL_thread_proc proc;
    void* parameter;
    UTL_locked_queue<void*>* handshake;
    void* gl_context;
};

// Detaches the thread's GL context however its routine ends.
struct gl_attachment {
    void* context;
    bool (*attach)(void*);
    ~gl_attachment()
    {
        if (context && attach) attach(nullptr);
    }
};

std::uintptr_t thread_entry(void* arg)
{
    auto* record = static_cast<spawn_record*>(arg);
    const UTL_thread_proc proc = record->proc;
    void* const parameter = record->parameter;
    gl_attachment gl{record->gl_context, s_services.gl_hooks.attach};
    if (gl.context && gl.attach && !gl.attach(gl.context)) gl.context = nullptr;
    record->handshake->push(nullptr);  // the record is not touched after this
    try {
        return proc(parameter);
    } catch (const std::bad_alloc&) {
        UTL_out_of_memory();
        return 0;
    } catch (...) {
        UTL_thread_exception_handler handler = s_services.exception_handler.load();
        if (handler && handler(std::current_exception())) return 0;
        throw;
    }
}

}  // namespace

UTL_thread_exception_handler UTL_set_thread_exception_handler(UTL_thread_exception_handler handler)
{
    return s_services.exception_handler.exchange(handler);
}

void UTL_set_worker_gl_hooks(const UTL_worker_gl_hooks& hooks) { s_services.gl_hooks = hooks; }

void MACIBM_threads_init()
{
    // A developer's timing option: the main thread stays on processor 0.
    if (g_command_line.has_option("--lock_main_thread")) {
        cpu_set_t before, only_first;
        CPU_ZERO(&before);
        pthread_getaffinity_np(pthread_self(), sizeof before, &before);
        unsigned long mask = 0;
        for (int cpu = 0; cpu < 32; ++cpu)
            if (CPU_ISSET(cpu, &before)) mask |= 1ul << cpu;
        CPU_ZERO(&only_first);
        CPU_SET(0, &only_first);
        if (pthread_setaffinity_np(pthread_self(), sizeof only_first, &only_first) == 0)
            UTL_log_raw(UTL_string_printf("Thread affinity was %lu is now 1.\n", mask).c_str());
    }
    s_services.main_thread_id.store(UTL_current_thread_id());
    s_services.running.store(true);
}

void MACIBM_threads_shutdown()
{
    if (UTL_thread_pool* pool = s_services.pool.exchange(nullptr)) {
        pool->shutdown();
        delete pool;
    }
    // No worker posts any more: what requests and workers handed over after the last frame runs.
    UTL_runloop_run_last_pass();
    UTL_runloop_shutdown();
    s_services.running.store(false);
    UTL_log_raw("Clean exit from threads.\n");
}

bool MACIBM_threads_running() { return s_services.running.load(); }

bool MACIBM_is_main_thread() { return UTL_current_thread_id() == s_services.main_thread_id.load(); }

void MACIBM_spawn_thread(UTL_thread_proc proc, void* parameter, UTL_thread_handle* handle, std::uint32_t* thread_id,
                         UTL_thread_handle* handle_copy, bool wants_gl)
{
    UTL_locked_queue<void*> handshake;
    // Contexts are made only where the main window's context lives.
    void* gl = wants_gl && MACIBM_is_main_thread() && s_services.gl_hooks.create ? s_services.gl_hooks.create()
                                                                                 : nullptr;
    spawn_record record{proc, parameter, &handshake, gl};
    UTL_thread_handle started;
    UTL_create_thread(&thread_entry, &record, &started, thread_id, handle_copy);
    if (handle) *handle = started;
    // A thread that was never created would never signal.
    if (!started) return;
    void* item = nullptr;
    handshake.pop(-1, item);
}

void MACIBM_start_worker_pool()
{
    const int processors = UTL_processor_count();
    UTL_log_raw(UTL_string_printf("CPU count        : %d\n", processors).c_str());
    const char* num_workers = nullptr;
    std::string value;
    if (g_command_line.has_option("--num_workers")) {
        value = g_command_line.get_option("--num_workers");
        num_workers = value.c_str();
    }
    delete s_services.pool.exchange(new UTL_thread_pool(UTL_thread_pool::choose_worker_count(processors, num_workers)));
    UTL_runloop_init();
}

UTL_thread_pool* MACIBM_worker_pool() { return s_services.pool.load(); }
