/*
 * Probes the disk and works out, in KiB, what a unit in flight takes beyond its finished files.
 * measure() comes first, as it settles both the spare room and which formula beyond_files_kib()
 * applies; until then that method answers 0 and the spare room is infinite, so may_send() holds
 * nothing back.
 */
#include "app/Installer-f/ins_tasks/INS_disk_room.h"

#include "app/Installer-f/ins_tasks/INS_readers.h"
#include "app/Installer-f/ins_tasks/INS_transfer_limits.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_temp.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

bool INS_folder_gives_back_room(const std::string& folder)
{
    // With trimming switched off the answer is no, and the disk is not touched.
    if (!INS_transfer_limits_in_force().spool_trimming.load()) return false;
    const std::string path = FILE_temp_path_for(folder + "room");
    // A look at the file system, not an operation on the installation's files.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> pages(8192, 1);
    // Of the 8192 bytes written, the first 4096 are punched out; a short write also counts as no.
    const bool gives_back = ::write(fd, pages.data(), pages.size()) == static_cast<ssize_t>(pages.size()) &&
                            ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                                        static_cast<off_t>(pages.size() / 2)) == 0;
    ::close(fd);
    ::unlink(path.c_str());
    return gives_back;
}

void ins_disk_room::measure(const std::string& folder, double files_kib)
{
    m_measured = true;
    m_gives_back = INS_folder_gives_back_room(folder);
    std::uint64_t free_bytes = 0;
    // If the query fails, the spare room keeps its earlier value, infinite at first, so nothing is
    // held back. It can also go negative, and then large units go one at a time.
    if (FILE_get_disk_space(folder + "x", nullptr, &free_bytes) == 0)
        m_spare_kib = static_cast<double>(free_bytes / 1024) - files_kib;
    UTL_log(UTL_LOG_INFO, "INS", "The disk has %.0f KiB to spare beyond the %.0f KiB of files to write%s.", m_spare_kib,
            files_kib, m_gives_back ? "" : ", and unpacking cannot give back what it has read");
}

double INS_unit_room_kib(const UTL_installer_directory& dir, const ins_index_list& indices, bool gives_back)
{
    if (!INS_ticket_streams(dir, indices)) return 0;
    double download = 0, disk = 0;
    for (std::int32_t i : indices) {
        const UTL_installer_file& f = dir.current(static_cast<std::size_t>(i));
        // A stored file's download is the file itself.
        if (f.m_compression == INS_COMPRESS_NONE) return 0;
        download += f.m_download_size;
        disk += f.m_disk_size;
    }
    if (!gives_back) return download;
    // The trim step adds 256 + 4 = 260 KiB. A download of 10000 KiB for 9000 KiB of files gives
    // 1260; one of 5000 KiB gives just 260, as the difference stops at 0.
    return std::max(0.0, download - disk) + static_cast<double>(INS_spool_trim_step_bytes / 1024 + 4);
}

double ins_disk_room::beyond_files_kib(const UTL_installer_directory& dir, const ins_index_list& indices) const
{
    return m_measured ? INS_unit_room_kib(dir, indices, m_gives_back) : 0;
}
