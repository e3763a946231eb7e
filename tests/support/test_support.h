#pragma once
// Helpers shared by the tests: a temporary folder, a recording error reporter, a settable clock.
#include "core/types/UTL_hooks.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace talvor_test {

// How long a call that must return promptly (an abort, a destruction that wakes a waiting thread)
// may take before a test calls it stuck: far beyond what a loaded machine adds to it, and far
// below k_never, the wait that such a test sets up for the call not to sit out.
constexpr std::chrono::seconds k_prompt_limit{60};
constexpr std::chrono::seconds k_never{3600};

// A fresh folder under the system temporary folder, removed with everything in it.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    // The folder as the core writes folder paths: ending with "/".
    std::string str() const { return m_path.string() + "/"; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }
private:
    std::filesystem::path m_path;
};

// What gtest captured from stdout, without the "<label>: <n> usec" lines the program prints when
// a timed step runs long; a loaded machine prints them at any frame.
std::string captured_stdout();

// Writes a whole file (creating its folders).
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);
// What a preference file says of the keys a test is about: its header line ("I"), its version
// line, then each of its lines whose key is among keys, in the file's order. Other keys (one a
// later change stores) do not change it.
std::vector<std::string> pref_lines_of(const std::filesystem::path& path, const std::vector<std::string>& keys);

struct alert_record {
    std::string lines[4];
    int kind = 0;
    // Where the report says it was raised.
    std::string file;
    int line = 0;
};

// Installs itself as the error reporter for its lifetime and records every alert; fatal kinds
// are recorded too instead of ending the test process.
// Points the program log at a temporary file for its lifetime; text() reads what was logged.
class log_capture {
public:
    log_capture();
    ~log_capture();
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;
    std::string text();
    const temp_dir& dir() const { return m_dir; }
private:
    temp_dir m_dir;
};

class alert_recorder {
public:
    alert_recorder();
    ~alert_recorder();
    std::vector<alert_record> alerts() const;
private:
    MACIBM_alert_fn m_previous;
};

// A disk that fills up for its lifetime: the file layer's writes go through while `writes` of
// them are left, and every later one fails with ENOSPC, until the test makes room.
class full_disk_after {
public:
    explicit full_disk_after(int writes);
    ~full_disk_after();
    // From now on `writes` more go through, then the disk is full again.
    void room_for(int writes);
    full_disk_after(const full_disk_after&) = delete;
    full_disk_after& operator=(const full_disk_after&) = delete;
private:
    long (*m_previous)(int, const void*, std::size_t);
};

// True under CI (CI set to "true").
bool running_in_ci();
// True under CI: there a window test that cannot open its window fails, since a skip would let a
// broken display or GL stack pass unseen.
bool windows_required();

}  // namespace talvor_test

// For a window test whose window did not open: a skip at a desk without a display, a failure
// under CI. Returns from the calling test or SetUp, like GTEST_SKIP.
#define TALVOR_WINDOW_MISSING(what)                                                       \
    do {                                                                                  \
        if (::talvor_test::windows_required())                                            \
            GTEST_FAIL() << what << " (under CI every window test must open its window)"; \
        else GTEST_SKIP() << what;                                                        \
    } while (0)
