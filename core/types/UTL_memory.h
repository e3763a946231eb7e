#pragma once
// A 75 MiB block held in reserve so that the first allocation failure is survived.
#include <cstddef>
#include <new>

constexpr std::size_t UTL_memory_reserve_size = 78643200;

// Allocates the reserve and installs UTL_new_handler as the allocation-failure handler.
void UTL_reserve_memory();
// Gives the reserve back on the first failure of operator new; afterwards throws "bad allocation".
void UTL_new_handler();
// Gives the reserve back (once) and sets the out-of-memory flag.
void UTL_release_memory_reserve();
// The same, for callers that detect a failure themselves.
void UTL_out_of_memory();
// Allocates with one retry after giving the reserve back; null (flag set) when both fail.
// Blocks are released with free().
void* UTL_malloc(std::size_t size);
// Allocates once; a failure sets the flag and gives null.
void* UTL_try_malloc(std::size_t size);
bool UTL_is_out_of_memory();

// The exception of a failure that the reserve could not absorb.
class UTL_bad_alloc : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

// Tests: replace the allocator behind UTL_malloc / UTL_try_malloc (null restores malloc), and
// reset the reserve and the flag.
using UTL_allocator_fn = void* (*)(std::size_t size);
UTL_allocator_fn UTL_set_allocator_for_testing(UTL_allocator_fn fn);
void UTL_reset_memory_for_testing();
bool UTL_has_memory_reserve();
