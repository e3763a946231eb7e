#pragma once
// Unbounded queue of item pointers: pushes never block, pops wait with a time-out.
// It never creates, copies or deletes items.
#include "core/thread/UTL_semaphore.h"

#include <cstddef>
#include <deque>
#include <mutex>

template <class T>
class UTL_locked_queue {
public:
    explicit UTL_locked_queue(const char* name = "&q->count") : m_count(0, name) {}
    // Frees the list, not the items.
    ~UTL_locked_queue() = default;
    UTL_locked_queue(const UTL_locked_queue&) = delete;
    UTL_locked_queue& operator=(const UTL_locked_queue&) = delete;

    static UTL_locked_queue* create() { return new UTL_locked_queue(); }
    void destroy() { delete this; }

    void push(T item)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_list.push_back(item);
        }
        m_count.release();
    }

    // Inserts copies of the item before every queued one (one unit each).
    void push_front(T item, int copies = 1)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (int i = 0; i < copies; ++i) m_list.push_front(item);
        }
        for (int i = 0; i < copies; ++i) m_count.release();
    }

    // Timeout in milliseconds (0 tries, -1 waits without limit); true with the front item.
    bool pop(int timeout_ms, T& item)
    {
        for (;;) {
            if (!m_count.wait(timeout_ms)) return false;
            if (take_front(item)) return true;
            // The unit stood for an item that someone else took.
            if (timeout_ms != -1) return false;
        }
    }

    // Never waits: takes a unit if one is free, then the front item if there is one.
    bool try_pop(T& item) { return m_count.wait(0) && take_front(item); }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_list.size();
    }

private:
    bool take_front(T& item)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_list.empty()) return false;
        item = m_list.front();
        m_list.pop_front();
        return true;
    }

    mutable std::mutex m_lock;
    UTL_semaphore m_count;
    std::deque<T> m_list;
};
