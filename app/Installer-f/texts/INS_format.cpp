#include "app/Installer-f/texts/INS_format.h"

#include "app/Installer-f/utils/INS_run_room.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/types/UTL_options.h"
#include "translation/TRN_translate.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// A count for the texts: truncated toward zero, never undefined. NaN and negatives count 0; what
// an int cannot hold counts INT_MAX.
int count_of(double value)
{
    if (!(value > 0)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

std::string plural_text(int n, const char* singular, const char* plural)
{
    return TRN_format1(TRN_translate_plural(n, singular, plural), INS_int_to_text(n));
}

INS_disk_space_provider& provider_slot()
{
    static INS_disk_space_provider provider;
    return provider;
}

bool file_layer_disk_space(const std::string& folder, INS_disk_space& out)
{
    // The file layer measures the folder that holds the path it is given: give it a name inside
    // the folder, so that a folder that is itself a mount point is measured, not its parent.
    return FILE_get_disk_space(folder + "x", &out.total_bytes, &out.free_bytes, &out.block_bytes) == 0;
}

}  // namespace

std::string INS_int_to_text(int value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    return buf;
}

std::string INS_format_duration(double seconds)
{
    if (!(seconds > 0)) seconds = 0;
    if (seconds < 120) return plural_text(count_of(seconds), "%1:seconds% second", "%1:seconds% seconds");
    if (seconds < 7200) return plural_text(count_of(seconds / 60), "%1:minutes% minute", "%1:minutes% minutes");
    return plural_text(count_of(seconds / 3600), "%1:hours% hour", "%1:hours% hours");
}

std::string INS_format_rate(double kib_per_second)
{
    return plural_text(count_of(kib_per_second), "%1:rate% kilobyte/second", "%1:rate% kilobytes/second");
}

std::string INS_format_size(double kib)
{
    // Single precision, as the sizes have always been shown; GB from 1024000 KB on.
    const float k = static_cast<float>(kib);
    char buf[64];
    if (k > 1024000.0f) std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(k / 1048576.0f));
    else if (k > 1024.0f) std::snprintf(buf, sizeof buf, "%.0f MB", static_cast<double>(k / 1024.0f));
    // A size that is there never reads as nothing: under half a kilobyte it shows as 1 KB.
    else std::snprintf(buf, sizeof buf, "%.0f KB", static_cast<double>(k > 0.0f && k < 1.0f ? 1.0f : k));
    return buf;
}

namespace {

// The units of INS_format_size, the shown digits taken by round (std::ceil or std::floor). In
// double precision: the amount is compared with what the disk has to the kibibyte.
std::string format_size_rounded(double kib, double (*round)(double))
{
    if (!(kib > 0)) kib = 0;
    char buf[64];
    if (kib > 1024000.0) std::snprintf(buf, sizeof buf, "%.1f GB", round(kib / 1048576.0 * 10.0) / 10.0);
    else if (kib > 1024.0) std::snprintf(buf, sizeof buf, "%.0f MB", round(kib / 1024.0));
    else std::snprintf(buf, sizeof buf, "%.0f KB", round(kib));
    return buf;
}

}  // namespace

std::string INS_format_size_up(double kib)
{
    return format_size_rounded(kib, [](double v) { return std::ceil(v); });
}

std::string INS_format_size_down(double kib)
{
    return format_size_rounded(kib, [](double v) { return std::floor(v); });
}

std::string INS_format_transfer_time(double kib, double bytes_per_second)
{
    if (!(bytes_per_second > 0) || std::isinf(bytes_per_second)) return {};
    return INS_format_duration(kib * 1024.0 / bytes_per_second);
}

// ---- Disk space ----

INS_disk_space_provider INS_set_disk_space_provider(INS_disk_space_provider provider)
{
    INS_disk_space_provider old = std::move(provider_slot());
    provider_slot() = std::move(provider);
    return old;
}

