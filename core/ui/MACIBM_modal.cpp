#include "core/ui/MACIBM_modal.h"

#include <atomic>

namespace {
std::atomic<bool> g_in_modal_frame{false};
}

bool MACIBM_in_modal_frame() { return g_in_modal_frame.load(std::memory_order_relaxed); }
void MACIBM_set_in_modal_frame(bool on) { g_in_modal_frame.store(on, std::memory_order_relaxed); }
