/*
 * Implements the shared test helpers: file reading and writing, and objects that redirect a
 * process-wide facility while they live. log_capture reopens the program's log in its own folder,
 * while alert_recorder and full_disk_after install a hook and put the previous one back. The hooks
 * are plain functions, so their records and counters are file-level variables shared by all
 * objects of a kind.
 */
#include "tests/support/test_support.h"

#include "core/files/FILE_ofstream.h"
#include "core/files/FILE_ops.h"
#include "core/types/UTL_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace talvor_test {

temp_dir::temp_dir()
{
    // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "talvor_test_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

temp_dir::~temp_dir()
{
    // The error_code overload reports a failed removal without throwing, as a destructor must not
    // throw.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string captured_stdout()
{
    // Drops a whole line such as "draw: 1200 usec", with its line break.
    static const std::regex timing("[^\n]*: [0-9]+ usec\n");
    return std::regex_replace(testing::internal::GetCapturedStdout(), timing, "");
}

void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> pref_lines_of(const std::filesystem::path& path, const std::vector<std::string>& keys)
{
    std::vector<std::string> out;
    std::istringstream text(read_file(path));
    std::string line;
    for (int n = 0; std::getline(text, line); ++n) {
        // A line without a space is its own key, since find() then gives npos. The first two lines
        // are kept whatever their key.
        const std::string key = line.substr(0, line.find(' '));
        if (n < 2 || std::find(keys.begin(), keys.end(), key) != keys.end()) out.push_back(line);
    }
    return out;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

log_capture::log_capture()
{
    UTL_log_init();
    UTL_log_flush();
    g_log_file.close();
    // close() sets the fail bit when no file was open; clear() removes it before the new file is
    // opened.
    g_log_file.clear();
    g_log_file.open(m_dir.file("log.txt"));
}

log_capture::~log_capture()
{
    // This body runs before m_dir is destroyed, so the log is closed before its folder is removed.
    UTL_log_flush();
    g_log_file.close();
    g_log_file.clear();
}

std::string log_capture::text()
{
    // Entries still waiting to be written would otherwise be absent from the file.
    UTL_log_flush();
    return read_file(m_dir.file("log.txt"));
}

namespace {
std::mutex s_lock;
std::vector<alert_record> s_alerts;

void record(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4, int kind,
            const char* file, int line)
{
    std::lock_guard lock(s_lock);
    s_alerts.push_back({{l1, l2, l3, l4}, kind, file ? file : "", line});
}
}  // namespace

alert_recorder::alert_recorder()
{
    {
        // Cleared before the hook goes in, so the list starts empty and no alert of this recorder
        // is lost.
        std::lock_guard lock(s_lock);
        s_alerts.clear();
    }
    m_previous = MACIBM_set_alert_hook(&record);
}

alert_recorder::~alert_recorder() { MACIBM_set_alert_hook(m_previous); }

std::vector<alert_record> alert_recorder::alerts() const
{
    std::lock_guard lock(s_lock);
    return s_alerts;
}

bool running_in_ci()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

bool windows_required() { return running_in_ci(); }

namespace {
std::atomic<int> s_writes_left{0};
long write_until_full(int fd, const void* bytes, std::size_t size)
{
    // fetch_sub returns the value before the subtraction: with 2 left, calls see 2 and 1 and
    // write, then 0 fails with ENOSPC. The count goes on below zero until room_for() sets it anew.
    if (s_writes_left.fetch_sub(1) > 0) return static_cast<long>(::write(fd, bytes, size));
    errno = ENOSPC;
    return -1;
}
}  // namespace

full_disk_after::full_disk_after(int writes)
{
    s_writes_left = writes;
    m_previous = FILE_set_write_hook(&write_until_full);
}

full_disk_after::~full_disk_after() { FILE_set_write_hook(m_previous); }

void full_disk_after::room_for(int writes) { s_writes_left = writes; }

}  // namespace talvor_test
