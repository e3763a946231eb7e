#pragma once
// Zip archives: extracting every member of an archive file or of an archive held in memory into
// a folder, and the memory I/O table through which the zip reader reads archives in memory.
//
// Member names are checked before anything is written: an absolute name, a drive prefix, a ".."
// component, a backslash, a NUL or a name of 256 bytes or more refuses the whole archive with
// FILE_ZIP_BAD_ARCHIVE, so nothing is ever written outside the target folder. Symbolic-link
// members and "__MACOSX" members are skipped. Each member is read whole into memory; a member
// whose stated size passes FILE_set_unzip_member_limit, or that no deflate stream of its packed
// size could produce, is refused before any memory is reserved.
#include "core/types/UTL_err.h"

#include <minizip/unzip.h>

#include <cstdint>
#include <string>

// Results besides the file-operation codes (families 3 and 4) and the reader's own (family 5).
constexpr UTL_err_code FILE_ZIP_CANNOT_OPEN = 0x70004E21;       // not a readable zip archive (20001)
constexpr UTL_err_code FILE_ZIP_SHORT_READ = 0x70004E22;        // member shorter than stated (20002)
constexpr UTL_err_code FILE_ZIP_BAD_ARCHIVE = 0x5FFFFF99;       // "Bad zip file": hostile or impossible entries
constexpr UTL_err_code FILE_ZIP_CRC_ERROR = 0x5FFFFF97;         // member checksum mismatch
constexpr UTL_err_code FILE_ZIP_END_OF_LIST = 0x5FFFFF9C;       // internal: the member walk ended
constexpr UTL_err_code FILE_ZIP_NO_MEMORY = 0x4000000C;         // a member's buffer could not be reserved
constexpr UTL_err_code FILE_ZIP_MEMBER_TOO_LARGE = 0x4000001B;  // "File too large": over the member limit
constexpr UTL_err_code FILE_ZIP_MEMBER_MISSING = 0x70004E5D;    // the one wanted member is not in the archive (20061)

// ---- Extraction ---------------------------------------------------------------------------------
// target_folder ends in '/' and must exist; folder members are created one level at a time, so an
// archive must list a folder before the files in it. out_first_name receives the first member's
// name (whatever it is). With only_member set, only the member of exactly that name is written
// and an archive without it gives FILE_ZIP_MEMBER_MISSING. A failure leaves the members already
// written in place. Returns 0 or the code of the failing step, with the name of the member it
// failed on (refused, not extracted, or the wanted one missing) in out_failed_member ("" when none).
[[nodiscard]] UTL_err_code FILE_unzip_file(const std::string& archive_path, const std::string& target_folder,
                                           std::string* out_first_name = nullptr, const char* only_member = nullptr,
                                           std::string* out_failed_member = nullptr);
[[nodiscard]] UTL_err_code FILE_unzip_memory(const void* bytes, std::uint64_t size, const std::string& target_folder,
                                             std::string* out_first_name = nullptr, const char* only_member = nullptr,
                                             std::string* out_failed_member = nullptr);
// The common body: reads the archive file when archive_path is given, else the bytes.
[[nodiscard]] UTL_err_code FILE_unzip(const std::string* archive_path, const void* bytes, std::uint64_t size,
                                      const std::string& target_folder, std::string* out_first_name,
                                      const char* only_member = nullptr, std::string* out_failed_member = nullptr);

// Extracts the member the archive is positioned on (already opened with unzOpen2_64) to
// target_path, replacing any file there.
[[nodiscard]] UTL_err_code zip_to_file(unzFile archive, const std::string& target_path, const unz_file_info64& info);

// The largest stated member size accepted (default 1 GiB, the reader's single-read limit being
// 4 GiB). Returns the previous limit.
std::uint64_t FILE_set_unzip_member_limit(std::uint64_t max_bytes);

// True for a name that may be joined to a target folder: relative, no drive prefix, no ".."
// component, no backslash, no NUL, not empty.
bool FILE_is_safe_member_name(const std::string& name);

// An archive on disk, opened close-on-exec; null when the file is missing or no zip archive.
unzFile FILE_open_zip_file(const std::string& path);

// ---- Archives in memory -------------------------------------------------------------------------
// The zip reader's file-function table over a byte block, and the read position it moves. The
// bytes are not copied and must outlive the archive opened through the table; the table must not
// move while an archive is open on it. Reads stop at the end and seeks outside [0, size] fail.
struct FILE_memory_zip_io {
    zlib_filefunc64_def funcs;
    const unsigned char* bytes = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
};

void FILE_init_memory_zip_io(FILE_memory_zip_io& io, const void* bytes, std::uint64_t size);
// FILE_init_memory_zip_io, then unzOpen2_64 on it; null when the bytes are no zip archive.
unzFile FILE_open_memory_zip(FILE_memory_zip_io& io, const void* bytes, std::uint64_t size);

uLong FILE_memory_zip_read(voidpf opaque, voidpf stream, void* buffer, uLong size);
ZPOS64_T FILE_memory_zip_tell(voidpf opaque, voidpf stream);
long FILE_memory_zip_seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
