#include "app/Installer-f/ins_tasks/INS_decompress.h"

#include "core/files/FILE_compress.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/files/FILE_temp.h"
#include "core/types/UTL_md5.h"
#include "app/Installer-f/ins_tasks/INS_checksum_stages.h"
#include "app/Installer-f/ins_tasks/INS_disk_room.h"
#include "app/Installer-f/ins_tasks/INS_transfer_limits.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_log.h"
#include "core/thread/UTL_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <new>

namespace {

constexpr std::uint64_t k_member_margin = 1u << 20;
constexpr unsigned k_read_chunk = 1u << 30;

const UTL_installer_file& record(const UTL_installer_directory& dir, std::int32_t index)
{
    return dir.current(static_cast<std::size_t>(index));
}

// The most bytes a member may unpack to: a stated size beyond the directory's sizes is corrupt
// (or hostile) and is refused before any memory is reserved.
std::uint64_t member_limit(const UTL_installer_directory& dir, std::int32_t index)
{
    const UTL_installer_file& f = record(dir, index);
    return std::max(INS_kib_to_bytes(f.m_disk_size), INS_kib_to_bytes(f.m_download_size)) + k_member_margin;
}

// Opens the member the archive is positioned on, once its stated size is within what the
// directory allows for the file: a larger one is corrupt (or hostile) and is refused before any
// memory or disk is used. 0 or the error.
UTL_err_code open_member(const UTL_installer_directory& dir, unzFile zip, const unz_file_info64& info,
                         std::int32_t index)
{
    if (info.uncompressed_size > member_limit(dir, index)) return FILE_ZIP_BAD_ARCHIVE;
    const int r = unzOpenCurrentFile(zip);
    return r == UNZ_OK ? 0 : UTL_make_err(UTL_ERR_ZIP, r);
}

// Walks the archive's members that the ticket asks for, in archive order and each name once,
// calling unpack(info, name, item) on a new item for each; a member the reader cannot describe fails
// the ticket. Then every file the archive lacks gets an error of its own, naming the unit (source)
// and the member it lacks: a file missing from its archive is a failure of the download, never a
// silent skip.
template <class Unpack, class Fail>
void walk_ticket_members(const UTL_installer_directory& dir, unzFile zip, const std::string& source,
                         ins_decoded_file& decoded, bool stop_at_failure, Unpack&& unpack, Fail&& fail)
{
    std::map<std::string, std::int32_t> names;
    for (std::int32_t index : decoded.indices) {
        std::string name;
        FILE_to_file_name(record(dir, index).m_path, name);
        names.emplace(std::move(name), index);
    }
    for (int err = unzGoToFirstFile(zip); err == UNZ_OK && !(stop_at_failure && !decoded.error.empty());
         err = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[256];
        const int r = unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        if (r != UNZ_OK) {
            fail(UTL_make_err(UTL_ERR_ZIP, r), __LINE__);
            break;
        }
        // The reader does not terminate a name that fills the buffer; such a name matches no file.
        if (info.size_filename >= sizeof name) continue;
        const auto found = names.find(name);
        if (found == names.end()) continue;
        const std::int32_t index = found->second;
        names.erase(found);  // a second member of the same name is not written twice
        decoded.items.emplace_back();
        decoded.items.back().index = index;
        unpack(info, std::string(name), decoded.items.back());
    }
    if (!decoded.error.empty()) return;
    for (const auto& [name, index] : names) {
        ins_decoded_item item;
        item.index = index;
        item.error.set(INS_ERR_MEMBER_MISSING, INS_unit_failure_subject(source, name), INS_ERR_CLASS_UNPACK,
                       INS_TASKS_SOURCE, __LINE__);
        decoded.items.push_back(std::move(item));
    }
}

class ticket_unpacker {
public:
    ticket_unpacker(const UTL_installer_directory& dir, ins_encoded_file& encoded, ins_decoded_file& decoded)
        : m_dir(dir), m_encoded(encoded), m_decoded(decoded)
    {
    }

