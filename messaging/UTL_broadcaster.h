#pragma once
// Listeners and broadcasters keep two-way links, so either side may be destroyed first.
// Main thread only: nothing here locks.
#include <cstdint>
#include <set>

class UTL_broadcaster;

class UTL_listener {
public:
    UTL_listener() = default;
    // Unlinks from every broadcaster.
    virtual ~UTL_listener();
    UTL_listener(const UTL_listener&) = delete;
    UTL_listener& operator=(const UTL_listener&) = delete;

    virtual void receive(std::uint64_t message, std::uint64_t parameter) = 0;

private:
    friend class UTL_broadcaster;
    std::set<UTL_broadcaster*> m_broadcasters;
};

class UTL_broadcaster {
public:
    UTL_broadcaster() = default;
    // Unlinks from every listener; safe inside a broadcast of its own.
    virtual ~UTL_broadcaster();
    UTL_broadcaster(const UTL_broadcaster&) = delete;
    UTL_broadcaster& operator=(const UTL_broadcaster&) = delete;

    // Calls receive on every linked listener in ascending address order. A listener may unlink or
    // destroy itself, other listeners or this broadcaster while it is called.
    void broadcast(std::uint64_t message, std::uint64_t parameter);
    // True when no listener is linked (a postcard whose listener has been destroyed answers true).
    bool is_empty() const { return m_listeners.empty(); }

protected:
    void link(UTL_listener* listener);
    void unlink_all();
    const std::set<UTL_listener*>& listeners() const { return m_listeners; }

private:
    friend class UTL_listener;
    struct broadcast_frame {
        bool broadcaster_gone;
        broadcast_frame* outer;
    };
    std::set<UTL_listener*> m_listeners;
    broadcast_frame* m_active = nullptr;
};

// A broadcaster addressed to one listener (or none) with two message words fixed when built;
// user-interface objects hold one addressed to their controller and send it when the user acts.
class UTL_postcard : public UTL_broadcaster {
public:
    UTL_postcard(UTL_listener* listener, std::uint64_t message, std::uint64_t parameter);
    // A copy carries the same words to every listener of the original.
    UTL_postcard(const UTL_postcard& other);
    UTL_postcard& operator=(const UTL_postcard& other);
    ~UTL_postcard() override = default;

    void send() { broadcast(m_message, m_parameter); }

    std::uint64_t message() const { return m_message; }
    std::uint64_t parameter() const { return m_parameter; }

private:
    std::uint64_t m_message;
    std::uint64_t m_parameter;
};
