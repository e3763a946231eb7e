#include "core/files/FILE_temp.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/types/UTL_log.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* k_temp_prefix = ".talvor-";
constexpr const char* k_temp_suffix = ".tmp";
constexpr const char* k_run_folder_prefix = "talvor-";
constexpr std::size_t k_run_folder_random = 6;  // mkdtemp's XXXXXX

// The private folder this run made; empty until claimed.
struct run_folder_state {
    std::mutex lock;  // guards path
    std::string path;
};
run_folder_state s_run_folder;

std::uint64_t next_random()
{
    static const std::uint64_t s_seed = [] {
        std::random_device rd;
        return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }();
    static std::atomic<std::uint64_t> s_counter{0};
    // splitmix64: distinct counters give well-spread, distinct values.
    std::uint64_t z = s_seed + 0x9e3779b97f4a7c15ull * (s_counter.fetch_add(1) + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

bool all_of(const std::string& s, std::size_t from, std::size_t to, int (*test)(int))
{
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (!test(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

int is_digit(int c) { return c >= '0' && c <= '9'; }
int is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
int is_name_char(int c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// The owner that a run folder's mark names: true with the pid and start time when the folder
// holds the mark as our runs write it. A link, anything but a regular file, or a text of any other
// form is no mark of ours.
bool read_owner(const std::string& folder, long& pid, unsigned long long& start_time)
{
    pid = 0;
    start_time = 0;
    const std::string path = folder + FILE_run_owner_file_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    char text[64];
    long n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < static_cast<off_t>(sizeof text))
        n = static_cast<long>(::read(fd, text, sizeof text));
    ::close(fd);
    if (n <= 0 || n >= static_cast<long>(sizeof text)) return false;
    const std::string mark(text, static_cast<std::size_t>(n));
    // "<pid> <start time>\n": a pid of 1 to 10 digits without a leading 0, a start time of 1 to 20.
    const std::size_t blank = mark.find(' ');
    if (blank == std::string::npos || blank > 10 || mark[0] == '0' || mark.back() != '\n') return false;
    const std::size_t end = mark.size() - 1;
    if (end - blank - 1 > 20 || !all_of(mark, 0, blank, is_digit) || !all_of(mark, blank + 1, end, is_digit))
        return false;
    pid = std::strtol(mark.c_str(), nullptr, 10);
    start_time = std::strtoull(mark.c_str() + blank + 1, nullptr, 10);
    return pid > 0;
}

// A folder of ours (it carries our mark) whose run is over.
bool is_stale_run_folder(const std::string& folder)
{
    long pid = 0;
    unsigned long long start_time = 0;
    return read_owner(folder, pid, start_time) && !FILE_process_is_alive(pid, start_time);
}

// Removes a run folder. Folders on other file systems inside it stay, and the log names them; a
// folder that cannot go whole keeps its mark, so that a later run still knows it for ours.
bool remove_run_folder(const std::string& folder)
{
    FILE_tree_deletion deletion{.last_file = FILE_run_owner_file_name};
    const UTL_err_code code = FILE_delete_dir_tree(folder, &deletion);
    for (const std::string& kept : deletion.kept)
        UTL_log(UTL_LOG_WARNING, "INS", "Kept %s: it is on another file system than the temporary folder %s.",
                kept.c_str(), folder.c_str());
    return code == 0;
}

}  // namespace

// =================================================================================================
// Processes
// =================================================================================================
unsigned long long FILE_process_start_time(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: fields are counted after its last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 3 (the state) follows the name; the start time is field 22.
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field)) return 0;
    return std::strtoull(field.c_str(), nullptr, 10);
}

bool FILE_process_is_alive(long pid, unsigned long long start_time)
{
    if (pid <= 0) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    if (start_time == 0) return true;
    const unsigned long long now = FILE_process_start_time(pid);
    return now == 0 || now == start_time;
}

// =================================================================================================
// Temporary names beside a target
// =================================================================================================
std::string FILE_temp_path_for(const std::string& path)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%ld-%016llx%s", k_temp_prefix, static_cast<long>(getpid()),
                  static_cast<unsigned long long>(next_random()), k_temp_suffix);
    return FILE_get_parent_folder(path) + name;
}

