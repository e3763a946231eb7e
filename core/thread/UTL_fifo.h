#pragma once
// Bounded blocking queue of item pointers between pipeline stages: a full ring blocks producers,
// an empty one blocks consumers. It never creates, copies or deletes items.
#include "core/thread/UTL_semaphore.h"

#include <cstdint>
#include <mutex>
#include <vector>

template <class T>
class UTL_fifo {
public:
    explicit UTL_fifo(int slots)
        : m_free(slots > 0 ? slots : 1, "&m_free"), m_fill(0, "&m_fill"), m_slots(slots > 0 ? slots : 1)
    {
    }
    // Items still queued are neither returned nor deleted; their owner drains them first.
    ~UTL_fifo() = default;
    void destroy() { delete this; }
    UTL_fifo(const UTL_fifo&) = delete;
    UTL_fifo& operator=(const UTL_fifo&) = delete;

    // Timeout in milliseconds (0 tries, -1 waits without limit); false when no slot became free.
    bool push(T item, int timeout_ms)
    {
        if (!m_free.wait(timeout_ms)) return false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const std::int32_t slot = m_write;
            m_write = (slot + 1) % capacity();
            m_slots[slot] = item;
            ++m_queued;
        }
        m_fill.release();
        return true;
    }

    // True with the oldest item; false when none arrived within the timeout.
    bool pop(int timeout_ms, T& item)
    {
        if (!m_fill.wait(timeout_ms)) return false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const std::int32_t slot = m_read;
            m_read = (slot + 1) % capacity();
            item = m_slots[slot];
            m_slots[slot] = T();
            --m_queued;
        }
        m_free.release();
        return true;
    }

    std::int32_t capacity() const { return static_cast<std::int32_t>(m_slots.size()); }
    // Items waiting now: a moment's count, for decisions that a later push or pop may change.
    std::int32_t queued() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_queued;
    }

private:
    mutable std::mutex m_lock;
    UTL_semaphore m_free;
    UTL_semaphore m_fill;
    std::int32_t m_read = 0;
    std::int32_t m_write = 0;
    std::int32_t m_queued = 0;
    std::vector<T> m_slots;
};
