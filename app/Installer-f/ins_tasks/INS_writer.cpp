#include "app/Installer-f/ins_tasks/INS_writer.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/installer/UTL_installer_directory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool is_program(const char* bytes, std::size_t size)
{
    return (size >= 2 && bytes[0] == '#' && bytes[1] == '!') || (size >= 4 && std::memcmp(bytes,
                                                                                          "\x7f"
                                                                                          "ELF",
                                                                                          4) == 0);
}
bool is_program(const ins_bytes& bytes) { return is_program(bytes.data(), bytes.size()); }

// Execute wherever read is allowed, as a program unpacked by hand would be. A program that
// cannot be started is not installed: the failure is the file's.
[[nodiscard]] UTL_err_code make_executable(const FILE_root& root, const std::string& relative,
                                           std::string* out_source_file, int* out_line)
{
    struct stat st {};
    errno = 0;
    // The file just put in place, opened as itself: a link put there since is never followed.
    const FILE_fd file(root.open_file(relative, O_RDONLY));
    if (file.get() >= 0 && ::fstat(file.get(), &st) == 0) {
        const mode_t read_bits = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
        if (::fchmod(file.get(), (st.st_mode & 07777) | (read_bits >> 2)) == 0) return 0;
    }
    const int saved = errno;
    if (out_source_file) *out_source_file = INS_TASKS_SOURCE;
    if (out_line) *out_line = __LINE__;
    return UTL_err_from_errno(saved ? saved : EIO);
}

}  // namespace

UTL_err_code INS_place_staged_file(ins_owned_file& staged, const FILE_root& root, const std::string& relative,
                                   std::string* out_source_file, int* out_line, std::uint64_t* out_size)
{
    char head[4] = {};
    std::size_t head_size = 0;
    if (const FILE_fd f(staged.root().given() ? staged.root().open_file(staged.relative(), O_RDONLY)
                                              : FILE_open(staged.path(), O_RDONLY | O_CLOEXEC));
        f.get() >= 0) {
        const long got = FILE_read(f.get(), head, sizeof head);
        head_size = got > 0 ? static_cast<std::size_t>(got) : 0;
        struct stat st {};
        if (out_size && ::fstat(f.get(), &st) == 0) *out_size = static_cast<std::uint64_t>(st.st_size);
    }
    // A file unpacked beside its target in the folder held is renamed there, wherever the path
    // leads by now.
    errno = 0;
    const int renamed = staged.root().given() ? root.rename(staged.relative(), relative)
                                              : FILE_rename(staged.path(), root.path_of(relative));
    if (renamed != 0) {
        const int saved = errno;
        if (out_source_file) *out_source_file = INS_TASKS_SOURCE;
        if (out_line) *out_line = __LINE__;
        return UTL_err_from_errno(saved);
    }
    staged.release();
    if (is_program(head, head_size)) return make_executable(root, relative, out_source_file, out_line);
    return 0;
}

UTL_err_code INS_write_installed_file(const FILE_root& root, const std::string& relative, const ins_bytes& bytes,
                                      std::string* out_source_file, int* out_line)
{
    // Written under a temporary name beside the target and renamed into place, in the folder held;
    // its folders below the root are made on the way.
    FILE_fd folder;
    std::string name;
    errno = 0;
    if (root.open_folder_of(relative, true, folder, name) != 0) {
        const int saved = errno;
        if (out_source_file) *out_source_file = INS_TASKS_SOURCE;
        if (out_line) *out_line = __LINE__;
        return UTL_err_from_errno(saved ? saved : EIO);
    }
    const UTL_err_code code = FILE_write_file_at(folder.get(), FILE_get_parent_folder(root.path_of(relative)), name,
                                                 bytes.data(), bytes.size(), out_source_file, out_line, root.written());
    if (code || !is_program(bytes)) return code;
    return make_executable(root, relative, out_source_file, out_line);
}

ins_hd_writer::ins_hd_writer(UTL_installer_directory& directory, UTL_fifo<ins_decoded_file*>* input,
                             UTL_fifo<ins_file_result*>* output, FILE_root root, ins_file_syncer* syncer)
    : UTL_fifo_processor("HDD Writer", input, output), m_directory(directory), m_root(std::move(root)), m_syncer(syncer)
{
    // A replaced file waits for its data to reach the disk before its rename: several writers
    // keep the disk busy meanwhile.
    start_workers(INS_writer_threads);
}

ins_hd_writer::~ins_hd_writer() { stop_workers(); }

float ins_hd_writer::process(ins_decoded_file*& decoded, ins_file_result*& result)
{
    result = new ins_file_result;
    result->write_order = m_tickets_begun.fetch_add(1) + 1;
    result->error = decoded->error;
    result->indices = decoded->indices;
    if (decoded->error.empty()) {
        result->statuses.reserve(decoded->items.size());
        for (ins_decoded_item& item : decoded->items) {
            ins_file_status status;
            status.index = item.index;
            status.error = item.error;
            if (status.error.empty()) {
                UTL_installer_file& f = m_directory.current(static_cast<std::size_t>(item.index));
                const std::string path = m_root.path_of(f.m_path);
                std::string source_file;
                int line = -1;
                std::uint64_t size = item.bytes.size();
                const UTL_err_code code = item.staged.empty() ? INS_write_installed_file(m_root, f.m_path, item.bytes,
                                                                                         &source_file, &line)
                                                              : INS_place_staged_file(item.staged, m_root, f.m_path,
                                                                                      &source_file, &line, &size);
                if (code) {
                    status.error.set(code, path, INS_ERR_CLASS_LOCAL_DISK, source_file.c_str(), line);
                    INS_log_error_block(INS_BLOCK_DISK_WRITE, status.error, path);
                } else {
                    f.m_present_checksum = f.m_wanted_checksum;
                    f.m_up_to_date = 1;
                    // What the run's end checks the folder against.
                    f.m_written_bytes = size;
                    if (m_syncer) m_syncer->add(path);
                }
            }
            // Each file's contents go as soon as they are written.
            item.bytes = ins_bytes();
            result->statuses.push_back(std::move(status));
        }
    }
    delete decoded;
    return 0;
}
