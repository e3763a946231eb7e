// Disc discovery, the disc scan, and the known installations.
#include "core/installer/UTL_installer_discs.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_installation_folder.h"

#include "core/files/FILE_compress.h"
#include "core/files/FILE_lock.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"
#include "core/types/UTL_hooks.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/installer/UTL_known_installs_wait.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_options.h"
#include "core/files/xmap.h"
#include "core/types/UTL_string.h"
#include "core/types/UTL_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

std::string UTL_disc_marker_name;

namespace {

std::string s_mounts_file;

std::string mounts_file() { return s_mounts_file.empty() ? std::string("/proc/self/mountinfo") : s_mounts_file; }

// Mount paths escape blanks, tabs, newlines and backslashes as "\ooo".
std::string decode_mount_path(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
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

bool is_optical(const std::string& fstype, const std::string& source)
{
    return fstype == "iso9660" || fstype == "udf" || source.rfind("/dev/sr", 0) == 0 ||
           source.rfind("/dev/cdrom", 0) == 0;
}

const int32_t s_marker_versions[] = {1000, 1100, 0};

}  // namespace

void UTL_set_mounts_file(const std::string& path) { s_mounts_file = path; }

bool UTL_mounts_file_replaced() { return !s_mounts_file.empty(); }

std::vector<std::string> UTL_list_optical_mounts()
{
    std::vector<std::string> roots;
    // Read by stream: procfs files report a size of 0.
    std::string text;
    if (FILE* f = FILE_fopen_utf8(mounts_file(), "r")) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
        std::fclose(f);
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        std::string word;
        while (fields >> word) words.push_back(word);
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        if (words.size() < 6) continue;
        std::size_t dash = 6;
        while (dash < words.size() && words[dash] != "-") ++dash;
        if (dash + 2 >= words.size()) continue;
        if (!is_optical(words[dash + 1], words[dash + 2])) continue;
        std::string root = decode_mount_path(words[4]);
        if (root.empty() || root.back() != '/') root += '/';
        roots.push_back(root);
    }
    return roots;
}

std::string UTL_find_dvd_drive(UTL_drive_callback accept)
{
    for (const std::string& root : UTL_list_optical_mounts())
        if (accept && accept(root)) return root;
    return {};
}

int UTL_has_disc_marker(const std::string& root)
{
    if (UTL_disc_marker_name.empty()) return 0;
    xmap_reader reader(root + UTL_disc_marker_name);
    return reader.is_open() ? 1 : 0;
}

int UTL_read_disc_marker(xmap_reader& r, std::string& version_folder)
{
    if (!r.is_open()) return 8;
    const int version = r.check_file(file_type_text, s_marker_versions, "DVD", nullptr);
    if (version == 0) return 8;
    if (version == 1000) return 7;
    while (!r.at_end()) {
        if (r.scan_keyword("VERSION", true, 0)) r.scan_line(&version_folder);
        else r.scan_line(nullptr);
    }
    return 0;
}

int UTL_installer_directory::scan_dvd(const std::string& temp_folder)
{
    if (m_disc_root.empty()) {
        UTL_disc_marker_name = INS_disc_marker_file;
        m_disc_root = UTL_find_dvd_drive(UTL_has_disc_marker);
        if (m_disc_root.empty()) return 6;
    }
    if (!m_remote_folder.empty()) return 1;

    const std::string marker = m_disc_root + INS_disc_marker_file;
    {
        xmap_reader r(marker);
        const int result = UTL_read_disc_marker(r, m_remote_folder);
        if (result != 0) return result;
    }
    TRN_read_language_list(marker);
    if (m_remote_folder.empty()) return 1;

    const std::string archive = m_disc_root + m_remote_folder + "/" + INS_directory_archive_name;
    const std::string target = temp_folder + INS_directory_file_name;
    // A directory left by an earlier run must never stand in for this disc's (the extraction
    // replaces it, or fails).
    static_cast<void>(FILE_delete_if_present(target));
    const UTL_err_code err = FILE_unzip_file(archive, temp_folder, nullptr, INS_directory_file_name);
    if (err != 0) {
        MACIBM_alert(TRN_translate("During the disc scan, the installer could not extract a file. Please report this "
                                   "to Talvor technical support at support@talvor.example with the information "
                                   "below."),
                     TRN_format1(TRN_translate("Error: %1:message%."), FILE_get_error_text(err)),
                     TRN_format1(TRN_translate("Compressed File: %1:file%."), archive),
                     TRN_format1(TRN_translate("Destination Path: %1:file%."), temp_folder), 4, __FILE__, __LINE__);
        return 3;
    }
    return UTL_read_installer_directory(target, *this, INS_MODE_DISC);
}

// ---- Known installations ---------------------------------------------------------------------------

