#pragma once
// A disk that really fills: a tmpfs of a given size mounted on a temporary folder and unmounted
// again with it, and a release whose large units need room beside their files while they are
// unpacked. Mounting needs root, which CI has: there (CI set to "true") a disk that cannot be
// mounted fails the test (TALVOR_SMALL_DISK_OR_SKIP); elsewhere the test is skipped.
#include "tests/support/test_support.h"
#include "tools/sample_release/sample_release.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace talvor_test {

class small_disk {
public:
    explicit small_disk(std::uint64_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", m_folder.str().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            m_mounted = true;
        else m_error = std::strerror(errno);
    }
    ~small_disk()
    {
        if (m_mounted) ::umount2(m_folder.str().c_str(), MNT_DETACH);
    }
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }
    // The mount point, ending in '/'.
    std::string str() const { return m_folder.str(); }
    std::uint64_t free_bytes() const
    {
        struct statvfs s {};
        return ::statvfs(m_folder.str().c_str(), &s) == 0 ? std::uint64_t{s.f_bavail} * s.f_frsize : 0;
    }

private:
    temp_dir m_folder;
    bool m_mounted = false;
    std::string m_error;
};

// Three zipped units of 12, 10 and 9 MiB that hardly compress, and nine small files of 700 KiB:
// 37 MiB in all, the same bytes on every run. With mib below 1 MiB every size shrinks alike.
inline std::vector<talvor_sample::sample_file> release_with_large_units(std::size_t mib = 1u << 20)
{
    std::vector<std::size_t> sizes = {12 * mib, 10 * mib, 9 * mib};
    sizes.insert(sizes.end(), 9, mib * 700 / 1024);
    std::vector<talvor_sample::sample_file> files;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        talvor_sample::sample_file f;
        f.path = "Sized/file" + std::to_string(10 + i) + ".bin";
        std::mt19937 random(static_cast<std::uint32_t>(i));
        f.bytes.resize(sizes[i]);
        for (std::size_t at = 0; at < sizes[i]; at += 4) {
            const std::uint32_t word = random();
            std::memcpy(f.bytes.data() + at, &word, std::min<std::size_t>(4, sizes[i] - at));
        }
        files.push_back(std::move(f));
    }
    return files;
}

}  // namespace talvor_test

// Mounts a small_disk named name of the given size, or fails (in CI) or skips the test.
#define TALVOR_SMALL_DISK_OR_SKIP(name, bytes)                                                       \
    talvor_test::small_disk name(bytes);                                                             \
    if (!name.mounted()) {                                                                           \
        if (::talvor_test::running_in_ci()) FAIL() << "a tmpfs cannot be mounted: " << name.error(); \
        GTEST_SKIP() << "a tmpfs cannot be mounted: " << name.error();                               \
    }
