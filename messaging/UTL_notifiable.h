#pragma once
// Objects on one process-wide list that can all be told of a global event at once.
// Main thread only. Notifications in use: (2, 9, 0) at shutdown outside automated runs,
// (3, 0, popup window) when a popup window opens.
#include <cstdint>

class UTL_notifiable {
public:
    // Joins the list at its head.
    UTL_notifiable();
    virtual ~UTL_notifiable();
    UTL_notifiable(const UTL_notifiable&) = delete;
    UTL_notifiable& operator=(const UTL_notifiable&) = delete;

    virtual void notify(std::uint32_t code, std::uint32_t sub_code, std::int64_t value) = 0;

private:
    friend void UTL_notify_all(std::uint32_t, std::uint32_t, std::int64_t);
    UTL_notifiable* m_prev = nullptr;
    UTL_notifiable* m_next = nullptr;
};

// Notifies every member, newest first. A member may unlink or destroy other members while it is
// notified, but not itself.
void UTL_notify_all(std::uint32_t code, std::uint32_t sub_code, std::int64_t value);
