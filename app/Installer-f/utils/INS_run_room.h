#pragma once
// What a run takes on the volume that holds its installation, as the file system counts it: each
// file it writes in whole blocks of that volume, each folder it makes, the mark a new installation
// keeps while it works and the preference files it gets, and the room the largest unit holds
// beside its files while it is unpacked (INS_disk_room.h). A disk with that much free holds the
// run at its peak, so the disk check asks for that much, and names it.
#include <cstdint>
#include <string>

struct INS_engine_state;
class UTL_installer_directory;

// The most any unit of the directory's transfer holds beyond its files (KiB).
double INS_largest_unit_room_kib(const UTL_installer_directory& dir, bool gives_back);

// KiB the run of the state's totals (and of the files its directory marks for transfer) takes on a
// volume of blocks of block_bytes (0 reads as 4096); 0 for a run that writes nothing.
// probe_folder is an existing folder on that volume: where a unit streams through the disk, it
// tells whether unpacking gives back what it has read there.
double INS_run_room_kib(const INS_engine_state& state, std::uint64_t block_bytes, const std::string& probe_folder);