namespace {

// Lines longer than this are never taken in part: a piece of one could read as a folder of its own.
constexpr std::size_t k_max_line = 2047;

// The text's lines, each ended by LF with a CR before it dropped, NUL bytes kept (so a line that
// holds one is seen whole, never cut short at it); a line longer than k_max_line comes back empty.
void split_lines(const std::string& text, std::vector<std::string>& out)
{
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        if (stop > at && text[stop - 1] == '\r') --stop;
        out.push_back(stop - at > k_max_line ? std::string() : text.substr(at, stop - at));
        at = end + 1;
    }
}

// The file's lines as split_lines gives them. False when the file does not open.
bool read_lines(const std::string& path, std::vector<std::string>& out)
{
    std::string text;
    if (FILE_read_file(path, text) != 0) return false;
    split_lines(text, out);
    return true;
}

}  // namespace

void UTL_read_known_installs(std::vector<std::string>& out_folders)
{
    out_folders.clear();
    if (g_command_line.has_option("--no_known_installs")) return;
    const std::string folder = FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA);
    if (folder.empty()) {
        std::fputs("WARNING: registration of this qorvis folder failed!\n", stdout);
        return;
    }
    std::vector<std::string> lines;
    if (!read_lines(folder + INS_known_installs_file, lines)) return;
    for (const std::string& line : lines) {
        std::string install = INS_known_install_from_line(line);
        if (!install.empty()) out_folders.push_back(std::move(install));
    }
}

namespace {

// Where a write to the path lands: the end of its chain of links (a list the user keeps elsewhere
// through a link stays a link), or the path itself. False with errno for a chain that loops.
bool follow_links(std::string path, std::string& out)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = path;
            return true;
        }
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return false;
        target.resize(static_cast<std::size_t>(n));
        path = target.rfind('/', 0) == 0 ? target : path.substr(0, path.rfind('/') + 1) + target;
    }
    errno = ELOOP;
    return false;
}

// A list made by this write is on disk, and so is its name in its folder: a list that a crash
// took back would lose the copy it registers.
UTL_err_code sync_new_file(const std::string& path)
{
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    for (const std::string& p : {path, folder}) {
        errno = 0;
        const int fd = FILE_open(p, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return UTL_err_from_errno_readable(errno);
        const bool synced = FILE_fsync(fd) == 0;
        const int err = errno;
        ::close(fd);
        if (!synced) return UTL_err_from_errno_readable(err);
    }
    return 0;
}

enum class list_step { none, busy, lock, read, write };

struct list_change {
    list_step failed = list_step::none;
    UTL_err_code code = 0;
    std::string subject;  // the file the failing step worked on
    std::string reason;   // why the lock was not had, for the user (translated)
};

// The list's lock, waited for here (polling, with a short pause) for a caller that may block: the
// wait is bounded and said as every wait for the list is.
UTL_known_installs_wait wait_for_list_lock()
{
    UTL_known_installs_wait wait(UTL_known_installs_lock_path());
    while (wait.poll() == UTL_known_installs_wait::state::waiting) UTL_sleep_ms(20);
    return wait;
}

// Reads the list in the folder, lets edit change its text (answering false when nothing is to
// change) and writes it whole again, all under the list's lock (the caller's, when it holds it
// already, else waited for here, or with may_wait false tried once: busy while another installer
// holds it); a missing list reads as empty.
list_change change_list(const std::string& data_folder, const std::function<bool(std::string&)>& edit, FILE_lock* held,
                        bool may_wait = true)
{
    list_change result;
    const std::string path = data_folder + INS_known_installs_file;
    const auto fail = [&](list_step step, UTL_err_code code, const std::string& subject) {
        result.failed = step;
        result.code = code ? code : UTL_err_from_errno_readable(EIO);
        result.subject = subject;
        return result;
    };
    UTL_err_code code = 0;
    std::optional<UTL_known_installs_wait> own;
    if (!held || !held->held()) {
        if (may_wait) own.emplace(wait_for_list_lock());
        else own.emplace(UTL_known_installs_lock_path());
        if (own->poll() == UTL_known_installs_wait::state::waiting) {
            result.failed = list_step::busy;
            return result;
        }
        if (own->current() == UTL_known_installs_wait::state::timed_out) result.reason = own->reason();
        if (own->current() != UTL_known_installs_wait::state::taken)
            return fail(list_step::lock, own->code(), own->lock_path());
    }
    std::string target;
    if (!follow_links(path, target)) return fail(list_step::read, UTL_err_from_errno_readable(errno), path);
    std::string text;
    struct stat st {};
    const bool present = ::stat(target.c_str(), &st) == 0;
    if (!present && errno != ENOENT) return fail(list_step::read, UTL_err_from_errno_readable(errno), path);
    if (present && (code = FILE_read_file(target, text)) != 0) return fail(list_step::read, code, path);
    if (!edit(text)) return result;
    if ((code = FILE_write_file(target, std::string_view(text))) != 0) return fail(list_step::write, code, path);
    if (!present && (code = sync_new_file(target)) != 0) return fail(list_step::write, code, path);
    return result;
}

}  // namespace