    void unpack()
    {
        FILE_memory_zip_io io;
        unzFile zip = FILE_open_memory_zip(io, m_encoded.bytes.data(), m_encoded.bytes.size());
        if (!zip) {
            fail(INS_ERR_ARCHIVE_OPEN, __LINE__);
            return;
        }
        walk_ticket_members(
            m_dir, zip, m_encoded.source, m_decoded, false,
            [&](const unz_file_info64& info, const std::string& name, ins_decoded_item& item) {
                read_member(zip, info, name, item.index, item.bytes);
            },
            [&](UTL_err_code code, int line) { fail(code, line); });
        unzClose(zip);
    }

private:
    void read_member(unzFile zip, const unz_file_info64& info, const std::string& member, std::int32_t index,
                     ins_bytes& bytes)
    {
        if (const UTL_err_code code = open_member(m_dir, zip, info, index)) {
            fail(code, __LINE__, member);
            return;
        }
        try {
            bytes.resize(static_cast<std::size_t>(info.uncompressed_size));
        } catch (const std::bad_alloc&) {
            unzCloseCurrentFile(zip);
            bytes = ins_bytes();
            fail(FILE_ZIP_NO_MEMORY, __LINE__, member);
            return;
        }
        std::uint64_t got = 0;
        int r = 0;
        while (got < bytes.size()) {
            const unsigned want = static_cast<unsigned>(std::min<std::uint64_t>(bytes.size() - got, k_read_chunk));
            r = unzReadCurrentFile(zip, bytes.data() + got, want);
            if (r <= 0) break;
            got += static_cast<std::uint64_t>(r);
        }
        if (got == bytes.size()) {
            r = unzCloseCurrentFile(zip);  // checks the member's CRC-32
            if (r != UNZ_OK) {
                fail(UTL_make_err(UTL_ERR_ZIP, r), __LINE__, member);
                bytes = ins_bytes();
            }
            return;
        }
        fail(r < 0 ? UTL_make_err(UTL_ERR_ZIP, r) : INS_ERR_SHORT_MEMBER, __LINE__, member);
        bytes = ins_bytes();
        unzCloseCurrentFile(zip);
    }

    // A later failure of the same archive overwrites an earlier one.
    void fail(UTL_err_code code, int line, const std::string& member = {})
    {
        m_decoded.error.set(code, INS_unit_failure_subject(m_encoded.source, member), INS_ERR_CLASS_UNPACK,
                            INS_TASKS_SOURCE, line);
        INS_log_download_blob(m_encoded.source, m_encoded.bytes);
    }

    const UTL_installer_directory& m_dir;
    ins_encoded_file& m_encoded;
    ins_decoded_file& m_decoded;
};

// Gives back to the disk the part of a downloaded archive that unpacking has read, so that a large
// unit holds about the larger of its download and its files on the disk, never both whole at
// once: the room the disk check counts for its files. Only an archive whose members lie in the
// order they are read (each read once, from the start on) is trimmed, and only our own download,
// never a disc's file. A file system that cannot punch holes keeps the download whole until the
// unit is unpacked, and the transfer holds fewer such units at once (ins_disk_room).
class spool_trimmer {
public:
    spool_trimmer() = default;
    spool_trimmer(const spool_trimmer&) = delete;
    spool_trimmer& operator=(const spool_trimmer&) = delete;
    ~spool_trimmer() { stop(); }

    void start(const ins_owned_file& spool, unzFile zip)
    {
        if (spool.owned() && INS_transfer_limits_in_force().spool_trimming.load() && members_in_order(zip))
            m_fd = spool.open_to_write(O_WRONLY);
    }
    // Everything before offset has been read and is not read again.
    void read_up_to(std::uint64_t offset)
    {
        offset &= ~(k_page - 1);
        if (m_fd < 0 || offset < m_done + INS_spool_trim_step_bytes) return;
        if (::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(m_done),
                        static_cast<off_t>(offset - m_done)) != 0) {
            stop();
            return;
        }
        m_done = offset;
    }

private:
    static constexpr std::uint64_t k_page = 4096;

    static bool members_in_order(unzFile zip)
    {
        std::uint64_t last = 0;
        for (int err = unzGoToFirstFile(zip); err == UNZ_OK; err = unzGoToNextFile(zip)) {
            if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
            const std::uint64_t start = unzGetCurrentFileZStreamPos64(zip);
            unzCloseCurrentFile(zip);
            if (start < last) return false;
            last = start;
        }
        return true;
    }
    void stop()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    std::uint64_t m_done = 0;
};

// The same for a ticket held in a file (a large download, or a file on a disc): each file is
// unpacked beside its target in bounded chunks, counted, CRC-checked and hashed on the way, so
// memory stays small whatever the file's size. The unpacked files wait there for the writer.
class file_ticket_unpacker {
public:
    file_ticket_unpacker(const UTL_installer_directory& dir, ins_encoded_file& encoded, ins_decoded_file& decoded,
                         const FILE_root& root)
        : m_dir(dir), m_encoded(encoded), m_decoded(decoded), m_root(root)
    {
    }

    void unpack(bool stored)
    {
        if (stored) {
            unpack_stored(m_decoded.indices.front());
            return;
        }
        unzFile zip = FILE_open_zip_file(m_encoded.spool.path());
        if (!zip) {
            fail(INS_ERR_ARCHIVE_OPEN, __LINE__);
            return;
        }
        m_trimmer.start(m_encoded.spool, zip);
        walk_ticket_members(
            m_dir, zip, m_encoded.source, m_decoded, true,
            [&](const unz_file_info64& info, const std::string& name, ins_decoded_item& item) {
                unpack_member(zip, info, name, item);
            },
            [&](UTL_err_code code, int line) { fail(code, line); });
        unzClose(zip);
        if (!m_decoded.error.empty()) m_decoded.items.clear();  // their unpacked files go with them
    }

private:
    static constexpr std::size_t k_chunk = 1u << 20;

