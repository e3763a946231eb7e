#include "app/Installer-f/utils/INS_arrival_rate.h"

void INS_arrival_rate::sample(double seconds, double bytes)
{
    if (!m_points.empty() && seconds - m_points.back().seconds < m_window / 30) return;
    m_points.push_back({seconds, bytes});
    // The last sample at least a window old stays: the count a window back is read from it.
    while (m_points.size() > 1 && m_points[1].seconds <= seconds - m_window) m_points.pop_front();
}

double INS_arrival_rate::rate(double seconds, double bytes) const
{
    if (m_points.empty()) return 0;
    const double start = seconds - m_window;
    const point& first = m_points.front();
    if (start <= first.seconds) {
        const double elapsed = seconds - first.seconds;
        return elapsed > 0 && bytes > first.bytes ? (bytes - first.bytes) / elapsed / 1000.0 : 0;
    }
    // The count at the window's start, between the samples around it (or the last one and now).
    point before = first, after{seconds, bytes};
    for (const point& p : m_points) {
        if (p.seconds > start) {
            after = p;
            break;
        }
        before = p;
    }
    double at_start = before.bytes;
    if (after.seconds > before.seconds)
        at_start += (after.bytes - before.bytes) * (start - before.seconds) / (after.seconds - before.seconds);
    return bytes > at_start ? (bytes - at_start) / m_window / 1000.0 : 0;
}
