#pragma once
// What the installer does about discs before anything else runs: the mount table it reads
// (tests give their own, so that a disc can be "inserted" by adding a line), and the move off a
// disc it was started from, so that the disc can be swapped for the next one.
#include <functional>
#include <string>
#include <vector>

// "--mounts_file=FILE": both readers of the mount table (the engine's drive search and the
// window layer's media watch) read FILE instead of /proc/self/mountinfo. Returns FILE, or ""
// when the option is not given.
std::string INS_use_mounts_file_option(int argc, const char* const* argv);

// Makes the marker name the engine's (the drive search and the disc scan share it) and returns
// the root of the first optical drive that holds a file of that name, or "".
std::string INS_find_disc(const std::string& marker_name);

// Whether the executable lies under the disc root, both taken as folders: "/media/cd/" does not
// hold "/media/cdrom/x". False for an empty root.
bool INS_is_under_disc_root(const std::string& exe_path, const std::string& disc_root);

// Copies the file into the folder (which must exist, ending in '/') under the same name: the
// copy is created new (never through a link, never over an existing file), mode 0700. The
// copy's path, or "" when it could not be made (logged to standard error).
std::string INS_copy_executable(const std::string& exe_path, const std::string& folder);

// Starts the program with the arguments (argv[0] first), without a shell. The new process's id,
// or 0 when it could not start.
using INS_spawn_fn = std::function<long(const std::string& path, const std::vector<std::string>& argv)>;
long INS_spawn_program(const std::string& path, const std::vector<std::string>& argv);

// The move off the disc: when the executable lies under the root of the disc that holds the
// disc marker, it is copied into the private folder and the copy is started with the same
// arguments. A private folder of this run (one with an owner file) is handed to the copy, so that
// the copy's clean-up of earlier runs keeps the folder it runs from. True when the copy started
// (the caller then ends with status 0); false when the program does not run from a disc or the
// copy or start failed (it then carries on).
bool INS_relaunch_from_disc(const std::string& exe_path, const std::string& disc_root,
                            const std::string& private_folder, const std::vector<std::string>& argv,
                            const INS_spawn_fn& spawn = &INS_spawn_program);