    // A stored file: the download already lies beside its target and only needs checking; a
    // disc's file is copied there on the way.
    void unpack_stored(std::int32_t index)
    {
        m_decoded.items.emplace_back();
        ins_decoded_item& item = m_decoded.items.back();
        item.index = index;
        const std::string& target = record(m_dir, index).m_path;
        if (m_encoded.spool.owned() &&
            FILE_get_parent_folder(m_encoded.spool.path()) == FILE_get_parent_folder(m_root.path_of(target))) {
            std::string md5;
            int line = -1;
            const UTL_err_code code = INS_md5_of_file(m_encoded.spool.path(), 0, INS_MD5_TO_END, md5, &line);
            if (code) {
                item.error.set(code, m_encoded.spool.path(), INS_ERR_CLASS_UNPACK, INS_TASKS_SOURCE, line);
                return;
            }
            item.staged = std::move(m_encoded.spool);
            check_md5(item, md5);
            return;
        }
        int in = -1;
        if (const UTL_err_code code = FILE_open_regular_file(m_encoded.spool.path(), in)) {
            fail(code, __LINE__);
            m_decoded.items.clear();
            return;
        }
        copy_to_staged(
            item, target,
            [in](char* buffer, std::size_t size) {
                for (;;) {
                    const long r = FILE_read(in, buffer, size);
                    if (r < 0 && errno == EINTR) continue;
                    return static_cast<long long>(r);
                }
            },
            ~std::uint64_t{0});
        ::close(in);
    }

    void unpack_member(unzFile zip, const unz_file_info64& info, const std::string& member, ins_decoded_item& item)
    {
        m_member = member;
        if (const UTL_err_code code = open_member(m_dir, zip, info, item.index)) {
            fail(code, __LINE__);
            return;
        }
        const std::uint64_t expected = info.uncompressed_size;
        const bool copied = copy_to_staged(
            item, record(m_dir, item.index).m_path,
            [this, zip](char* buffer, std::size_t size) {
                const int got = unzReadCurrentFile(zip, buffer, static_cast<unsigned>(size));
                m_trimmer.read_up_to(unzGetCurrentFileZStreamPos64(zip));
                return static_cast<long long>(got);
            },
            expected);
        // Closing checks the member's CRC-32 once it was read whole.
        const int r = unzCloseCurrentFile(zip);
        if (!copied) {
            m_member.clear();
            return;
        }
        if (m_bytes_copied != expected) {
            fail(INS_ERR_SHORT_MEMBER, __LINE__);
        } else if (r != UNZ_OK) {
            fail(UTL_make_err(UTL_ERR_ZIP, r), __LINE__);
        }
        if (!m_decoded.error.empty()) item.staged.reset();
        m_member.clear();
    }

    // Copies what read gives (a count, 0 at the end, negative on failure) into a new file beside
    // target (below the root), at most limit bytes, hashing it; checks the digest. False when it
    // failed.
    template <class Read>
    bool copy_to_staged(ins_decoded_item& item, const std::string& relative, Read&& read, std::uint64_t limit)
    {
        const std::string target = m_root.path_of(relative);
        item.staged = ins_owned_file(m_root, FILE_temp_path_for(relative));
        const int out = item.staged.open_to_write(O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (out < 0) {
            item.staged.release();
            local_disk_error(item, target, errno, __LINE__);
            return false;
        }
        std::vector<char> buffer(k_chunk);
        UTL_md5_context md5;
        UTL_md5_init(&md5);
        m_bytes_copied = 0;
        int write_errno = 0;
        long long got = 0;
        while ((got = read(buffer.data(), buffer.size())) > 0) {
            m_bytes_copied += static_cast<std::uint64_t>(got);
            if (m_bytes_copied > limit) break;  // more than the archive says: corrupt
            UTL_md5_update(&md5, buffer.data(), static_cast<std::size_t>(got));
            for (long long done = 0; done < got && !write_errno;) {
                const long w = FILE_write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) write_errno = w < 0 ? errno : ENOSPC;
                else done += w;
            }
            if (write_errno) break;
        }
        // A file that replaces another has its data on disk before the writer's rename.
        if (!write_errno) {
            if (struct stat st{}; m_root.stat(relative, st) == 0) {
                if (FILE_fsync(out) != 0) write_errno = errno;
            } else {
                FILE_start_writeback(out);
            }
        }
        if (::close(out) != 0 && !write_errno) write_errno = errno;
        if (write_errno) {
            local_disk_error(item, target, write_errno, __LINE__);
            item.staged.reset();
            return false;
        }
        if (got < 0) {
            fail(UTL_make_err(UTL_ERR_ZIP, static_cast<std::int32_t>(got)), __LINE__);
            item.staged.reset();
            return false;
        }
        if (m_bytes_copied > limit) {
            fail(INS_ERR_SHORT_MEMBER, __LINE__);
            item.staged.reset();
            return false;
        }
        UTL_md5_final(&md5);
        check_md5(item, UTL_md5_digest_hex(md5.digest));
        return true;
    }

