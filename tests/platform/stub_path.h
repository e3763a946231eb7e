// Stub programs first in PATH, for the services that start desktop programs.
#pragma once

#include "tests/support/test_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace talvor_test {

// Puts stub programs first in PATH for the test's lifetime.
class stub_path {
public:
    // The session bus is pointed at nothing, so the desktop portal never answers before the
    // stubs (a test that wants a portal names its own bus afterwards).
    stub_path()
        : m_old(std::getenv("PATH") ? std::getenv("PATH") : ""),
          m_old_bus(std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "")
    {
        setenv("PATH", (m_dir.str() + ":" + m_old).c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvor-test-bus", 1);
    }
    ~stub_path()
    {
        setenv("PATH", m_old.c_str(), 1);
        if (m_old_bus.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else setenv("DBUS_SESSION_BUS_ADDRESS", m_old_bus.c_str(), 1);
    }
    // A script that writes each argument on a line of `log` and then runs `tail`.
    std::string add(const std::string& name, const std::string& tail)
    {
        std::string log = m_dir.file(name + ".args");
        std::string path = m_dir.file(name);
        write_file(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n" + tail + "\n");
        chmod(path.c_str(), 0755);
        return log;
    }
    std::string log_of(const std::string& name) const { return m_dir.file(name + ".args"); }

private:
    temp_dir m_dir;
    std::string m_old;
    std::string m_old_bus;
};

}  // namespace talvor_test
