#pragma once
// Critical sections: re-entrant for the owning thread, as the callers rely on.
#include <mutex>

class UTL_critical_section {
public:
    void enter() { m_mutex.lock(); }
    void leave() { m_mutex.unlock(); }
    bool try_enter() { return m_mutex.try_lock(); }

    // For std::lock_guard and friends.
    void lock() { enter(); }
    void unlock() { leave(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for its scope; a null section is allowed and holds nothing.
class UTL_lock_guard {
public:
    explicit UTL_lock_guard(UTL_critical_section* section) : m_section(section)
    {
        if (m_section) m_section->enter();
    }
    explicit UTL_lock_guard(UTL_critical_section& section) : UTL_lock_guard(&section) {}
    ~UTL_lock_guard()
    {
        if (m_section) m_section->leave();
    }
    UTL_lock_guard(const UTL_lock_guard&) = delete;
    UTL_lock_guard& operator=(const UTL_lock_guard&) = delete;

private:
    UTL_critical_section* m_section;
};
