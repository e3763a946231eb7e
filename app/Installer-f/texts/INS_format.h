#pragma once
// The amounts the installer's screens show: a duration, a transfer rate, a size, and the
// disk-space report that sets the space an installation needs against the free space of the
// volume that will hold it, with the yes-or-no test behind the disk-space steps' Continue.
//
// Sizes are kibibytes throughout (the engine's totals are), shown as KB, MB and GB of 1024; the
// volume's bytes are turned into kibibytes the same way, so the test compares like with like.
#include <cstdint>
#include <functional>
#include <string>

struct INS_engine_state;

// The value printed with "%d".
std::string INS_int_to_text(int value);

// "119 seconds", "2 minutes", "3 hours": seconds below 120, minutes below 7200, hours above,
// translated with the language's plural rule. NaN and negative values read as 0 seconds, values
// too large to count in hours as the largest count.
std::string INS_format_duration(double seconds);
// "12 kilobytes/second"; the same clamping.
std::string INS_format_rate(double kib_per_second);
// "512 KB", "12 MB", "1.3 GB" (above 1024000 KB); not translated.
std::string INS_format_size(double kib);
// The same units, rounded up: an amount the disk must have free, so that freeing what the text
// says is enough.
std::string INS_format_size_up(double kib);
// The same units, rounded down: an amount the disk has free, so that it never reads as enough
// beside a larger amount needed.
std::string INS_format_size_down(double kib);

// The time a transfer of kib would take at bytes_per_second, as a duration text; empty when the
// rate is unknown (0, negative or not a number), so that no caller ever shows a time made up
// from a division by zero.
std::string INS_format_transfer_time(double kib, double bytes_per_second);

// ---- Disk space ----

struct INS_disk_space {
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0;      // available to this user
    std::uint64_t block_bytes = 4096;  // the room a file takes is a whole number of these
};

// Answers the space of the volume that holds a folder; false when it cannot be read. Tests and
// the test options install their own; the default asks the file layer.
using INS_disk_space_provider = std::function<bool(const std::string& folder, INS_disk_space& out)>;

// Replaces the provider (an empty one restores the file layer's) and returns the one it replaced.
INS_disk_space_provider INS_set_disk_space_provider(INS_disk_space_provider provider);
// A provider that answers the same figures for every folder.
INS_disk_space_provider INS_fixed_disk_space(std::uint64_t total_bytes, std::uint64_t free_bytes);

// The test option "--disk_space=TOTAL_MIB,FREE_MIB" puts in a fixed provider with those figures
// (mebibytes), so that a script can run the installer against a disk of any size. False, and the
// provider unchanged, without the option or with a value that does not read as two counts.
bool INS_use_disk_space_option();

// The folder itself when it exists, else its nearest existing ancestor: a new installation's
// folder does not exist until the run makes it, but the volume that will hold it does. Relative
// paths are taken from the working folder. Always ends with '/'.
std::string INS_nearest_existing_folder(const std::string& folder);

// The space of the volume that holds (or will hold) the folder, through the provider.
bool INS_get_disk_space(const std::string& folder, INS_disk_space& out);

// KiB the installation of the state's totals takes on the volume of its folder, as that volume
// counts it (INS_run_room_kib): what the disk check asks to be free.
double INS_needed_disk_kib(const INS_engine_state& state, const INS_disk_space& space);

// The report for the folder's volume: its size, its free space, the space the installation needs
// (short of room, the one rounded down and the other up) and, while the directory's download rate is known, the download size and time; then the
// enough or not-enough text (translated by the caller). Empty when the space cannot be read.
// Computes the totals first when they are still 0.
std::string INS_format_disk_space_report(INS_engine_state& state, const std::string& folder, const std::string& enough,
                                         const std::string& not_enough);

// The same report from figures already read, with the totals as they stand (nothing computed).
std::string INS_format_disk_space_report(const INS_engine_state& state, const INS_disk_space& space,
                                         const std::string& enough, const std::string& not_enough);

// Whether the volume of the installation folder has the free space the installation needs
// (INS_needed_disk_kib); true when the space cannot be read, so that an unreadable volume never
// blocks a step.
bool INS_has_enough_disk_space(const INS_engine_state& state);
