// Installation directory reader and the engine state.
#include "core/installer/UTL_installer_directory.h"

#include "core/files/FILE_paths.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/files/xmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>


void UTL_installer_directory::clear()
{
    m_status = 0;
    m_mode = INS_MODE_NONE;
    m_disc_root.clear();
    m_remote_folder.clear();
    m_entries.clear();
    m_refused_records = 0;
    m_first_refusal = INS_REFUSED_NONE;
    m_first_refused_path.clear();
    m_problem = INS_DIR_READ;
}

bool INS_is_safe_relative_path(const std::string& path) { return FILE_is_safe_relative_path(path); }

double INS_round_disk_size(double kib)
{
    // Single precision on purpose: the sizes must match those the release tools computed.
    const float r = static_cast<float>(kib);
    const float bytes = std::ceil(r * 1024.0f);
    const float blocks = std::ceil(bytes / 4096.0f);
    return 4.0 * static_cast<double>(blocks);
}

double INS_clamp_size_kib(double kib)
{
    if (!(kib > 0)) return 0;  // negative, zero or not a number
    return kib < INS_max_size_kib ? kib : INS_max_size_kib;
}

std::uint64_t INS_kib_to_bytes(double kib) { return static_cast<std::uint64_t>(INS_clamp_size_kib(kib) * 1024.0); }

