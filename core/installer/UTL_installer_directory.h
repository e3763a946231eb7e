#pragma once
// The installation directory file: every file of a release with its platform, optional
// component, compression, tile range, sizes, checksum and path; and the engine state that the
// install engine's steps share. All of it lives on the main thread; pipeline workers write
// distinct file records in place (the entry lists never grow while a pipeline runs).
#include <cstdint>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class xmap_reader;

// Why a directory record was refused.
enum UTL_refusal_reason {
    INS_REFUSED_NONE = 0,
    INS_REFUSED_PATH = 1,      // absolute, "..", a backslash, empty
    INS_REFUSED_NUMBER = 2,    // a flag, index or size that is not a plain decimal in range
    INS_REFUSED_CHECKSUM = 3,  // neither 32 lowercase hexadecimal digits nor "GONE"
};

// Why reading a directory file returned 3.
enum UTL_directory_problem {
    INS_DIR_READ = 0,
    INS_DIR_UNREADABLE = 1,      // missing, empty or not mappable
    INS_DIR_TOO_LARGE = 2,       // above INS_max_directory_bytes
    INS_DIR_NO_FILE_RECORD = 3,  // the header was accepted but no FILE line follows
};

enum UTL_install_mode { INS_MODE_NONE = 0, INS_MODE_NETWORK = 1, INS_MODE_DISC = 2 };

enum UTL_compression_kind {
    INS_COMPRESS_NONE = 0,      // stored as is
    INS_COMPRESS_ZIP = 64,      // path + ".zip"
    INS_COMPRESS_7Z = 128,      // path + ".7z"
    INS_COMPRESS_FOLDER = 192,  // the zip archive of the file's whole folder
};

// A checksum as the directory writes it: 32 hexadecimal digits, "GONE" or "NONE". Kept inline
// rather than in a heap block of its own, since a release can list millions of files; a longer
// word (a damaged directory) is cut to 32 characters, which matches no digest.
class INS_checksum_text {
public:
    INS_checksum_text() = default;
    INS_checksum_text(const char* text) { assign(text, std::strlen(text)); }
    INS_checksum_text(const std::string& text) { assign(text.data(), text.size()); }
    INS_checksum_text& operator=(const char* text) { return assign(text, std::strlen(text)); }
    INS_checksum_text& operator=(const std::string& text) { return assign(text.data(), text.size()); }

    const char* c_str() const { return m_text; }
    std::size_t size() const { return std::strlen(m_text); }
    bool empty() const { return m_text[0] == 0; }
    std::string str() const { return m_text; }
    operator std::string() const { return m_text; }

    friend bool operator==(const INS_checksum_text& a, const INS_checksum_text& b)
    {
        return std::strcmp(a.m_text, b.m_text) == 0;
    }
    friend bool operator==(const INS_checksum_text& a, const char* b) { return std::strcmp(a.m_text, b) == 0; }
    friend bool operator==(const INS_checksum_text& a, const std::string& b) { return b == a.m_text; }

private:
    INS_checksum_text& assign(const char* text, std::size_t size)
    {
        size = std::min<std::size_t>(size, sizeof m_text - 1);
        std::memcpy(m_text, text, size);
        m_text[size] = 0;
        return *this;
    }

    char m_text[33] = {};
};

// Small fields first, so a record stays compact: a release can list millions of them.
struct UTL_installer_file {
    double m_download_size = 0;            // KiB, read in single precision
    double m_disk_size = 0;                // KiB, rounded up to whole 4 KiB blocks
    std::uint64_t m_written_bytes = 0;     // the size this run's transfer put in place; 0 before
    std::uint64_t m_found_bytes = 0;       // the size the scan found the installed file at
    std::string m_path;                    // relative to the installation folder, '/'-separated
    INS_checksum_text m_wanted_checksum;   // 32 lowercase hex digits, or "GONE"
    INS_checksum_text m_present_checksum;  // hex digits, "NONE", or the wanted checksum; empty after reading
    std::uint8_t m_platform = 0;           // flags & 3: 0 all, 1 "APL", 2 "IBM", 3 "LIN"
    std::uint8_t m_optional_bits = 0;      // flags & 0x30
    std::uint8_t m_compression = 0;        // flags & 0xC0 (UTL_compression_kind)
    std::uint8_t m_tile_flag = 0;          // (flags >> 3) & 1
    std::uint8_t m_up_to_date = 0;
    std::uint8_t m_transfer = 0;
    std::uint8_t m_delete = 0;
    int m_reserved = 0;
    int m_disc_number = -1;  // -1 in network mode
    // First lon, first lat, last lon, last lat: within the grid, or {0, 0, -1, -1} for no tile.
    int m_tile_range[4] = {0, 0, 0, 0};
    float m_progress_position = 0;
};

