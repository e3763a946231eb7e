// Every test process starts with a home and XDG folders of the tests' own, never the user's:
// code under test reads the known installations and the preferences from there, and a developer
// who ran the demo has an installation registered. A test that needs other folders sets them in
// its body, which runs after this.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const bool s_test_home = [] {
    const std::string home = TALVOR_TEST_HOME;
    ::mkdir(home.c_str(), 0755);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    // The data folder is the process's own: what runs remember there (known installations, the
    // directory's address) must not leak between tests that run side by side.
    static const pid_t owner = ::getpid();
    static const std::string data = home + "/data/" + std::to_string(owner);
    ::mkdir((home + "/data").c_str(), 0755);
    ::mkdir(data.c_str(), 0755);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::atexit([] {
        // A forked child (a death test) that exits leaves its parent's folder alone.
        if (::getpid() != owner) return;
        std::error_code ignored;
        std::filesystem::remove_all(data, ignored);
    });
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    return true;
}();

}  // namespace
