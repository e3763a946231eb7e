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

// The two keys of the folder: its place, and its identity when it exists ("" when it does not).
void folder_keys(const std::string& folder, std::string& out_place, std::string& out_identity)
{
    std::string path = folder;
    FILE_make_absolute(path);
    std::error_code ec;
    // Links in the part that exists lead to the real place.
    std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec) real = std::filesystem::path(path).lexically_normal();
    if (!real.has_filename()) real = real.parent_path();
    struct stat st {};
    out_identity = ::stat(real.c_str(), &st) == 0 ? identity(st) : std::string();
    std::filesystem::path above = real.parent_path();
    std::string below = real.filename().string();
    while (::stat(above.c_str(), &st) != 0 && above.has_relative_path()) {
        below = above.filename().string() + "/" + below;
        above = above.parent_path();
    }
    out_place = identity(st) + "/" + below;
}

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
    std::string place, id;
    folder_keys(folder, place, id);
    FILE_lock_result r = m_place.take(locks + UTL_md5_hex_string("place " + place) + ".lock", false, true, out_code);
    if (r == FILE_lock_result::taken && !id.empty())
        r = m_identity.take(locks + UTL_md5_hex_string("folder " + id) + ".lock", false, true, out_code);
    if (r != FILE_lock_result::taken) release();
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
