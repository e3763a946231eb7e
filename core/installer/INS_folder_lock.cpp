#include "core/installer/INS_folder_lock.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/types/UTL_md5.h"
#include "translation/TRN_translate.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr const char* k_lock_folder = "talvor_folder_locks/";

std::string identity(const struct stat& st)
{
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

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

}  // namespace

FILE_lock_result INS_folder_lock::take(const std::string& folder, UTL_err_code* out_code)
{
    release();
    if (out_code) *out_code = 0;
    const std::string data = FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA);
    if (data.empty()) {
        if (out_code) *out_code = UTL_err_from_errno_system(ENOENT);
        return FILE_lock_result::failed;
    }
    const std::string locks = data + k_lock_folder;
    if (const UTL_err_code code = FILE_make_dir(locks); FILE_is_error_except_exists(code)) {
        if (out_code) *out_code = code;
        return FILE_lock_result::failed;
    }
    m_folder = folder;
    m_locks = locks;
    const std::filesystem::path real = real_folder(folder);
    const std::string id = folder_identity(real);
    FILE_lock_result r = m_place.take(locks + UTL_md5_hex_string("place " + folder_place(real)) + ".lock", false, true,
                                      out_code);
    if (r == FILE_lock_result::taken && !id.empty())
        r = m_identity.take(locks + identity_lock_name(id), false, true, out_code);
    if (r != FILE_lock_result::taken) release();
    return r;
}

FILE_lock_result INS_folder_lock::hold_folder(UTL_err_code* out_code)
{
    if (out_code) *out_code = 0;
    if (!m_place.held()) return FILE_lock_result::failed;
    if (m_identity.held()) return FILE_lock_result::taken;
    const std::string id = folder_identity(real_folder(m_folder));
    if (id.empty()) {
        if (out_code) *out_code = UTL_err_from_errno_system(ENOENT);
        return FILE_lock_result::failed;
    }
    const FILE_lock_result r = m_identity.take(m_locks + identity_lock_name(id), false, true, out_code);
    // Another run has the folder: it holds nothing of it any more, as if refused at the start.
    if (r == FILE_lock_result::busy) release();
    return r;
}

void INS_folder_lock::release()
{
    m_identity.release();
    m_place.release();
}

std::string INS_folder_busy_text(const std::string& folder)
{
    return TRN_format1(TRN_translate("Another installer is working on %1:folder%. Nothing was changed there; try "
                                     "again when it has finished."),
                       folder);
}

UTL_err_code INS_folder_busy_code() { return UTL_err_from_errno_system(EBUSY); }
