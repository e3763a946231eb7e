/*
 * Wraps pthreads behind the program's own calls for starting, joining, ending and naming threads
 * and for thread-specific slots. A new thread's id is drawn from an atomic counter before the
 * thread exists, travels to it in a small heap record and lands in a thread-local variable, so
 * creator and thread agree on the number. A thread started by other means draws from the same
 * counter when it first asks for its id.
 */
#include "core/thread/UTL_thread.h"

#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace {

std::atomic<std::uint32_t> s_next_thread_id{1};
thread_local std::uint32_t t_thread_id = 0;

struct thread_start {
    UTL_thread_proc proc;
    void* parameter;
    std::uint32_t id;
};

void* thread_trampoline(void* arg)
{
    thread_start start = *static_cast<thread_start*>(arg);
    // Once pthread_create succeeds the record belongs to the new thread. It is freed before the
    // routine runs, so a routine that ends through UTL_exit_thread does not leave it behind.
    delete static_cast<thread_start*>(arg);
    t_thread_id = start.id;
    return reinterpret_cast<void*>(start.proc(start.parameter));
}

}  // namespace

void UTL_create_thread(UTL_thread_proc proc, void* parameter, UTL_thread_handle* handle, std::uint32_t* thread_id,
                       UTL_thread_handle* handle_copy)
{
    UTL_thread_handle result;
    const std::uint32_t id = s_next_thread_id.fetch_add(1);
    auto* start = new thread_start{proc, parameter, id};
    const int err = pthread_create(&result.thread, nullptr, &thread_trampoline, start);
    if (err == 0) {
        result.valid = true;
    } else {
        // No thread took the record over, so it still belongs to this function.
        delete start;
        // pthread_create returns its error directly, so a failure is always reported.
        MACIBM_alert("\"CreateThread\" OS error", UTL_string_printf("err=%f", static_cast<double>(err)), "", "", 5,
                     "core/thread/UTL_thread", 113);
    }
    if (handle) *handle = result;
    if (handle_copy) *handle_copy = result;
    if (thread_id) *thread_id = result.valid ? id : 0;
}

std::uintptr_t UTL_join_thread(UTL_thread_handle& thread)
{
    void* exit_code = nullptr;
    // An invalid handle skips pthread_join and yields ESRCH: joining again through the same handle
    // logs a line and returns 0.
    const int err = thread.valid ? pthread_join(thread.thread, &exit_code) : ESRCH;
    if (err != 0) {
        UTL_log_raw(
            UTL_string_printf("Wait on thread for cleanup failed with %u.\n", static_cast<unsigned>(err)).c_str());
    }
    thread.valid = false;
    return reinterpret_cast<std::uintptr_t>(exit_code);
}

void UTL_exit_thread(std::uintptr_t exit_code) { pthread_exit(reinterpret_cast<void*>(exit_code)); }

void UTL_set_thread_name(const char* name)
{
    // The system takes 15 bytes; a longer name would be refused whole. Never split a character.
    char cut[16];
    std::strncpy(cut, name ? name : "", sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    std::size_t length = std::strlen(cut);
    // name[length] is the first byte dropped. While it is a UTF-8 continuation byte, the cut lies
    // inside a character and moves back. With 14 ASCII letters and then a two-byte character,
    // length goes from 15 to 14, where the lead byte stops the loop.
    if (name && std::strlen(name) > length)
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) cut[--length] = '\0';
    pthread_setname_np(pthread_self(), cut);
}

std::uint32_t UTL_current_thread_id()
{
    if (t_thread_id == 0) t_thread_id = s_next_thread_id.fetch_add(1);
    return t_thread_id;
}

int UTL_processor_count()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : static_cast<int>(n);
}

UTL_tls_index UTL_tls_allocate()
{
    UTL_tls_index index{};
    if (pthread_key_create(&index, nullptr) != 0) {
        MACIBM_alert("rel_assert Error! Possibly an out of range vector! Attach the debugger and see who called this!",
                     "g_cur_gl_ctx != TLS_OUT_OF_INDEXES", "UTL_tls_allocate", "Please report this to Brindel.", 5,
                     "core/thread/UTL_thread", 176);
        return static_cast<UTL_tls_index>(-1);
    }
    return index;
}

void* UTL_tls_get(UTL_tls_index index) { return pthread_getspecific(index); }
void UTL_tls_set(UTL_tls_index index, void* value) { pthread_setspecific(index, value); }
