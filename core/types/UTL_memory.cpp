#include "core/types/UTL_memory.h"

#include <atomic>
#include <cstdlib>

namespace {
// The emergency reserve, the flag that says it was needed, and the allocator behind both (a test's
// failing one, or malloc). Any thread.
struct memory_state {
    std::atomic<void*> reserve{nullptr};
    std::atomic<int> out_of_memory{0};
    std::atomic<UTL_allocator_fn> allocator{nullptr};
};
memory_state s_memory;

void* allocate(std::size_t size)
{
    // Some allocators answer 0 bytes with null; that is no failure.
    if (size == 0) size = 1;
    if (UTL_allocator_fn fn = s_memory.allocator.load()) return fn(size);
    return std::malloc(size);
}

// One compare-and-swap on the reserve; true when this thread took it (and freed it).
bool take_reserve()
{
    void* block = s_memory.reserve.load();
    if (!s_memory.reserve.compare_exchange_strong(block, nullptr)) return false;
    std::free(block);
    s_memory.out_of_memory.store(1);
    return true;
}
}  // namespace

void UTL_reserve_memory()
{
    void* block = std::malloc(UTL_memory_reserve_size);
    void* expected = nullptr;
    if (!s_memory.reserve.compare_exchange_strong(expected, block)) std::free(block);  // reserved already
    std::set_new_handler(&UTL_new_handler);
}

void UTL_new_handler()
{
    void* block = s_memory.reserve.load();
    if (block && s_memory.reserve.compare_exchange_strong(block, nullptr)) {
        std::free(block);
        s_memory.out_of_memory.store(1);
        return;  // operator new tries again
    }
    throw UTL_bad_alloc();
}

void UTL_release_memory_reserve()
{
    // A second lost race means another thread took the block.
    if (!take_reserve()) take_reserve();
}

void UTL_out_of_memory() { take_reserve(); }

void* UTL_malloc(std::size_t size)
{
    if (void* p = allocate(size)) return p;
    UTL_release_memory_reserve();
    if (void* p = allocate(size)) return p;
    take_reserve();
    s_memory.out_of_memory.store(1);
    return nullptr;
}

void* UTL_try_malloc(std::size_t size)
{
    void* p = allocate(size);
    if (!p) s_memory.out_of_memory.store(1);
    return p;
}

bool UTL_is_out_of_memory() { return s_memory.out_of_memory.load() != 0; }

UTL_allocator_fn UTL_set_allocator_for_testing(UTL_allocator_fn fn) { return s_memory.allocator.exchange(fn); }

void UTL_reset_memory_for_testing()
{
    std::free(s_memory.reserve.exchange(nullptr));
    s_memory.out_of_memory.store(0);
}

bool UTL_has_memory_reserve() { return s_memory.reserve.load() != nullptr; }