INS_disk_space_provider INS_fixed_disk_space(std::uint64_t total_bytes, std::uint64_t free_bytes)
{
    return [total_bytes, free_bytes](const std::string&, INS_disk_space& out) {
        out = {total_bytes, free_bytes};
        return true;
    };
}

bool INS_use_disk_space_option()
{
    if (!g_command_line.has_option("--disk_space")) return false;
    const std::string value = g_command_line.get_option("--disk_space");
    unsigned long long total = 0, free_mib = 0;
    char rest = 0;
    if (std::sscanf(value.c_str(), "%llu,%llu%c", &total, &free_mib, &rest) != 2 ||
        value.find('-') != std::string::npos || total > (UINT64_MAX >> 20) || free_mib > total)
        return false;
    INS_set_disk_space_provider(INS_fixed_disk_space(total << 20, free_mib << 20));
    return true;
}

std::string INS_nearest_existing_folder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::path p = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    p = std::filesystem::absolute(p, ec).lexically_normal();
    if (ec) return {};
    // Walk up until a folder exists; the root always does.
    while (!std::filesystem::is_directory(p, ec) && p.has_relative_path()) p = p.parent_path();
    std::string out = p.string();
    if (out.empty() || out.back() != '/') out.push_back('/');
    return out;
}

bool INS_get_disk_space(const std::string& folder, INS_disk_space& out)
{
    const std::string existing = INS_nearest_existing_folder(folder);
    if (existing.empty()) return false;
    const INS_disk_space_provider& p = provider_slot();
    return p ? p(existing, out) : file_layer_disk_space(existing, out);
}

double INS_needed_disk_kib(const INS_engine_state& state, const INS_disk_space& space)
{
    return INS_run_room_kib(state, space.block_bytes, INS_nearest_existing_folder(state.m_install_folder));
}

std::string INS_format_disk_space_report(INS_engine_state& state, const std::string& folder, const std::string& enough,
                                         const std::string& not_enough)
{
    if (state.m_totals.m_disk_kib == 0) INS_compute_update_totals(state);
    INS_disk_space space;
    if (!INS_get_disk_space(folder, space)) return {};
    return INS_format_disk_space_report(state, space, enough, not_enough);
}

std::string INS_format_disk_space_report(const INS_engine_state& state, const INS_disk_space& space,
                                         const std::string& enough, const std::string& not_enough)
{
    const double total_kib = static_cast<double>(space.total_bytes / 1024);
    const double free_kib = static_cast<double>(space.free_bytes / 1024);
    const double needed = INS_needed_disk_kib(state, space);
    const bool room = needed <= free_kib;
    const std::string& status = room ? enough : not_enough;
    // Short of room, what is needed reads more than what is free, and freeing it is enough.
    const std::string free_text = room ? INS_format_size(free_kib) : INS_format_size_down(free_kib);
    const std::string needed_text = room ? INS_format_size(needed) : INS_format_size_up(needed);
    const std::string time = INS_format_transfer_time(state.m_totals.m_download_kib, state.m_directory_fetch_rate);
    if (!time.empty())
        return TRN_format6(TRN_translate("Disk size: %1:total disk space%\nFree disk space: %2:free disk space%\n"
                                         "Disk space needed to install: %3:required disk space%\n"
                                         "Download size: %4:download size% (%5:download time%)\n\n"
                                         "%6:status message%"),
                           INS_format_size(total_kib), free_text, needed_text,
                           INS_format_size(state.m_totals.m_download_kib), time, status);
    return TRN_format4(TRN_translate("Disk size: %1:total disk space%\nFree disk space: %2:free disk space%\n"
                                     "Disk space needed to install: %3:required disk space%\n\n%4:status message%"),
                       INS_format_size(total_kib), free_text, needed_text, status);
}

bool INS_has_enough_disk_space(const INS_engine_state& state)
{
    INS_disk_space space;
    if (!INS_get_disk_space(state.m_install_folder, space)) return true;
    // As much free as the run takes is enough: it counts every block the run writes.
    return static_cast<double>(space.free_bytes / 1024) >= INS_needed_disk_kib(state, space);
}
