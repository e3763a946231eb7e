// Media arrivals: the mount table is watched for new mounts that hold the disc marker.
#include "platform/QORVIS_main_loop.h"

#include "core/types/UTL_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr const char* k_default_mounts = "/proc/self/mountinfo";
constexpr const char* k_disc_marker = "dvd_version.txt";

// The watched mount table, and whom its changes are told to.
struct mount_watch {
    // Borrowed pointer, not copied: the table must stay alive until another pointer or null
    // replaces it.
    QORVIS_device_callbacks* callbacks = nullptr;  // the caller's table
    std::string path = k_default_mounts;
    int fd = -1;
    bool is_proc = false;
    // False until one read of the table has succeeded. That first read only records what is
    // mounted, so discs already present at start are not reported as arrivals.
    bool have_baseline = false;
    // Used only for a path outside /proc/, where a change is found by comparing inode, size and
    // modification time.
    struct stat last_stat {};
    std::set<std::string> mount_points;
};
mount_watch s_watch;

// Mount points escape blanks, tabs, new lines and backslashes as octal (\040).
std::string unescape_mount_path(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 so the value fits one byte: \040 gives 0*64 + 4*8 + 0 = 32, a
        // blank, and \377 gives 255. A backslash without three such digits after it is copied as
        // it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The mount points of a mountinfo text (fifth field of each line).
std::set<std::string> parse_mountinfo(const std::string& text)
{
    std::set<std::string> points;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        // A line with fewer than five fields adds nothing, and mounts stacked on one point
        // collapse into a single set entry.
        for (int i = 0; i < 5 && (fields >> field); ++i) {
            if (i == 4) points.insert(unescape_mount_path(field));
        }
    }
    return points;
}

bool read_all(int fd, std::string* text)
{
    text->clear();
    // The descriptor stays open between checks, so each read must first go back to the start.
    if (lseek(fd, 0, SEEK_SET) < 0) return false;
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text->append(buf, static_cast<size_t>(n));
    }
}

void close_watch()
{
    // The path and callbacks survive; dropping the baseline makes the next check record the table
    // silently again.
    if (s_watch.fd >= 0) close(s_watch.fd);
    s_watch.fd = -1;
    s_watch.have_baseline = false;
    s_watch.mount_points.clear();
}

bool open_watch()
{
    if (s_watch.fd >= 0) return true;
    s_watch.fd = open(s_watch.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (s_watch.fd < 0) return false;
    s_watch.is_proc = s_watch.path.rfind("/proc/", 0) == 0;
    return true;
}

// True when the table may have changed since the last read.
bool table_touched()
{
    if (s_watch.is_proc) {
        // The kernel signals a mount table change as a priority or error event on the open
        // descriptor. The zero timeout keeps this from blocking.
        pollfd p{s_watch.fd, POLLPRI, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
    }
    // An ordinary file (tests): replaced or rewritten.
    struct stat st {};
    if (stat(s_watch.path.c_str(), &st) != 0) return false;
    bool changed = st.st_ino != s_watch.last_stat.st_ino || st.st_size != s_watch.last_stat.st_size ||
                   st.st_mtim.tv_sec != s_watch.last_stat.st_mtim.tv_sec ||
                   st.st_mtim.tv_nsec != s_watch.last_stat.st_mtim.tv_nsec;
    // A new inode means the file was replaced; the old descriptor would go on reading the former
    // file, so the path is opened again.
    if (changed && st.st_ino != s_watch.last_stat.st_ino) {
        close(s_watch.fd);
        s_watch.fd = open(s_watch.path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    s_watch.last_stat = st;
    return changed && s_watch.fd >= 0;
}

bool holds_marker(const std::string& mount_point)
{
    std::string path = mount_point;
    if (path.empty() || path.back() != '/') path += '/';
    // Tests only that the marker exists, not that it can be read.
    return access((path + k_disc_marker).c_str(), F_OK) == 0;
}

}  // namespace

void QORVIS_set_device_callbacks(QORVIS_device_callbacks* callbacks) { s_watch.callbacks = callbacks; }

void QORVIS_set_mounts_file(const std::string& path)
{
    // Must come first: open_watch keeps a descriptor that is already open, so the old table would
    // still be read. The call at the end then takes the new baseline at once.
    close_watch();
    s_watch.path = path.empty() ? k_default_mounts : path;
    s_watch.last_stat = {};
    QORVIS_handle_device_change();
}

// Meant to be called repeatedly; it never waits for a change. True means the set of mount points
// differs from the last one recorded, whether or not a callback was there to hear it.
bool QORVIS_handle_device_change()
{
    if (!open_watch()) return false;
    if (s_watch.have_baseline && !table_touched()) return false;
    // Taken before the read, so a rewrite that lands between the two still shows as a change at
    // the next check.
    if (!s_watch.have_baseline && !s_watch.is_proc) stat(s_watch.path.c_str(), &s_watch.last_stat);
    std::string text;
    if (!read_all(s_watch.fd, &text)) return false;
    std::set<std::string> now = parse_mountinfo(text);
    if (!s_watch.have_baseline) {
        s_watch.mount_points = std::move(now);
        s_watch.have_baseline = true;
        return false;
    }
    // The table can change without any mount point coming or going, for example in mount options;
    // that is not reported.
    if (now == s_watch.mount_points) return false;

    bool other_change = false;
    for (const std::string& point : now) {
        if (s_watch.mount_points.count(point)) continue;
        if (holds_marker(point)) {
            UTL_log(UTL_LOG_INFO, "QORVIS", "Media inserted at %s", point.c_str());
            // A local record, valid only during the callback; its path ends in exactly one added
            // slash if it had none.
            QORVIS_volume_record volume{point.back() == '/' ? point : point + "/"};
            // Read afresh each time: a callback may replace or remove the table.
            QORVIS_device_callbacks* callbacks = s_watch.callbacks;
            if (callbacks && callbacks->media_inserted) callbacks->media_inserted(callbacks->context, &volume);
        } else {
            other_change = true;
        }
    }
    // Any vanished mount point counts here, a disc's included. If /a goes and /b arrives with the
    // marker, media_inserted runs for /b and devices_changed then runs once.
    for (const std::string& point : s_watch.mount_points)
        if (!now.count(point)) other_change = true;
    // Replaced only now, because both loops compare against the previous set.
    s_watch.mount_points = std::move(now);
    QORVIS_device_callbacks* callbacks = s_watch.callbacks;
    if (other_change && callbacks && callbacks->devices_changed) callbacks->devices_changed(callbacks->context);
    return true;
}
