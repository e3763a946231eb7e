// Every test process starts with a home and XDG folders of the tests' own, never the user's:
// code under test reads the known installations and the preferences from there, and a developer
// who ran the demo has an installation registered. A test that needs other folders sets them in
// its body, which runs after this.
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

const bool s_test_home = [] {
    const std::string home = TALVOR_TEST_HOME;
    ::mkdir(home.c_str(), 0755);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    return true;
}();

}  // namespace
