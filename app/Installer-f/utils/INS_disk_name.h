#pragma once
// The disk that holds a folder, named as its user finds it: for the full-disk question and page.
#include <string>

// The mount point that holds the folder and, when it is a file under /dev, the device mounted
// there: "/home (/dev/sda2)"; the mount point alone for a file system without one ("tmpfs",
// "overlay"). Links in the folder's path are followed; the folder itself when the mount table
// cannot be read or does not hold it. mountinfo_text: a table in the format of
// /proc/self/mountinfo; the one-argument form reads this process's.
std::string INS_disk_name(const std::string& folder, const std::string& mountinfo_text);
std::string INS_disk_name(const std::string& folder);
