#pragma once
// The program's only door to operating-system threads: starting, joining and naming threads,
// thread-local slots, and the shell's thread services (main thread, spawning).
#include "core/thread/UTL_clock.h"
#include "core/thread/UTL_lock.h"
#include "core/thread/UTL_semaphore.h"

#include <cstdint>
#include <exception>
#include <pthread.h>

// A thread's start routine; its result is the thread's exit code.
using UTL_thread_proc = std::uintptr_t (*)(void* parameter);

struct UTL_thread_handle {
    pthread_t thread{};
    bool valid = false;
    explicit operator bool() const { return valid; }
};

// Starts a thread with the default stack size. Both handles name the same thread; join it once.
// On failure both handles are invalid and a fatal error has been reported.
void UTL_create_thread(UTL_thread_proc proc, void* parameter, UTL_thread_handle* handle, std::uint32_t* thread_id,
                       UTL_thread_handle* handle_copy);
// Waits for the thread to end, releases the handle and returns the exit code.
std::uintptr_t UTL_join_thread(UTL_thread_handle& thread);
// Ends the calling thread (unwinds its stack). Threads of the pool and the pipeline return instead.
[[noreturn]] void UTL_exit_thread(std::uintptr_t exit_code);

// Names the calling thread for debuggers and tools; cut to the system's 15 bytes.
void UTL_set_thread_name(const char* name);
// Small process-unique id of the calling thread, never 0.
std::uint32_t UTL_current_thread_id();
int UTL_processor_count();

using UTL_tls_index = pthread_key_t;
UTL_tls_index UTL_tls_allocate();
void* UTL_tls_get(UTL_tls_index index);
void UTL_tls_set(UTL_tls_index index, void* value);

// ---- Thread services of the shell ---------------------------------------------------------------
// Started on the main thread at start-up; records the main thread.
void MACIBM_threads_init();
// Stops the worker pool, runs the run loop's last pass and stops it.
void MACIBM_threads_shutdown();
bool MACIBM_threads_running();
// True on the thread that ran MACIBM_threads_init (false for everyone before it).
bool MACIBM_is_main_thread();
// Starts a thread through UTL_create_thread and returns once it runs. With wants_gl, and when
// called on the main thread, the thread runs with a GL context of its own that shares the main
// window's objects (when the window manager can make one).
void MACIBM_spawn_thread(UTL_thread_proc proc, void* parameter, UTL_thread_handle* handle, std::uint32_t* thread_id,
                         UTL_thread_handle* handle_copy, bool wants_gl);
// The shell's worker pool, sized from the processor count and "--num_workers"; also creates the
// run loop. MACIBM_worker_pool (core/thread/UTL_pool.h) gives it.
void MACIBM_start_worker_pool();
// Where spawned threads get their GL contexts; the window manager installs it, nothing by
// default. create runs on the main thread and answers null when no context can be had; attach
// runs on the new thread with the context before its routine and with null after it.
struct UTL_worker_gl_hooks {
    void* (*create)() = nullptr;
    bool (*attach)(void* context) = nullptr;
};
void UTL_set_worker_gl_hooks(const UTL_worker_gl_hooks& hooks);
// What a thread started by MACIBM_spawn_thread does with an exception it let escape: the handler
// answers true when it took care of it. The messaging layer installs one that queues its error
// records for the main thread; without a handler, or when it declines, the process ends.
using UTL_thread_exception_handler = bool (*)(std::exception_ptr error);
UTL_thread_exception_handler UTL_set_thread_exception_handler(UTL_thread_exception_handler handler);
