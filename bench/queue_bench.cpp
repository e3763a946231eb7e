// Throughput of the pipeline's bounded queue and of the locked queue with 4 producers and
// 4 consumers; items per second counts items through the queue.
#include "core/thread/UTL_queue.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int k_producers = 4;
constexpr int k_batch = 1000;  // items per producer (and per consumer) per iteration

UTL_fifo<void*>& fifo_of(int slots)
{
    static UTL_fifo<void*> small(32), large(400);
    return slots == 32 ? small : large;
}

// Threads 0-3 produce, 4-7 consume; every thread runs the same number of iterations, so each
// run leaves the queue empty.
void fifo_4x4(benchmark::State& state)
{
    UTL_fifo<void*>& q = fifo_of(static_cast<int>(state.range(0)));
    const bool producer = state.thread_index() < k_producers;
    for (auto _ : state) {
        for (int i = 0; i < k_batch; ++i) {
            if (producer) {
                q.push(reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1)), -1);
            } else {
                void* item = nullptr;
                q.pop(-1, item);
                benchmark::DoNotOptimize(item);
            }
        }
    }
    if (!producer) state.SetItemsProcessed(state.iterations() * k_batch);
}
BENCHMARK(fifo_4x4)->Arg(32)->Arg(400)->Threads(2 * k_producers)->UseRealTime();

void locked_queue_4x4(benchmark::State& state)
{
    static UTL_locked_queue<void*> q;
    const bool producer = state.thread_index() < k_producers;
    for (auto _ : state) {
        for (int i = 0; i < k_batch; ++i) {
            if (producer) {
                q.push(reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1)));
            } else {
                void* item = nullptr;
                q.pop(-1, item);
                benchmark::DoNotOptimize(item);
            }
        }
    }
    if (!producer) state.SetItemsProcessed(state.iterations() * k_batch);
}
BENCHMARK(locked_queue_4x4)->Threads(2 * k_producers)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
