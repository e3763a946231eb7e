#pragma once
// Discs of the release (found through the mounted file systems) and the per-user list of known
// installations ("talvor_install_11.txt" in the local application-data folder).
#include <string>
#include <vector>

class FILE_lock;
class xmap_reader;

// The marker file UTL_has_disc_marker looks for; empty at start-up, "dvd_version.txt" after a
// disc scan. Main thread.
extern std::string UTL_disc_marker_name;
inline constexpr const char* INS_disc_marker_file = "dvd_version.txt";
inline constexpr const char* INS_known_installs_file = "talvor_install_11.txt";

// Optical drives are the mounts of the mountinfo file (the format of /proc/self/mountinfo) whose
// file system is iso9660 or udf or whose device is /dev/sr* or /dev/cdrom*. Tests point this at
// their own file; "" restores /proc/self/mountinfo.
void UTL_set_mounts_file(const std::string& path);
// True while a file of the caller's own stands in for the system's mount table: its "drives" are
// folders, which nothing may eject.
bool UTL_mounts_file_replaced();
// The mount points of the optical drives, in mount order, each ending in '/'.
std::vector<std::string> UTL_list_optical_mounts();

// Returns non-zero to accept a drive root.
using UTL_drive_callback = int (*)(const std::string& root);
// The root of the first optical drive that the callback accepts, or "".
std::string UTL_find_dvd_drive(UTL_drive_callback accept);
// Root + UTL_disc_marker_name can be opened and mapped (exists, not empty).
int UTL_has_disc_marker(const std::string& root);

// Reads a disc marker (text, versions 1000 and 1100, "DVD"): 0 with the "VERSION" line's folder
// in version_folder (left unchanged without one), 7 for version 1000, 8 when nothing is mapped or
// the header is not accepted.
int UTL_read_disc_marker(xmap_reader& reader, std::string& version_folder);

// The folders listed in the known-installations file that may be offered (INS_known_install_from_line:
// absolute, not "/" nor the home folder, holding an installation), each ending with "/", in the
// file's order; none with --no_known_installs.
void UTL_read_known_installs(std::vector<std::string>& out_folders);
// Adds the folder unless it is listed already (same bytes); the file is rewritten whole, so a
// failure leaves it as it was. Every change of the list, by this call or the next, is made holding
// the lock file beside it ("talvor_install_11.txt.lock"), so installers running at once never
// drop each other's lines; a list that is a link is written where the link leads, and a list made
// here is on disk with its name before the call returns. False when it could not be registered:
// the file could not be locked, read or written (printed to standard error and logged, and said in
// out_reason for the user), or the name holds a line end or a NUL, which would write a line the
// list cannot hold, or names the root or the home folder (out_reason empty).
// A caller that holds the list's lock already (taken without blocking, UTL_known_installs_wait)
// passes it as held; any other waits for it here, within the bound that every wait for the list
// has and saying so; a wait that runs out fails the registration, with the wait's reason.
[[nodiscard]] bool UTL_register_install(const std::string& folder, std::string* out_reason = nullptr,
                                        FILE_lock* held = nullptr);
// The list holds a line of the folder's bytes (a CR before its line end ignored), as a
// registration finds it. Read without the list's lock: every change replaces the list whole, so
// this sees the list before a change or after it, never a part of one. False without a list.
[[nodiscard]] bool UTL_install_listed(const std::string& folder);
// Takes the folder off the list (every line of the same bytes), under the same lock; the other
// lines stay as they were. True when it is not listed afterwards. The wait for the lock is bounded
// and said as the registration's is; without wait the lock is tried once, and while another
// installer holds it the line stays (logged), which no picker offers once its folder is gone.
[[nodiscard]] bool UTL_unregister_install(const std::string& folder, bool wait = true);
