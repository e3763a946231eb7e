#pragma once
// The room on the disk that the install transfer holds beyond the files it writes. A unit larger
// than the stream threshold is downloaded beside its targets and unpacked there; where the file
// system lets unpacking give back what it has read (INS_spool_trim_step_bytes at a time), such a
// unit holds about the larger of its download and its files, elsewhere its whole download besides
// its files. The transfer measures, when it begins, what the disk has to spare beyond the files it
// will write, and sends no more large units at once than that room holds (always one); the room
// the largest unit holds beyond its files is what the rest of the run needs besides them.
// Main thread only.
#include "app/Installer-f/ins_tasks/INS_records.h"

#include <cstdint>
#include <limits>
#include <string>

class UTL_installer_directory;

// Unpacking gives back the read part of a download in steps of this many bytes.
inline constexpr std::uint64_t INS_spool_trim_step_bytes = 256u << 10;

// Whether a file in the folder can give back part of its room (a hole punched into it).
bool INS_folder_gives_back_room(const std::string& folder);

// KiB a unit holds beyond its files while it is in flight, on a file system that gives back what
// unpacking has read (gives_back) or not; 0 for a unit that does not stream through the disk.
double INS_unit_room_kib(const UTL_installer_directory& dir, const ins_index_list& indices, bool gives_back);

class ins_disk_room {
public:
    // The transfer begins: folder is the installation folder, files_kib what it will write.
    void measure(const std::string& folder, double files_kib);
    // Whether unpacking gives back what it has read on the folder's file system (false before measure).
    bool gives_back() const { return m_gives_back; }
    // A unit of the run holds kib beyond its files.
    void count_unit(double kib) { m_peak_kib = kib > m_peak_kib ? kib : m_peak_kib; }
    // KiB the unit holds beyond its files while it is in flight (0 before measure).
    double beyond_files_kib(const UTL_installer_directory& dir, const ins_index_list& indices) const;
    // A unit that holds kib beyond its files may go now: nothing else holds any, or it fits beside
    // what is held.
    bool may_send(double kib) const { return kib <= 0 || m_held_kib <= 0 || m_held_kib + kib <= m_spare_kib; }
    void sent(double kib) { m_held_kib += kib; }
    void back(double kib) { m_held_kib = m_held_kib - kib > 0 ? m_held_kib - kib : 0; }
    // The most any unit of the run holds beyond its files.
    double peak_kib() const { return m_peak_kib; }

private:
    bool m_measured = false;
    bool m_gives_back = false;
    double m_spare_kib = std::numeric_limits<double>::infinity();
    double m_held_kib = 0;
    double m_peak_kib = 0;
};
