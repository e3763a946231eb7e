#pragma once
// File and folder operations. Results are UTL_err_code: 0 success, family 3 (system error
// numbers) or family 4 (C runtime errno numbers). A failing step never reports success, even
// when the system leaves errno at 0.
#include "core/types/UTL_err.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class FILE_written;

// ---- Whole files ------------------------------------------------------------------------------
// The optional out-parameters name the failing step: this source file and a step number; on
// success they are "" and -1. A short read or write is a failure. Only regular files are read
// (see FILE_open_regular_file).
[[nodiscard]] UTL_err_code FILE_read_file(const std::string& path, std::vector<char>& out_bytes,
                                          std::string* out_source_file = nullptr, int* out_line = nullptr);
[[nodiscard]] UTL_err_code FILE_read_file(const std::string& path, std::string& out_bytes,
                                          std::string* out_source_file = nullptr, int* out_line = nullptr);
// Opens a regular file for reading (close-on-exec) without ever waiting on a FIFO or a device:
// 0 and the descriptor, or the code: "Is a directory" for a folder, "Operation not supported by
// device" for anything else that is no regular file.
[[nodiscard]] UTL_err_code FILE_open_regular_file(const std::string& path, int& out_fd);
// Creates or replaces the file, through a temporary file beside it that is renamed into place;
// when it replaces a file, the new data is on disk before the rename.
[[nodiscard]] UTL_err_code FILE_write_file(const std::string& path, const void* bytes, std::uint64_t size,
                                           std::string* out_source_file = nullptr, int* out_line = nullptr);
[[nodiscard]] UTL_err_code FILE_write_file(const std::string& path, const std::vector<char>& bytes,
                                           std::string* out_source_file = nullptr, int* out_line = nullptr);
[[nodiscard]] UTL_err_code FILE_write_file(const std::string& path, std::string_view bytes,
                                           std::string* out_source_file = nullptr, int* out_line = nullptr);
// The same into the folder open as dir (shown as shown_folder, ending in '/'), under one name
// there, which is never followed as a link: a link in the file's place is replaced by the file.
// The file is noted in written when one is given.
[[nodiscard]] UTL_err_code FILE_write_file_at(int dir, const std::string& shown_folder, const std::string& name,
                                              const void* bytes, std::uint64_t size,
                                              std::string* out_source_file = nullptr, int* out_line = nullptr,
                                              FILE_written* written = nullptr);
