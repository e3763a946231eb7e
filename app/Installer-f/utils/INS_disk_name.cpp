/*
 * Finds the mount that holds a folder and words it for the user; the one-argument form only
 * supplies the live table.
 */
#include "app/Installer-f/utils/INS_disk_name.h"

#include "core/files/FILE_ops.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::string INS_disk_name(const std::string& folder, const std::string& mountinfo_text)
{
    std::error_code ec;
    // Works for a folder not created yet: links are resolved in the part that exists.
    std::string path = std::filesystem::weakly_canonical(folder, ec).string();
    if (ec || path.empty()) path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const FILE_mount mount = FILE_mount_for_path(path, mountinfo_text);
    if (mount.point.empty()) return folder;
    if (mount.device.rfind("/dev/", 0) == 0) return mount.point + " (" + mount.device + ")";
    return mount.point;
}

std::string INS_disk_name(const std::string& folder)
{
    // If the table cannot be opened, text stays empty.
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return INS_disk_name(folder, text.str());
}