namespace {

// Whether one of the lines names the installation: its own bytes, or another name of the same
// folder (a link on the way), known by the folder's identity.
bool lists_installation(const std::vector<std::string>& lines, const std::string& install_folder)
{
    if (std::find(lines.begin(), lines.end(), install_folder) != lines.end()) return true;
    struct stat wanted {};
    if (::stat(install_folder.c_str(), &wanted) != 0 || !S_ISDIR(wanted.st_mode)) return false;
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        struct stat st {};
        return !line.empty() && line[0] == '/' && ::stat(line.c_str(), &st) == 0 && st.st_dev == wanted.st_dev &&
               st.st_ino == wanted.st_ino;
    });
}

}  // namespace

bool UTL_install_listed(const std::string& install_folder)
{
    if (g_command_line.has_option("--no_known_installs")) return false;
    const std::string folder = FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA);
    std::vector<std::string> lines;
    if (folder.empty() || !read_lines(folder + INS_known_installs_file, lines)) return false;
    return lists_installation(lines, install_folder);
}

bool UTL_register_install(const std::string& install_folder, std::string* out_reason, FILE_lock* held)
{
    if (out_reason) out_reason->clear();
    if (g_command_line.has_option("--no_known_installs")) return true;
    const std::string folder = FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA);
    if (folder.empty()) {
        const char* text =
            "WARNING: The installer was unable to register this copy of Talvor; the Talvor updater may not be "
            "able to find and update Talvor! (The installer could not locate the user's preferences folder.)\n";
        std::fputs(text, stderr);
        UTL_log_raw(text);
        if (out_reason) *out_reason = TRN_translate("The installer could not locate the user's preferences folder.");
        return false;
    }
    // The list holds one folder a line: a name with a line end or a NUL would add a line of its
    // own, which later runs would read as another folder.
    if (install_folder.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
        UTL_log(UTL_LOG_WARNING, "INS", "Not registering a folder whose name holds a line end or a NUL.");
        return false;
    }
    // The list never offers these: a line for one would only mislead whoever reads the file.
    if (INS_is_root_or_home(install_folder)) {
        UTL_log(UTL_LOG_WARNING, "INS", "Not registering %s: it is the root or the home folder.",
                install_folder.c_str());
        return false;
    }
    // The list is written whole, beside the old one, and renamed over it: a full disk or a crash
    // leaves the old list byte for byte, never a piece of a line that a later run would keep.
    const auto add_line = [&](std::string& text) {
        std::vector<std::string> lines;
        split_lines(text, lines);
        if (lists_installation(lines, install_folder)) return false;
        // A last line without its line end (written by hand or by another program) must not be
        // joined to the new one.
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += install_folder;
        text += '\n';
        return true;
    };
    const list_change change = change_list(folder, add_line, held);
    if (change.failed == list_step::none) return true;
    // A person must see this one: the copy will not be offered for updates. A wait for another
    // installer that ran out is said as a write that failed, with the wait's reason, which names
    // the list.
    const bool waited_out = !change.reason.empty();
    const std::string error = waited_out ? change.reason : FILE_get_error_text(change.code);
    const std::string subject = waited_out ? folder + INS_known_installs_file : change.subject;
    const std::string warning = UTL_string_printf(
        change.failed == list_step::read
            ? "WARNING: The installer could not read the file %s to register this copy of Talvor for the Talvor "
              "updater. (%s)\n"
            : "WARNING: The installer could not write to the file %s to register this copy of Talvor for the "
              "Talvor updater. (%s)\n",
        subject.c_str(), error.c_str());
    std::fputs(warning.c_str(), stderr);
    UTL_log_raw(warning.c_str());
    if (out_reason) *out_reason = waited_out ? error : subject + ": " + error;
    return false;
}

bool UTL_unregister_install(const std::string& install_folder, bool wait)
{
    if (g_command_line.has_option("--no_known_installs")) return true;
    const std::string folder = FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA);
    if (folder.empty()) return true;
    const auto drop_lines = [&](std::string& text) {
        std::string kept;
        bool dropped = false;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(at, stop - at);
            std::string bare = line;
            if (!bare.empty() && bare.back() == '\n') bare.pop_back();
            if (!bare.empty() && bare.back() == '\r') bare.pop_back();
            if (bare == install_folder) dropped = true;
            else kept += line;
            at = stop;
        }
        text = std::move(kept);
        return dropped;
    };
    const list_change change = change_list(folder, drop_lines, nullptr, wait);
    if (change.failed == list_step::none) return true;
    if (change.failed == list_step::busy) {
        UTL_log(UTL_LOG_WARNING, "INS",
                "%s stays on %s%s: another installer is changing the list. No one is offered a folder that is gone.",
                install_folder.c_str(), folder.c_str(), INS_known_installs_file);
        return false;
    }
    UTL_log(UTL_LOG_WARNING, "INS", "Could not take %s off %s: %s", install_folder.c_str(), change.subject.c_str(),
            FILE_get_error_text(change.code).c_str());
    return false;
}