    void check_md5(ins_decoded_item& item, const std::string& md5)
    {
        const UTL_installer_file& f = record(m_dir, item.index);
        if (md5 == f.m_wanted_checksum) return;
        item.staged.reset();
        item.error.set(INS_ERR_CHECKSUM, f.m_path + "-" + md5, INS_ERR_CLASS_UNPACK, INS_TASKS_SOURCE, __LINE__);
    }

    void local_disk_error(ins_decoded_item& item, const std::string& target, int error, int line)
    {
        item.error.set(UTL_err_from_errno(error), target, INS_ERR_CLASS_LOCAL_DISK, INS_TASKS_SOURCE, line);
        INS_log_error_block(INS_BLOCK_DISK_WRITE, item.error, target);
    }

    // Names the member being unpacked, if any.
    void fail(UTL_err_code code, int line)
    {
        m_decoded.error.set(code, INS_unit_failure_subject(m_encoded.source, m_member), INS_ERR_CLASS_UNPACK,
                            INS_TASKS_SOURCE, line);
        UTL_log(UTL_LOG_ERROR, "INS", "%s: the download held in %s failed to unpack.", m_encoded.source.c_str(),
                m_encoded.spool.path().c_str());
    }

    const UTL_installer_directory& m_dir;
    ins_encoded_file& m_encoded;
    ins_decoded_file& m_decoded;
    const FILE_root& m_root;
    std::uint64_t m_bytes_copied = 0;
    std::string m_member;  // the member being unpacked
    spool_trimmer m_trimmer;
};

}  // namespace

std::string INS_unit_failure_subject(const std::string& source, const std::string& member)
{
    return member.empty() ? source : source + ": " + member;
}

void INS_log_download_blob(const std::string& source, const ins_bytes& bytes)
{
    UTL_log(UTL_LOG_ERROR, "INS", "%s: Original DL blob size: %zu", source.c_str(), bytes.size());
    if (!bytes.empty())
        UTL_log(UTL_LOG_ERROR, "INS", "Raw file checksum: %s\n", INS_md5_of_bytes(bytes.data(), bytes.size()).c_str());
}

ins_decompressor::ins_decompressor(const UTL_installer_directory& directory, UTL_fifo<ins_encoded_file*>* input,
                                   UTL_fifo<ins_decoded_file*>* output, FILE_root root, int workers)
    : UTL_fifo_processor("Decompress", input, output), m_directory(directory), m_root(std::move(root))
{
    start_workers(workers > 0 ? workers : INS_clamped_worker_count(UTL_processor_count()));
}

ins_decompressor::~ins_decompressor() { stop_workers(); }

float ins_decompressor::process(ins_encoded_file*& encoded, ins_decoded_file*& decoded)
{
    decoded = new ins_decoded_file;
    decoded->error = encoded->error;
    decoded->indices = encoded->indices;
    if (encoded->error.empty() && !decoded->indices.empty()) {
        const bool stored = std::any_of(decoded->indices.begin(), decoded->indices.end(), [this](std::int32_t i) {
            return record(m_directory, i).m_compression == INS_COMPRESS_NONE;
        });
        if (!encoded->spool.empty()) {
            file_ticket_unpacker(m_directory, *encoded, *decoded, m_root).unpack(stored);
        } else if (stored) {
            ins_decoded_item item;
            item.index = decoded->indices.front();
            item.bytes = std::move(encoded->bytes);
            decoded->items.push_back(std::move(item));
        } else {
            ticket_unpacker(m_directory, *encoded, *decoded).unpack();
        }
        for (ins_decoded_item& item : decoded->items) {
            if (!item.error.empty() || !item.staged.empty()) continue;  // a staged file was checked
            const std::string md5 = INS_md5_of_bytes(item.bytes.data(), item.bytes.size());
            const UTL_installer_file& f = record(m_directory, item.index);
            if (md5 == f.m_wanted_checksum) continue;
            item.bytes = ins_bytes();
            item.error.set(INS_ERR_CHECKSUM, f.m_path + "-" + md5, INS_ERR_CLASS_UNPACK, INS_TASKS_SOURCE, __LINE__);
        }
    }
    delete encoded;
    return 0;
}
