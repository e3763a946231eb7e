#include "core/installer/INS_folder_check.h"

#include "core/files/FILE_paths.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_installation_folder.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace {

// The file's kind and size as the folder holds it now; false when there is no file there (a
// folder, a pipe or a link that leads nowhere is no installed file).
bool regular_file(const std::string& path, std::uint64_t& out_size)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out_size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// The files that the folder's mark lists as found not as installed.
std::set<std::string> files_to_fetch_again(const std::string& folder)
{
    INS_install_marker marker;
    if (!INS_read_install_marker(folder, marker)) return {};
    return {marker.fetch_again.begin(), marker.fetch_again.end()};
}

bool is_link(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The file as the run left it. One it wrote, or found as the release has it, is a file of its own
// (never a link, which would lead elsewhere) of the size written or found. A changed file that
// the user kept is whatever the user made of it, as long as it is there.
bool as_the_run_left_it(const std::string& path, const UTL_installer_file& file)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    const bool users = !file.m_transfer && !(file.m_present_checksum == file.m_wanted_checksum);
    if (users) return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
    const std::uint64_t size = file.m_transfer ? file.m_written_bytes : file.m_found_bytes;
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == size;
}

}  // namespace

int INS_forget_vanished_files(INS_engine_state& state)
{
    UTL_installer_directory& dir = state.m_directory;
    const std::string look = state.look_folder();
    const std::set<std::string> flagged = files_to_fetch_again(look);
    int vanished = 0, links = 0, not_installed = 0;
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        UTL_installer_file& file = dir.current(e);
        // Not scanned, found absent, or a path that never leads into the folder.
        if (file.m_present_checksum == "" || file.m_present_checksum == "NONE") continue;
        if (!INS_passes_file_filter(state, file) || !INS_is_safe_relative_path(file.m_path)) continue;
        const std::string path = look + file.m_path;
        std::uint64_t size = 0;
        if (!regular_file(path, size)) ++vanished;
        else if (file.m_present_checksum == file.m_wanted_checksum && is_link(path)) ++links;
        else if (flagged.count(file.m_path) && INS_installation_keeps(state, file)) ++not_installed;
        else continue;
        file.m_present_checksum = "NONE";
        file.m_up_to_date = 0;
    }
    const char* folder = state.m_install_folder.c_str();
    if (vanished)
        UTL_log(UTL_LOG_INFO, "INS", "%d files that the scan found are no longer in %s: they are installed again.",
                vanished, folder);
    if (links)
        UTL_log(UTL_LOG_INFO, "INS", "%d files of %s are links to copies elsewhere: the files take their places.",
                links, folder);
    if (not_installed)
        UTL_log(UTL_LOG_INFO, "INS",
                "%d files of %s were not as installed when an earlier run ended: they are installed again.",
                not_installed, folder);
    return vanished + links + not_installed;
}

INS_missing_files INS_find_missing_files(const INS_engine_state& state)
{
    INS_missing_files missing;
    const UTL_installer_directory& dir = state.m_directory;
    const std::string look = state.look_folder();
    const std::set<std::string> flagged = files_to_fetch_again(look);
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        const UTL_installer_file& file = dir.current(e);
        if (!INS_is_safe_relative_path(file.m_path)) continue;
        // One that an earlier run's end found changed stays the release's to fetch until a run
        // writes it, also when this run's task left out its kind of file.
        const bool still_flagged = !file.m_transfer && flagged.count(file.m_path) &&
                                   INS_installation_keeps(state, file);
        if (!still_flagged && !INS_belongs_to_installation(state, file)) continue;
        const std::string path = state.m_install_folder + file.m_path;
        if (!still_flagged && as_the_run_left_it(look + file.m_path, file)) continue;
        if (missing.count++ == 0) missing.first = path;
        missing.files.push_back(file.m_path);
        UTL_log(UTL_LOG_ERROR, "INS", "%s is not in the folder as the installation left it.", path.c_str());
    }
    return missing;
}

namespace {

template <typename Test>
bool any_file(const INS_engine_state& state, Test test)
{
    const UTL_installer_directory& dir = state.m_directory;
    for (std::size_t e = 0; e < dir.entry_count(); ++e)
        if (test(dir.current(e))) return true;
    return false;
}

}  // namespace

bool INS_run_changes_files(const INS_engine_state& state)
{
    return any_file(state, [](const UTL_installer_file& f) { return f.m_transfer || f.m_delete; });
}

bool INS_run_deletes_files(const INS_engine_state& state)
{
    return any_file(state, [](const UTL_installer_file& f) { return f.m_delete != 0; });
}

bool INS_run_wrote_files(const INS_engine_state& state)
{
    // The transfer says a file is as wanted once it is in place under its name.
    return any_file(
        state, [](const UTL_installer_file& f) { return f.m_transfer && f.m_present_checksum == f.m_wanted_checksum; });
}

std::string INS_missing_files_text(const INS_missing_files& missing)
{
    return TRN_format2(TRN_translate_plural(missing.count,
                                            "%1:number% file of the installation is missing, or is not as it was "
                                            "installed: %2:file%",
                                            "%1:number% files of the installation are missing, or are not as they "
                                            "were installed, among them %2:file%"),
                       std::to_string(missing.count), missing.first);
}

UTL_err_code INS_missing_files_code() { return UTL_err_from_errno_system(ENOENT); }

std::string INS_folder_in_file_place(const INS_engine_state& state)
{
    const UTL_installer_directory& dir = state.m_directory;
    const std::string look = state.look_folder();
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        const UTL_installer_file& file = dir.current(e);
        if (!file.m_transfer || !INS_is_safe_relative_path(file.m_path)) continue;
        // A link in the file's place is replaced by the file; a folder is someone's, and stays.
        struct stat st {};
        if (::lstat((look + file.m_path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return state.m_install_folder + file.m_path;
    }
    return {};
}

std::string INS_folder_in_file_place_text(const std::string& path)
{
    return TRN_format1(TRN_translate("%1:folder% is a folder, where the installation has a file. Nothing was changed "
                                     "in it: move the folder away (or rename it), then run the installer again."),
                       path);
}

UTL_err_code INS_folder_in_file_place_code() { return UTL_err_from_errno_system(EISDIR); }

UTL_err_code INS_mark_files_to_fetch_again(const std::string& folder, const INS_missing_files& missing)
{
    INS_install_marker marker;
    if (!INS_read_install_marker(folder, marker)) return UTL_err_from_errno_system(ENOENT);
    marker.fetch_again = missing.files;
    // The mark's time says when its usage answer was given (a later preference file holds a later
    // answer): the list changes, that time does not.
    const std::string path = FILE_with_slash(folder) + INS_install_marker_file;
    struct stat before {};
    const bool dated = ::stat(path.c_str(), &before) == 0;
    UTL_err_code code = 0;
    if (!INS_mark_install_in_progress(folder, marker, &code)) return code ? code : UTL_err_from_errno_readable(EIO);
    const struct timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, before.st_mtim};
    if (dated && ::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        UTL_log(UTL_LOG_WARNING, "INS", "The time of %s could not be kept: %s", path.c_str(), std::strerror(errno));
    return 0;
}
