#pragma once
// The rate at which bytes arrive over the last few seconds, as a link carries them: counted as
// they come in, not per finished download, so it matches the link whatever the number of
// transfers sharing it, and it falls as soon as nothing arrives, down to 0.
#include <deque>

class INS_arrival_rate {
public:
    // window_seconds: how far back the rate looks.
    explicit INS_arrival_rate(double window_seconds = 3.0) : m_window(window_seconds) {}

    // Notes the bytes received so far at a time (seconds of a monotonic clock; neither goes
    // down). Call it often (every poll): samples closer together than a thirtieth of the window
    // are left out.
    void sample(double seconds, double bytes);
    // Thousands of bytes per second at a time, given the bytes received by then: what came in
    // over the last window (the count a window back read between the samples around it), or
    // since the first sample while the transfer is younger than that. Never rises while the
    // bytes stay the same. 0 before any time has passed.
    double rate(double seconds, double bytes) const;

private:
    struct point {
        double seconds;
        double bytes;
    };
    double m_window;
    std::deque<point> m_points;
};
