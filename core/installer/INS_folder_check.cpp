#include "core/installer/INS_folder_check.h"

#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

#include <cerrno>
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
    int vanished = 0;
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        UTL_installer_file& file = dir.current(e);
        // Not scanned, found absent, or a path that never leads into the folder.
        if (file.m_present_checksum == "" || file.m_present_checksum == "NONE") continue;
        if (!INS_passes_file_filter(state, file) || !INS_is_safe_relative_path(file.m_path)) continue;
        std::uint64_t size = 0;
        if (regular_file(state.m_install_folder + file.m_path, size)) continue;
        file.m_present_checksum = "NONE";
        file.m_up_to_date = 0;
        ++vanished;
    }
    if (vanished)
        UTL_log(UTL_LOG_INFO, "INS", "%d files that the scan found are no longer in %s: they are installed again.",
                vanished, state.m_install_folder.c_str());
    return vanished;
}

INS_missing_files INS_find_missing_files(const INS_engine_state& state)
{
    INS_missing_files missing;
    const UTL_installer_directory& dir = state.m_directory;
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        const UTL_installer_file& file = dir.current(e);
        if (!INS_belongs_to_installation(state, file) || !INS_is_safe_relative_path(file.m_path)) continue;
        const std::string path = state.m_install_folder + file.m_path;
        if (as_the_run_left_it(path, file)) continue;
        if (missing.count++ == 0) missing.first = path;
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
