/*
 * Keeps both halves of each link in step: a listener's set of broadcasters and a broadcaster's set
 * of listeners change together, whichever side goes first. Broadcasts in progress form a chain of
 * stack frames starting at m_active, through which a destructor tells every nested call that its
 * object is gone. Postcards build on this and relink each listener when copied.
 */
#include "messaging/UTL_broadcaster.h"

#include <vector>

UTL_listener::~UTL_listener()
{
    for (UTL_broadcaster* b : m_broadcasters) b->m_listeners.erase(this);
    m_broadcasters.clear();
}

UTL_broadcaster::~UTL_broadcaster()
{
    for (broadcast_frame* f = m_active; f; f = f->outer) f->broadcaster_gone = true;
    unlink_all();
}

void UTL_broadcaster::link(UTL_listener* listener)
{
    if (!listener) return;
    m_listeners.insert(listener);
    listener->m_broadcasters.insert(this);
}

void UTL_broadcaster::unlink_all()
{
    for (UTL_listener* l : m_listeners) l->m_broadcasters.erase(this);
    m_listeners.clear();
}

void UTL_broadcaster::broadcast(std::uint64_t message, std::uint64_t parameter)
{
    // A receiver may destroy any listener or this broadcaster: call from a snapshot, skip the
    // listeners unlinked meanwhile, and stop when the broadcaster is gone.
    const std::vector<UTL_listener*> snapshot(m_listeners.begin(), m_listeners.end());
    broadcast_frame frame{false, m_active};
    m_active = &frame;
    for (UTL_listener* l : snapshot) {
        // The old pointer is only compared here, never followed, until the live set confirms it.
        // Listeners linked during the call wait for the next broadcast.
        if (!m_listeners.count(l)) continue;
        l->receive(message, parameter);
        // Leaves without touching m_active, which died with the object; frame is still valid on
        // this stack.
        if (frame.broadcaster_gone) return;
    }
    m_active = frame.outer;
}

UTL_postcard::UTL_postcard(UTL_listener* listener, std::uint64_t message, std::uint64_t parameter)
    : m_message(message), m_parameter(parameter)
{
    link(listener);
}

UTL_postcard::UTL_postcard(const UTL_postcard& other)
    : UTL_broadcaster(), m_message(other.m_message), m_parameter(other.m_parameter)
{
    for (UTL_listener* l : other.listeners()) link(l);
}

UTL_postcard& UTL_postcard::operator=(const UTL_postcard& other)
{
    // Without this test unlink_all would empty the very set that is copied below.
    if (this == &other) return *this;
    unlink_all();
    m_message = other.m_message;
    m_parameter = other.m_parameter;
    for (UTL_listener* l : other.listeners()) link(l);
    return *this;
}