// Writes to disk whatever the system still holds for the file system of the path (a file or a
// folder): what a run wrote is durable once this succeeds.
[[nodiscard]] UTL_err_code FILE_sync_file_system(const std::string& path);
// The same for the file system that holds the open descriptor, shown (and asked of the fault
// hook) as path.
[[nodiscard]] UTL_err_code FILE_sync_file_system_at(int fd, const std::string& path);
// The call that puts a file's data on disk (fsync by default); tests replace it to watch it or
// to make it fail. nullptr restores the default. Returns the previous one.
using FILE_fsync_fn = int (*)(int fd);
FILE_fsync_fn FILE_set_fsync_hook(FILE_fsync_fn hook);
// Puts the open file's data on disk through that call; 0, or -1 with errno set.
int FILE_fsync(int fd);
// The call that writes bytes to an open file (write by default): every writer of installed,
// unpacked and downloaded files goes through it, so tests can fill the disk (ENOSPC) without
// mounting anything. nullptr restores the default. Returns the previous one.
using FILE_write_fn = long (*)(int fd, const void* bytes, std::size_t size);
FILE_write_fn FILE_set_write_hook(FILE_write_fn hook);
// Writes through that call: the count written, or -1 with errno set.
long FILE_write(int fd, const void* bytes, std::size_t size);
// The operations a fault hook can make fail.
enum FILE_operation {
    FILE_OP_LIST,              // listing a folder
    FILE_OP_OPEN,              // opening a file to read or to write
    FILE_OP_READ,              // reading from an open file
    FILE_OP_WRITE,             // writing to an open file
    FILE_OP_RENAME,            // putting a written file in place
    FILE_OP_SYNC,              // putting an open file's data on disk
    FILE_OP_DELETE,            // deleting a file or an empty folder
    FILE_OP_MAKE_DIR,          // creating a folder
    FILE_OP_SYNC_FILE_SYSTEM,  // putting all a file system holds on disk
    FILE_OP_ENTER_FOLDER,      // a tree deletion entering a sub-folder (EXDEV: one on another file system)
};
// Asked before each of those operations of the file layer and the install engine (path "" where
// only a descriptor is at hand): 0 lets it run, an errno number fails it with that number as the
// system would. Tests use it to fail any one operation of a whole run. nullptr (the default): none.
using FILE_fault_fn = int (*)(FILE_operation op, const char* path);
FILE_fault_fn FILE_set_fault_hook(FILE_fault_fn hook);
// The fault hook's answer for the operation, 0 without a hook; errno is set to a non-zero answer.
int FILE_injected_fault(FILE_operation op, const std::string& path);
// open, read and rename as the engine calls them, each asking the fault hook first; the system
// call's result, or -1 with errno set.
int FILE_open(const std::string& path, int flags, unsigned mode = 0);
long FILE_read(int fd, void* bytes, std::size_t size);
int FILE_rename(const std::string& from, const std::string& to);
// The sync, write, fault and shutdown hooks back to their defaults, as in a fresh process.
void FILE_reset_hooks();
// The volume cannot take more data: no space left, or the user's quota reached.
bool FILE_is_disk_full_error(UTL_err_code code);
// Asks the system to start writing the open file's data to disk now, without waiting for it: a
// run that syncs once at the end then finds most of its data already written, instead of
// waiting for all of it there. Only a hint; durability still comes from a sync.
void FILE_start_writeback(int fd);
// Waits until the open file's data, as far as written, has gone to the disk (starting what has
// not started), without the journal commit that a sync also waits for: the work of a later sync,
// done early on another thread. Only a hint, like the call above.
void FILE_wait_writeback(int fd);
// fopen on a UTF-8 path, close-on-exec; the path is used as given (not made absolute).
FILE* FILE_fopen_utf8(const std::string& path, const char* mode);

// ---- Copy and delete ----------------------------------------------------------------------------
// Overwrites the target; keeps the source's permission bits.
[[nodiscard]] UTL_err_code FILE_copy_file(const std::string& source, const std::string& target);
// Source and target without a trailing '/'. Symbolic links are copied as links, never followed.
// A folder that cannot be listed fails the copy with its code.
[[nodiscard]] UTL_err_code FILE_copy_tree(const std::string& source, const std::string& target);
// A path ending in '/' removes an empty folder; "" gives 0x40000002.
[[nodiscard]] UTL_err_code FILE_delete(const std::string& path);
// Deletes a file that may not exist; true when nothing is left under the name.
[[nodiscard]] bool FILE_delete_if_present(const std::string& path);
// What a tree deletion leaves in place on purpose.
struct FILE_tree_deletion {
    // In: a file directly in the folder that goes only once everything else has gone, so that a
    // deletion cut short keeps it (a mark that says what the folder is). Empty: none.
    std::string last_file{};
    // Out: the folders on another file system than the deleted folder (a disc, a stick, a network
    // share or a bind mount inside it), each ending in '/': neither entered nor removed.
    std::vector<std::string> kept{};
    // Out, for a deletion of what a run wrote: what the run did not write (another's file, link
    // or folder), left where it is with the folders above it.
    std::vector<std::string> not_written{};
};
// What a tree deletion returns when it removed everything but folders on other file systems.
inline constexpr UTL_err_code FILE_ERR_OTHER_FILE_SYSTEM_KEPT = UTL_make_err(UTL_ERR_PROGRAM, 20060);
// Deletes a folder (ending in '/') and everything in it; symbolic links are removed, never
// followed. A folder on another file system (another device, or another mount of the same one)
// is neither entered nor removed: the deletion goes on with the rest, keeps the folders above it
// and returns FILE_ERR_OTHER_FILE_SYSTEM_KEPT. Any other failure stops it, leaving the rest in
// place.
[[nodiscard]] UTL_err_code FILE_delete_dir_tree(const std::string& folder, FILE_tree_deletion* deletion = nullptr);