namespace {

// Downloaded data indexes the 36 x 18 tile grids: a range partly outside them is cut to them; one
// that is empty (first above last) or wholly outside becomes the empty range {0, 0, -1, -1}.
void clamp_tile_range(int range[4])
{
    const int lon0 = std::max(range[0], 0), lat0 = std::max(range[1], 0);
    const int lon1 = std::min(range[2], 35), lat1 = std::min(range[3], 17);
    if (lon0 > lon1 || lat0 > lat1) {
        range[0] = range[1] = 0;
        range[2] = range[3] = -1;
        return;
    }
    range[0] = lon0;
    range[1] = lat0;
    range[2] = lon1;
    range[3] = lat1;
}

void report_path_without_file(const std::string& path)
{
    MACIBM_alert("While reading the directory text file, Talvor found a path that has no file.",
                 "This cannot be used in the installer.",
                 "Please report this to Talvor customer support at support@talvor.example and include the path below.",
                 path, 4, __FILE__, __LINE__);
}

// A whole number written plainly (an optional '-' and at most nine digits) within [low, high].
bool plain_int(const std::string& word, int low, int high, int& out)
{
    const std::size_t digits = word.size() - (!word.empty() && word[0] == '-' ? 1 : 0);
    if (digits == 0 || digits > 9) return false;
    if (word.find_first_not_of("0123456789", word.size() - digits) != std::string::npos) return false;
    const long value = std::strtol(word.c_str(), nullptr, 10);
    if (value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// A size in KiB written plainly: digits with at most one '.', no sign or exponent, within the
// largest size a record may give.
bool plain_size(const std::string& word, double& out)
{
    if (word.empty() || word.find_first_not_of("0123456789.") != std::string::npos) return false;
    if (word.find('.') != word.rfind('.') || word == ".") return false;
    out = std::strtod(word.c_str(), nullptr);
    return out <= INS_max_size_kib;
}

// What the directory may ask for: an MD5 as the checksum pass writes it, or a file to delete.
bool plain_checksum(const std::string& word)
{
    if (word == "GONE") return true;
    return word.size() == 32 && word.find_first_not_of("0123456789abcdef") == std::string::npos;
}

void refuse(UTL_installer_directory& dir, int reason, const std::string& path)
{
    static const char* const what[] = {"", "an unsafe path", "a malformed number", "a malformed checksum"};
    UTL_log(UTL_LOG_ERROR, "DIR", "Rejected directory record with %s: \"%s\"", what[reason], path.c_str());
    if (dir.m_refused_records++ == 0) {
        dir.m_first_refusal = reason;
        dir.m_first_refused_path = path;
    }
}

// Doubled slashes collapsed: the path that is written to disk is also the one asked of the servers.
std::string collapse_slashes(std::string path)
{
    path.erase(std::unique(path.begin(), path.end(), [](char a, char b) { return a == '/' && b == '/'; }), path.end());
    return path;
}

}  // namespace

int UTL_read_installer_directory(xmap_reader& r, UTL_installer_directory& dir, int mode)
{
    dir.m_status = 0;
    dir.m_entries.clear();
    dir.m_refused_records = 0;
    dir.m_first_refusal = INS_REFUSED_NONE;
    dir.m_first_refused_path.clear();
    dir.m_problem = INS_DIR_READ;
    dir.m_mode = mode;
    if (!r.is_open()) {
        dir.m_problem = INS_DIR_UNREADABLE;
        return 3;
    }
    if (r.size() > INS_max_directory_bytes) {
        dir.m_problem = INS_DIR_TOO_LARGE;
        // Each record costs several times its line in memory: a directory this large is not a
        // release's, and reading it could exhaust the machine.
        UTL_log(UTL_LOG_ERROR, "DIR", "The directory file is %zu bytes; at most %zu are accepted.", r.size(),
                static_cast<std::size_t>(INS_max_directory_bytes));
        return 3;
    }
    static const std::int32_t versions[] = {1100, 0};
    dir.m_status = r.check_file(file_type_text, versions, "INSTALLER", nullptr);
    if (dir.m_status == 0) return 5;

    std::string prefix;
    std::string previous_path;
    bool have_previous = false;
    int disc = mode == INS_MODE_DISC ? 0 : -1;
    int file_records = 0;

    while (!r.at_end()) {
        if (r.scan_keyword("DIR", false, 0)) {
            r.scan_line(&prefix);
        } else if (r.scan_keyword("DISK", false, 0)) {
            const int n = r.scan_int();
            if (mode == INS_MODE_DISC) disc = n;
            r.scan_line(nullptr);
        } else if (r.scan_keyword("FILE", false, 0)) {
            ++file_records;
            UTL_installer_file f;
            // Every number is read as a word first: one that is not a plain decimal in range
            // ("12a", "1e9", a value that would wrap) refuses its record, as an unsafe path does.
            std::string words[8];
            for (std::string& word : words) r.scan_word(&word);
            int flags = 0;
            double download_kib = 0, disk_kib = 0;
            bool numbers_ok = plain_int(words[0], 0, 255, flags) &&
                              plain_int(words[1], -999999999, 999999999, f.m_reserved);
            for (int k = 0; k < 4; ++k)
                numbers_ok = numbers_ok && plain_int(words[2 + k], -999999999, 999999999, f.m_tile_range[k]);
            numbers_ok = numbers_ok && plain_size(words[6], download_kib) && plain_size(words[7], disk_kib);
            f.m_platform = flags & 3;
            f.m_optional_bits = flags & 0x30;
            f.m_tile_flag = (flags >> 3) & 1;
            f.m_compression = flags & 0xC0;
            clamp_tile_range(f.m_tile_range);
            f.m_download_size = static_cast<float>(INS_clamp_size_kib(download_kib));
            f.m_disk_size = INS_round_disk_size(INS_clamp_size_kib(disk_kib));
            std::string checksum;
            r.scan_word(&checksum);
            f.m_wanted_checksum = checksum;
            std::string rest;
            r.scan_line(&rest);
            f.m_path = collapse_slashes(prefix + rest);
            f.m_disc_number = disc;

            if (!numbers_ok) {
                refuse(dir, INS_REFUSED_NUMBER, f.m_path);
                continue;
            }
            // A checksum cut or padded to size could match a file it does not describe.
            if (!plain_checksum(checksum)) {
                refuse(dir, INS_REFUSED_CHECKSUM, f.m_path);
                continue;
            }

            if (!f.m_path.empty() && f.m_path.back() == '/') {
                report_path_without_file(f.m_path);
                continue;
            }
            if (!INS_is_safe_relative_path(f.m_path)) {
                refuse(dir, INS_REFUSED_PATH, f.m_path);
                continue;
            }
            if (!have_previous || f.m_path != previous_path) {
                dir.m_entries.emplace_back();
                previous_path = f.m_path;
                have_previous = true;
            }
            dir.m_entries.back().push_back(std::move(f));
        } else {
            r.scan_line(nullptr);
        }
    }
    if (file_records == 0) {
        // A release always has files: a directory without one is cut short or not a directory.
        UTL_log(UTL_LOG_ERROR, "DIR", "The directory file holds no FILE record.");
        dir.m_problem = INS_DIR_NO_FILE_RECORD;
        return 3;
    }
    return 0;
}

int UTL_read_installer_directory(const std::string& path, UTL_installer_directory& dir, int mode)
{
    xmap_reader reader(path);
    return UTL_read_installer_directory(reader, dir, mode);
}
