/*
 * Writes small archives and edits their raw bytes, so tests can damage one exact field. zip_bytes
 * has write_zip create a temporary file and returns its contents; find_record then gives a
 * record's offset in that string, and put_u32 overwrites a field relative to it.
 */
#pragma once
// Builds zip archives for tests with the zip writer.
#include "core/files/FILE_ofstream.h"
#include "core/types/UTL_log.h"
#include "tests/support/test_support.h"

#include <minizip/zip.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvor_test {

struct zip_entry {
    std::string name;
    std::string data;
    // Goes unchanged into the member's attributes; the upper 16 bits can carry a Unix mode.
    std::uint32_t external_fa = 0;
    bool stored = false;  // no compression, so the data shows in the archive as is
};

inline void write_zip(const std::string& path, const std::vector<zip_entry>& entries)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) throw std::runtime_error("zipOpen64 failed");
    for (const zip_entry& e : entries) {
        zip_fileinfo info{};
        info.external_fa = e.external_fa;
        int method = e.stored ? 0 : Z_DEFLATED;
        // The chain stops at the first failing step, and the exception names the member.
        if (zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                  e.stored ? 0 : Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
            zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK ||
            zipCloseFileInZip(zf) != ZIP_OK)
            throw std::runtime_error("zip writer failed on " + e.name);
    }
    // Closing writes the central directory, without which no reader could open the file.
    if (zipClose(zf, nullptr) != ZIP_OK) throw std::runtime_error("zipClose failed");
}

inline std::string zip_bytes(const std::vector<zip_entry>& entries)
{
    temp_dir dir;
    write_zip(dir.file("a.zip"), entries);
    return read_file(dir.file("a.zip"));
}

inline void put_u32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    // Low byte first, as zip stores numbers: 0x3FFFFFF0 becomes F0 FF FF 3F. at() throws if the
    // field runs past the end.
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Offset of the nth record (from 0) with that 4-byte signature ("PK\1\2" central, "PK\5\6" end).
inline std::size_t find_record(const std::string& bytes, const char* signature, int nth = 0)
{
    // Compares raw bytes, so stored member data containing the signature would count as a match
    // too.
    std::size_t at = bytes.find(std::string(signature, 4));
    while (at != std::string::npos && nth-- > 0) at = bytes.find(std::string(signature, 4), at + 4);
    if (at == std::string::npos) throw std::runtime_error("record not found");
    return at;
}


}  // namespace talvor_test