// ---- Folders and attributes ----------------------------------------------------------------------
// Creates one level (one trailing '/' allowed); an existing folder gives 0x300000B7.
[[nodiscard]] UTL_err_code FILE_make_dir(const std::string& folder);
// True for a failure other than "exists already" (0x300000B7, 0x40000011).
bool FILE_is_error_except_exists(UTL_err_code code);
bool FILE_is_directory(const std::string& path);
// Exists and is not a folder.
bool FILE_file_exists(const std::string& path);
// What a failure to reach the path (absolute) is about: the first folder on the way to it that
// cannot be entered (one that loops back on itself, one without access), ending in '/', or the
// path itself when every folder above it can be.
std::string FILE_unreachable_part(const std::string& path);
// Makes the file writable by its owner.
[[nodiscard]] UTL_err_code FILE_clear_read_only(const std::string& path);
// Of the volume holding the path's parent folder; free = bytes available to this user, block = the
// bytes of the volume's allocation unit, in which every file takes its room.
[[nodiscard]] UTL_err_code FILE_get_disk_space(const std::string& path, std::uint64_t* out_total,
                                               std::uint64_t* out_free, std::uint64_t* out_block = nullptr);

// ---- Listing --------------------------------------------------------------------------------------
enum FILE_listing_kind {
    FILE_LIST_VISIBLE = 0,     // everything but hidden ('.'-prefixed) names
    FILE_LIST_SUBFOLDERS = 1,  // visible folders that are not data or system folders
    FILE_LIST_ALL = 2,         // everything but "." and ".."
};
enum FILE_entry_kind { FILE_ENTRY_FILE = 0, FILE_ENTRY_FOLDER = 1 };

// Lists a folder (its path must end in '/', else a fatal report): names without separators and
// their kinds, filtered by FILE_filter_entry and sorted by FILE_less_no_case. 0, or the code of a
// folder that cannot be listed, with empty lists: a folder that cannot be read is never an empty
// one, and each caller decides what its failure means.
[[nodiscard]] UTL_err_code FILE_get_directory(const std::string& folder, int listing_kind,
                                              std::vector<std::string>& out_names, std::vector<int>& out_kinds);
// Nothing (or no folder) is at the path: what a listing of a folder that does not exist returns.
bool FILE_is_missing_error(UTL_err_code code);
// 0 drop the entry, 1 keep it, 2 empty the listing and stop. May change entry_kind.
int FILE_filter_entry(const std::string& folder, const std::string& name, int listing_kind, int& entry_kind);
// Byte-wise after tolower; a prefix sorts first.
bool FILE_less_no_case(const std::string& a, const std::string& b);

// ---- Discs and other programs ------------------------------------------------------------------
// Best effort: ejects the removable medium mounted at or above the path.
[[nodiscard]] UTL_err_code FILE_eject_disc(const std::string& path);
// The longest mount point that holds the path and what is mounted there (a block device, or a
// name such as "tmpfs"), from a mountinfo text (the format of /proc/self/mountinfo); empty when
// none holds it.
struct FILE_mount {
    std::string point;
    std::string device;
};
FILE_mount FILE_mount_for_path(const std::string& path, const std::string& mountinfo_text);
// Its device alone; "" when none.
std::string FILE_device_for_path(const std::string& path, const std::string& mountinfo_text);

// Starts a program (with the argument text as its one argument, none when empty), or opens a
// document or folder with the desktop's opener; never through a shell. On success shuts down
// through the shutdown hook and ends the process with code 0; returns -1 when the start failed.
int FILE_launch_and_exit(const std::string& path, const std::string& arguments, bool save);

// The orderly shutdown FILE_launch_and_exit runs before it exits (installed by the application
// shell); the default flushes the log.
using FILE_shutdown_fn = void (*)(bool save);
FILE_shutdown_fn FILE_set_shutdown_hook(FILE_shutdown_fn hook);
