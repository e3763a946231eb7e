/*
 * Threads a doubly linked list through the objects themselves: construction pushes at the head,
 * destruction splices out, and a notification walks from the head.
 */
#include "messaging/UTL_notifiable.h"

namespace {
// Constant-initialised: members built by static initialisers join before main.
constinit UTL_notifiable* s_head = nullptr;
}  // namespace

UTL_notifiable::UTL_notifiable() : m_next(s_head)
{
    if (s_head) s_head->m_prev = this;
    s_head = this;
}

UTL_notifiable::~UTL_notifiable()
{
    if (m_prev) m_prev->m_next = m_next;
    else if (s_head == this) s_head = m_next;
    if (m_next) m_next->m_prev = m_prev;
}

void UTL_notify_all(std::uint32_t code, std::uint32_t sub_code, std::int64_t value)
{
    for (UTL_notifiable* n = s_head; n;) {
        n->notify(code, sub_code, value);
        // Read after the call, so neighbours destroyed during notify have already been spliced
        // out.
        n = n->m_next;
    }
}