// The consecutive records of one path, oldest first; the last one is the current record.
using UTL_installer_entry = std::vector<UTL_installer_file>;

class UTL_installer_directory {
public:
    // Status 0, mode 0, disc root and remote folder empty, no entries.
    void clear();
    // Finds a disc, reads its marker and its directory in disc mode (UTL_installer_discs.h).
    // temp_folder (ending in '/') receives the extracted directory file.
    // 0 read; 1 a remote folder is already set or the marker names none; 3 or 5 from the directory
    // reader; 6 no disc; 7 a version-1000 disc; 8 the marker is missing or its header not accepted.
    int scan_dvd(const std::string& temp_folder);

    std::size_t entry_count() const { return m_entries.size(); }
    UTL_installer_file& current(std::size_t entry) { return m_entries[entry].back(); }
    const UTL_installer_file& current(std::size_t entry) const { return m_entries[entry].back(); }

    int m_status = 0;  // 1100 after a read; 0 empty or failed; -1 while a fetch runs
    int m_mode = INS_MODE_NONE;
    std::string m_disc_root;      // mount point of the disc, ending in '/'; empty in network mode
    std::string m_remote_folder;  // the release folder on the server, or the disc's version folder
    std::vector<UTL_installer_entry> m_entries;
    // Records dropped as unsafe (absolute paths, "..", backslashes, malformed numbers or
    // checksums): the directory was tampered with, so a run that installs the rest must still end
    // with an error. The first one is kept to be named in that error.
    int m_refused_records = 0;
    int m_first_refusal = INS_REFUSED_NONE;  // UTL_refusal_reason
    std::string m_first_refused_path;
    // Why the last read returned 3 (UTL_directory_problem); INS_DIR_READ after any other result.
    int m_problem = INS_DIR_READ;
};

// A flow's directory is INS_engine_state::m_directory (core/installer/INS_engine_state.h).

inline constexpr const char* INS_directory_file_name = "directory.txt";
inline constexpr const char* INS_directory_archive_name = "directory.txt.zip";

// The largest directory file read (a real release's is a few MiB).
inline constexpr std::size_t INS_max_directory_bytes = 128u << 20;

// 0 read; 3 the file cannot be opened or mapped, is larger than INS_max_directory_bytes or holds
// no FILE record (m_problem says which); 5 the
// header was not accepted (text, version 1100, "INSTALLER"). The record is reset first (status 0, no entries, mode set).
// Records whose path is empty, absolute, or holds a backslash or a ".." component are dropped
// (logged), so nothing outside the installation folder is ever written or deleted; so are records
// with a malformed number or checksum (counted with them in m_refused_records); tile ranges
// are clamped to the grid, and an empty or wholly off-grid one holds no tile. A path ending in
// '/' is a fatal report.
int UTL_read_installer_directory(const std::string& path, UTL_installer_directory& dir, int mode);
// The same on a reader that is already open (the cursor at its first byte).
int UTL_read_installer_directory(xmap_reader& reader, UTL_installer_directory& dir, int mode);

// True for a relative path that stays inside the folder it is joined to.
bool INS_is_safe_relative_path(const std::string& path);

// KiB on disk of a size in KiB: whole 4 KiB blocks, computed in single precision.
double INS_round_disk_size(double kib);

// Sizes come from outside: the reader keeps each within [0, INS_max_size_kib] (1 PiB), so that
// no later conversion to an integer can overflow. Negative and undefined sizes read as 0,
// larger and infinite ones as the maximum.
inline constexpr double INS_max_size_kib = 1024.0 * 1024.0 * 1024.0 * 1024.0;
double INS_clamp_size_kib(double kib);
// Bytes of a size in KiB, clamped as above (so at most 2^50).
std::uint64_t INS_kib_to_bytes(double kib);

// ---- Parts of the engine's state (core/installer/INS_engine_state.h) ---------------------------

struct INS_totals {
    double m_download_kib = 0;  // of every file to transfer
    double m_disk_kib = 0;
    int m_transfer_count = 0;
    int m_delete_count = 0;
};

struct INS_filter {
    int m_base = 0;       // records without the tile flag
    int m_scenery = 0;    // records with the tile flag
    int m_optional1 = 0;  // optional bit 0x10
    int m_optional2 = 0;  // optional bit 0x20
};
