#include "core/installer/INS_folder_lock.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/types/UTL_md5.h"
#include "translation/TRN_translate.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr const char* k_lock_folder = "talvor_folder_locks";

std::string identity(dev_t device, ino_t inode)
{
    return std::to_string(static_cast<unsigned long long>(device)) + ":" +
           std::to_string(static_cast<unsigned long long>(inode));
}

std::string identity(const struct stat& st) { return identity(st.st_dev, st.st_ino); }

// The folder as the file system names it: links in the part that exists lead to the real place.
std::filesystem::path real_folder(const std::string& folder)
{
    std::string path = folder;
    FILE_make_absolute(path);
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec) real = std::filesystem::path(path).lexically_normal();
    if (!real.has_filename()) real = real.parent_path();
    return real;
}

// The folder as it was given, absolute and without "." or ".." but with its links as they are:
// one name whatever exists of it yet.
std::string given_folder(const std::string& folder)
{
    std::string path = folder;
    FILE_make_absolute(path);
    std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();
    return normal.string();
}

// The folder's identity, "" while it does not exist.
std::string folder_identity(const std::filesystem::path& real)
{
    struct stat st {};
    return ::stat(real.c_str(), &st) == 0 ? identity(st) : std::string();
}

// The folder's place: the nearest folder above it that exists, and the names below that.
std::string folder_place(const std::filesystem::path& real)
{
    struct stat st {};
    std::filesystem::path above = real.parent_path();
    std::string below = real.filename().string();
    while (::stat(above.c_str(), &st) != 0 && above.has_relative_path()) {
        below = above.filename().string() + "/" + below;
        above = above.parent_path();
    }
    return identity(st) + "/" + below;
}

std::string identity_lock_name(const std::string& id) { return UTL_md5_hex_string("folder " + id) + ".lock"; }

// The lock files that runs killed while they held them left behind: a place's name changes once
// the folders above it are made, so no later run would take (and delete) them under that name.
void remove_unheld_lock_files(const std::string& locks)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(locks, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.ends_with(".lock")) (void)FILE_lock::remove_if_unheld(locks + name);
    }
}

}  // namespace

FILE_lock_result INS_folder_lock::take(const std::string& folder, UTL_err_code* out_code)
{
    release();
    m_failed_file.clear();
    if (out_code) *out_code = 0;
    const std::string data = FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA);
    if (data.empty()) return failed_at(k_lock_folder, UTL_err_from_errno_readable(ENOENT), out_code);
    const std::string named = data + k_lock_folder, locks = named + "/";
    if (const UTL_err_code code = FILE_make_dir(locks); FILE_is_error_except_exists(code))
        return failed_at(named, code, out_code);
    // Something else by that name (a file, say) holds no lock files of ours.
    struct stat st {};
    if (::stat(named.c_str(), &st) != 0) return failed_at(named, UTL_err_from_errno_readable(errno), out_code);
    if (!S_ISDIR(st.st_mode)) return failed_at(named, UTL_err_from_errno_readable(ENOTDIR), out_code);
    m_folder = folder;
    m_locks = locks;
    remove_unheld_lock_files(locks);
    const std::filesystem::path real = real_folder(folder);
    const std::string id = folder_identity(real);
    // Named from the path first: two runs given one path exclude each other whatever of it they
    // found, also once the folders above it are made and its place is named from them.
    const std::string name_path = locks + UTL_md5_hex_string("path " + given_folder(folder)) + ".lock";
    const std::string place_path = locks + UTL_md5_hex_string("place " + folder_place(real)) + ".lock";
    UTL_err_code code = 0;
    FILE_lock_result r = m_name.take(name_path, false, true, &code);
    if (r == FILE_lock_result::failed) m_failed_file = name_path;
    if (r == FILE_lock_result::taken) {
        r = m_place.take(place_path, false, true, &code);
        if (r == FILE_lock_result::failed) m_failed_file = place_path;
    }
    if (r == FILE_lock_result::taken && !id.empty()) {
        r = m_identity.take(locks + identity_lock_name(id), false, true, &code);
        if (r == FILE_lock_result::failed) m_failed_file = locks + identity_lock_name(id);
        if (r == FILE_lock_result::taken) m_identity_id = id;
    }
    if (r != FILE_lock_result::taken) release();
    if (out_code) *out_code = code;
    return r;
}

FILE_lock_result INS_folder_lock::hold_folder(dev_t device, ino_t inode, UTL_err_code* out_code)
{
    if (out_code) *out_code = 0;
    if (!m_place.held()) return FILE_lock_result::failed;
    const std::string id = identity(device, inode);
    if (m_identity.held() && m_identity_id == id) return FILE_lock_result::taken;
    // The path led to another folder when the lock was taken: that one is not the run's.
    m_identity.release();
    m_identity_id.clear();
    m_failed_file.clear();
    UTL_err_code code = 0;
    const FILE_lock_result r = m_identity.take(m_locks + identity_lock_name(id), false, true, &code);
    if (out_code) *out_code = code;
    if (r == FILE_lock_result::failed) m_failed_file = m_locks + identity_lock_name(id);
    if (r == FILE_lock_result::taken) m_identity_id = id;
    // Another run has the folder, or it cannot be held: this one holds nothing of it any more, as
    // if refused at the start.
    if (r != FILE_lock_result::taken) release();
    return r;
}

FILE_lock_result INS_folder_lock::failed_at(const std::string& file, UTL_err_code code, UTL_err_code* out_code)
{
    m_failed_file = file;
    if (out_code) *out_code = code;
    return FILE_lock_result::failed;
}

void INS_folder_lock::release()
{
    m_identity.release();
    m_identity_id.clear();
    m_place.release();
    m_name.release();
}

std::string INS_folder_busy_text(const std::string& folder)
{
    return TRN_format1(TRN_translate("Another installer is working on %1:folder%. Nothing was changed there; try "
                                     "again when it has finished."),
                       folder);
}

UTL_err_code INS_folder_busy_code() { return UTL_err_from_errno_system(EBUSY); }

std::string INS_folder_lock_failed_text(const std::string& folder, const std::string& file, UTL_err_code code)
{
    return TRN_format3(TRN_translate("%1:folder% could not be locked against other installers, so nothing was changed "
                                     "there: %2:file%: %3:cryptic error message%"),
                       folder, file, FILE_get_error_text(code));
}
