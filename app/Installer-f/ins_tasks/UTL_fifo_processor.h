#pragma once
// One stage of a transfer pipeline: worker threads take records from an input queue, turn each
// into exactly one output record through process() and put it into the output queue, until each
// takes an end marker (null). Stages are chained by sharing queues; the creator owns the queues
// and destroys them after the stages.
//
// Construction and teardown, in C++ terms:
// - The workers call process(), which the derived class defines, so they may only start once the
//   derived object is complete: a stage's constructor calls start_workers() as its last statement.
// - For the same reason a stage's destructor calls stop_workers() first, before any of its own
//   members go; the base destructor only checks that this happened.
// - A stage is destroyed through its own type (the base destructor is protected, not virtual).
// - With several stages reading one queue, call finish_input() on all of them before destroying
//   any, or one stage's workers may take another's end markers.
// - Destroy a stage only when its output queue will not stay full: a worker blocked on a full
//   output queue never reaches its end marker.
#include "core/types/UTL_hooks.h"
#include "core/thread/UTL_queue.h"
#include "core/thread/UTL_thread.h"
#include "core/types/UTL_string.h"
#include "core/types/UTL_log.h"

#include <atomic>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

template <class In, class Out>
class UTL_fifo_processor {
public:
    UTL_fifo_processor(const UTL_fifo_processor&) = delete;
    UTL_fifo_processor& operator=(const UTL_fifo_processor&) = delete;

    // Queues one end marker per worker so that all of them stop; later calls do nothing.
    void finish_input()
    {
        if (m_input_finished) return;
        for (std::size_t i = 0; i < m_workers.size(); ++i) m_input->push(m_end_marker, -1);
        m_input_finished = true;
    }

    const std::string& name() const { return m_name; }
    int worker_count() const { return static_cast<int>(m_workers.size()); }
    // True while one worker sits out a penalty.
    bool in_penalty_box() const { return m_box_occupied.load() == 1; }

    // Time totals in milliseconds over all workers that have finished.
    std::int32_t waiting_for_input_ms() const { return m_wait_input_ms.load(); }
    std::int32_t working_ms() const { return m_working_ms.load(); }
    std::int32_t waiting_for_output_ms() const { return m_wait_output_ms.load(); }

protected:
    // The stage's name, its input and output queues (not owned). Starts no threads.
    UTL_fifo_processor(const char* name, UTL_fifo<In>* input, UTL_fifo<Out>* output)
        : m_name(name ? name : ""), m_input(input), m_output(output), m_penalty_box(0, "&m_penalty_box")
    {
    }

    ~UTL_fifo_processor()
    {
        // A stage must have joined its workers in its own destructor (see the top of this file).
        rel_assert(m_workers.empty());
        print_time_shares();
    }

    // Takes ownership of the input record (frees it or moves it into the output), stores exactly
    // one output record (or none, having given the input back) and returns a pause in seconds (0
    // or less: none). Failures travel in the
    // output's error record, never as exceptions.
    virtual float process(In& input, Out& output) = 0;
    // Runs on each worker's thread after it has left its loop.
    virtual void worker_finished() {}
    // Asked before each record is taken: a pause in seconds to sit out first (0: none). Lets
    // stages that share a resource (the readers of one server) pause together, holding nothing.
    virtual float pause_before_input() { return 0; }

    // Called by the stage's constructor as its very last statement.
    void start_workers(int count)
    {
        for (int i = 0; i < count; ++i) {
            worker w;
            UTL_create_thread(&worker_main, this, &w.handle, &w.id, nullptr);
            if (w.handle) m_workers.push_back(w);
        }
    }

    // Called by the stage's destructor first: wakes a worker in the penalty box (and keeps the box
    // closed from then on), queues the end markers unless finish_input() did, joins every worker.
    void stop_workers()
    {
        close_penalty_box();
        if (!m_workers.empty()) finish_input();
        for (worker& w : m_workers) UTL_join_thread(w.handle);
        m_workers.clear();
    }

    // Ends the pause of a worker in the penalty box and makes every later penalty a no-op; for an
    // abort and for teardown. Returns once no worker sits in the box.
    void close_penalty_box()
    {
        m_box_closed.store(true);
        if (m_box_occupied.load() == 1) {
            m_penalty_box.release();
            while (m_box_occupied.load() == 1) pause_hint();
        }
    }