bool FILE_is_temp_file_name(const std::string& name, long* out_pid)
{
    const std::size_t prefix = std::strlen(k_temp_prefix), suffix = std::strlen(k_temp_suffix);
    if (name.size() < prefix + suffix + 3 || !starts_with(name, k_temp_prefix)) return false;
    if (name.compare(name.size() - suffix, suffix, k_temp_suffix) != 0) return false;
    const std::size_t dash = name.find('-', prefix);
    const std::size_t end = name.size() - suffix;
    if (dash == std::string::npos || dash - prefix > 10 || end - dash - 1 != 16) return false;
    if (!all_of(name, prefix, dash, is_digit) || !all_of(name, dash + 1, end, is_hex)) return false;
    if (out_pid) *out_pid = std::strtol(name.c_str() + prefix, nullptr, 10);
    return true;
}

int FILE_remove_leftover_temp_files(const std::string& folder)
{
    std::string dir_path = folder.empty() ? "./" : FILE_with_slash(folder);
    FILE_make_absolute(dir_path);
    DIR* dir = opendir(dir_path.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (dirent* e = readdir(dir)) {
        long pid = 0;
        if (e->d_name[0] != '.' || !FILE_is_temp_file_name(e->d_name, &pid)) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (pid == getpid() || FILE_process_is_alive(pid)) continue;
        if (unlinkat(dirfd(dir), e->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

// =================================================================================================
// Run folders
// =================================================================================================
bool FILE_claim_run_folder(const std::string& folder)
{
    const std::string dir = FILE_with_slash(folder);
    {
        std::lock_guard<std::mutex> guard(s_run_folder.lock);
        s_run_folder.path = dir;
    }
    const long pid = static_cast<long>(getpid());
    const std::string text = std::to_string(pid) + " " + std::to_string(FILE_process_start_time(pid)) + "\n";
    return FILE_write_file(dir + FILE_run_owner_file_name, text) == 0;
}

void FILE_remove_run_temp_folder()
{
    std::string dir;
    {
        std::lock_guard<std::mutex> guard(s_run_folder.lock);
        dir.swap(s_run_folder.path);
    }
    // What cannot be removed now, the next run removes as a stale folder of ours.
    if (!dir.empty()) static_cast<void>(remove_run_folder(dir));
}

int FILE_remove_stale_run_folders(const std::string& base)
{
    const std::string base_dir = FILE_with_slash(base);
    std::string own;
    {
        std::lock_guard<std::mutex> guard(s_run_folder.lock);
        own = s_run_folder.path;
    }
    DIR* dir = opendir(base_dir.c_str());
    if (!dir) return 0;
    std::vector<std::string> stale;
    const std::size_t prefix = std::strlen(k_run_folder_prefix);
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != prefix + k_run_folder_random || !starts_with(name, k_run_folder_prefix)) continue;
        if (!all_of(name, prefix, name.size(), is_name_char)) continue;
        const std::string folder = base_dir + name + "/";
        struct stat st {};
        // Only real folders of this user: never through a link, never another user's.
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (st.st_uid != getuid() || folder == own) continue;
        if (is_stale_run_folder(folder)) stale.push_back(folder);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& folder : stale)
        if (remove_run_folder(folder)) ++removed;
    return removed;
}

int FILE_remove_stale_run_folders()
{
    int removed = 0;
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && tmpdir[0] == '/' && FILE_with_slash(tmpdir) != "/tmp/")
        removed += FILE_remove_stale_run_folders(tmpdir);
    return removed + FILE_remove_stale_run_folders("/tmp/");
}
