#include "app/Installer-f/utils/INS_run_room.h"

#include "app/Installer-f/ins_tasks/INS_disk_room.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// KiB of whole blocks for kib of data.
double in_blocks(double kib, double block_kib) { return std::ceil(kib / block_kib) * block_kib; }

// The mark lists the scenery tiles the run installs, a few bytes each.
double mark_kib(const INS_engine_state& state)
{
    std::uint64_t tiles = 0;
    for (const auto& column : state.m_selected_tiles)
        tiles += static_cast<std::uint64_t>(
            std::count_if(std::begin(column), std::end(column), [](int t) { return t; }));
    return static_cast<double>(512 + tiles * 12) / 1024.0;
}

}  // namespace

double INS_largest_unit_room_kib(const UTL_installer_directory& dir, bool gives_back)
{
    double largest = 0;
    const auto count = static_cast<std::int32_t>(dir.entry_count());
    for (std::int32_t i = 0; i < count;) {
        if (!dir.current(static_cast<std::size_t>(i)).m_transfer) {
            ++i;
            continue;
        }
        ins_req_file unit;
        i = INS_collect_ticket_files(dir, i, unit);
        largest = std::max(largest, INS_unit_room_kib(dir, unit.indices, gives_back));
    }
    return largest;
}

double INS_run_room_kib(const INS_engine_state& state, std::uint64_t block_bytes, const std::string& probe_folder)
{
    const double block_kib = std::max(4.0, static_cast<double>(block_bytes) / 1024.0);
    const UTL_installer_directory& dir = state.m_directory;
    // The totals count each file in 4 KiB blocks; a volume of larger blocks takes more.
    double kib = state.m_totals.m_disk_kib;
    bool writes = kib > 0;
    for (std::size_t e = 0; e < dir.entry_count(); ++e) {
        const UTL_installer_file& file = dir.current(e);
        if (!file.m_transfer) continue;
        kib += in_blocks(file.m_disk_size, block_kib) - file.m_disk_size;
        writes = true;
    }
    // A run that writes no file makes nothing either.
    if (!writes) return 0;
    // A folder takes a block on most file systems.
    std::vector<std::string> folders = INS_install_folder_list(state);
    for (std::string& folder : INS_output_folder_list(state)) folders.push_back(std::move(folder));
    for (const std::string& folder : folders)
        if (!FILE_is_directory(folder)) kib += block_kib;
    // The mark, and the two preference files.
    kib += in_blocks(mark_kib(state), block_kib) + 2 * block_kib;
    // The file system is tried for giving back room only where a unit streams through it.
    if (INS_largest_unit_room_kib(dir, false) > 0)
        kib += INS_largest_unit_room_kib(dir, INS_folder_gives_back_room(probe_folder));
    return kib;
}
