#include "tests/app/frame_probe.h"

#include "tests/support/test_support.h"

#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace talvor_app_test {

frame_probe::frame_probe(std::string path) : m_path(std::move(path))
{
    talvor_test::write_file(m_path, "");
    m_watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Reading an empty file reports no access: the program's first look at the table is silent.
    if (m_watch >= 0 && inotify_add_watch(m_watch, m_path.c_str(), IN_ACCESS) < 0) {
        close(m_watch);
        m_watch = -1;
    }
}

frame_probe::~frame_probe()
{
    if (m_watch >= 0) close(m_watch);
}

bool frame_probe::wait_passes(int passes, std::chrono::seconds limit)
{
    if (m_watch < 0) return false;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (int i = 0; i < passes; ++i) {
        {
            // A line of one field: no mount point, so the program sees the same mounts.
            std::ofstream table(m_path, std::ios::app);
            table << "#" << ++m_changes << "\n";
        }
        bool read = false;
        while (!read) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{m_watch, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            alignas(inotify_event) char events[4096];
            // Every event is an access to the one file watched.
            read = ::read(m_watch, events, sizeof events) > 0;
        }
    }
    return true;
}

}  // namespace talvor_app_test