    // For process(): puts its input back at the end of the input queue, for another worker (of
    // this stage or another one on the same queue), if there is room; process() then stores no
    // output record (null) for it. False when the queue is full (the input stays with the caller).
    bool give_back(In& input)
    {
        if (!m_input->push(input, 0)) return false;
        input = In{};
        return true;
    }

    // Ends the pause of a worker in the penalty box now, without closing the box.
    void end_penalty()
    {
        if (m_box_occupied.load() == 1) m_penalty_box.release();
    }

    // One worker at a time pauses; the others go on. The closed flag is checked after taking the
    // seat, so a close that came just before cannot leave a worker waiting out a whole penalty.
    // process() may pause here too, holding its record.
    void sit_out(float penalty)
    {
        int expected = 0;
        if (!m_box_occupied.compare_exchange_strong(expected, 1)) return;
        if (!m_box_closed.load()) {
            const double ms = static_cast<double>(penalty) * 1000.0;
            const int timeout = ms >= 2147483647.0 ? 2147483647 : static_cast<int>(ms);
            m_penalty_box.wait(timeout);
        }
        m_box_occupied.store(0);
    }

private:
    struct worker {
        UTL_thread_handle handle;
        std::uint32_t id = 0;
    };

    static std::uintptr_t worker_main(void* self)
    {
        static_cast<UTL_fifo_processor*>(self)->fifo_processor_worker();
        return 0;
    }

    static void pause_hint()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
    }

    void fifo_processor_worker()
    {
        std::uint64_t wait_input = 0, working = 0, wait_output = 0;
        std::uint64_t t0 = UTL_usec_now();
        for (;;) {
            for (float pause = pause_before_input(); pause > 0.0f && !m_box_closed.load(); pause = pause_before_input())
                sit_out(pause);
            In input{};
            m_input->pop(-1, input);
            const std::uint64_t t1 = UTL_usec_now();
            wait_input += t1 - t0;
            if (input == m_end_marker) break;

            Out output{};
            const float penalty = process(input, output);
            const std::uint64_t t2 = UTL_usec_now();
            working += t2 - t1;

            // No output: process() gave its input back (give_back).
            if (output != Out{}) m_output->push(output, -1);
            const std::uint64_t t3 = UTL_usec_now();
            wait_output += t3 - t2;
            t0 = t3;

            if (penalty > 0.0f) sit_out(penalty);
        }
        m_wait_input_ms.fetch_add(static_cast<std::int32_t>(wait_input / 1000));
        m_wait_output_ms.fetch_add(static_cast<std::int32_t>(wait_output / 1000));
        m_working_ms.fetch_add(static_cast<std::int32_t>(working / 1000));
        worker_finished();
    }

    void print_time_shares() const
    {
        const float in = static_cast<float>(m_wait_input_ms.load());
        const float work = static_cast<float>(m_working_ms.load());
        const float out = static_cast<float>(m_wait_output_ms.load());
        const float sum = in + work + out;
        // A stage destroyed at once has measured nothing: print zeros rather than "nan".
        auto share = [sum](float part) { return sum > 0.0f ? static_cast<double>(part * 100.0f / sum) : 0.0; };
        UTL_log_raw(UTL_string_printf("%s: %.1f%% wait input, %.1f%% work, %.1f%% wait output.\n", m_name.c_str(),
                                      share(in), share(work), share(out))
                        .c_str());
    }

    std::string m_name;
    UTL_fifo<In>* m_input;
    UTL_fifo<Out>* m_output;
    const In m_end_marker{};
    std::vector<worker> m_workers;
    bool m_input_finished = false;
    UTL_semaphore m_penalty_box;
    std::atomic<int> m_box_occupied{0};
    std::atomic<bool> m_box_closed{false};
    std::atomic<std::int32_t> m_wait_input_ms{0};
    std::atomic<std::int32_t> m_wait_output_ms{0};
    std::atomic<std::int32_t> m_working_ms{0};
};

// Worker count of the stages that run one worker per processor: 1 to 8.
inline int INS_clamped_worker_count(int processors) { return processors < 1 ? 1 : (processors > 8 ? 8 : processors); }

// The first move of most stages' process: take the input record over (freed when the returned
// owner goes) and make the output record, which belongs to the next stage.
template <class In, class Out>
std::unique_ptr<In> UTL_take_record(In*& in, Out*& out)
{
    std::unique_ptr<In> owned(in);
    in = nullptr;
    out = new Out;
    return owned;
}
