/*
 * Tells which installed files already match the release, by comparing the MD5 found on disk with
 * the wanted one. The reader loads small files whole and only marks larger ones as streamed; a
 * calculator hashes the loaded bytes, or reads a streamed file itself, and writes the verdict into
 * the file's directory record. An error set in either stage travels with the data into the result
 * and leaves that record untouched.
 */
#include "app/Installer-f/ins_tasks/INS_checksum_stages.h"
#include "core/installer/INS_engine_state.h"

#include "core/files/FILE_ops.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_md5.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One MiB: the file data INS_md5_of_file() holds at a time, whatever the file's size.
constexpr std::size_t k_read_block = 1u << 20;

// The path named in errors; the reading itself goes through read_path().
std::string installed_path(const INS_engine_state& state, std::int32_t index)
{
    return state.m_install_folder + state.m_directory.current(static_cast<std::size_t>(index)).m_path;
}

// Where the file is read: in the folder the run holds, whatever its path leads to now.
std::string read_path(const INS_engine_state& state, std::int32_t index)
{
    return state.look_folder() + state.m_directory.current(static_cast<std::size_t>(index)).m_path;
}

// An absent file is no error: the record then says "NONE".
void mark_missing(ins_checksum_data& data)
{
    data.exists = 0;
    data.bytes.clear();
    data.error.source_file.clear();
    data.error.source_line = -1;
}

// Drops whatever was loaded, so that no part of a file is hashed, then records and logs the error.
// The file and line passed in are those of the step that failed, not of this helper.
void fail_read(ins_checksum_data& data, UTL_err_code code, const std::string& path, const char* file, int line)
{
    data.exists = 0;
    data.bytes.clear();
    data.streamed = 0;
    data.error.set(code, path, INS_ERR_CLASS_LOCAL_DISK, file, line);
    INS_log_error_block(INS_BLOCK_CHECKSUM_READ, data.error, path);
}

}  // namespace

// Zero bytes still give a digest, so an empty file stays distinct from an absent one, which is
// "NONE".
std::string INS_md5_of_bytes(const void* bytes, std::size_t size)
{
    UTL_md5_context ctx;
    UTL_md5_init(&ctx);
    UTL_md5_update(&ctx, bytes, size);
    UTL_md5_final(&ctx);
    return UTL_md5_digest_hex(ctx.digest);
}

// Feeds the file to the MD5 block by block until length is used up or the file ends. The digest
// and out_bytes are written only on success; a failed call leaves the caller's values as they
// were.
UTL_err_code INS_md5_of_file(const std::string& path, std::uint64_t offset, std::uint64_t length, std::string& out_hex,
                             int* out_line, std::uint64_t* out_bytes)
{
    auto fail = [&](int line) {
        if (out_line) *out_line = line;
        return UTL_err_from_errno(errno);
    };
    int fd = -1;
    if (const UTL_err_code code = FILE_open_regular_file(path, fd)) {
        if (out_line) *out_line = __LINE__;
        return code;
    }
    errno = 0;
    // From here the stream owns fd and closes it on every return; only when fdopen fails must fd
    // be closed by hand.
    std::unique_ptr<FILE, int (*)(FILE*)> f(fdopen(fd, "rb"), &std::fclose);
    if (!f) {
        ::close(fd);
        return fail(__LINE__);
    }
    if (offset && fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return fail(__LINE__);

    UTL_md5_context ctx;
    UTL_md5_init(&ctx);
    std::unique_ptr<char[]> block(new char[k_read_block]);
    std::uint64_t left = length;
    while (left > 0) {
        // A length of 2.5 MiB is read as 1 MiB, 1 MiB and 512 KiB. With INS_MD5_TO_END, left
        // starts at the largest 64-bit value, so a full block is asked for each time.
        const std::size_t want = left < k_read_block ? static_cast<std::size_t>(left) : k_read_block;
        if (FILE_injected_fault(FILE_OP_READ, path)) return fail(__LINE__);
        const std::size_t got = std::fread(block.get(), 1, want, f.get());
        UTL_md5_update(&ctx, block.get(), got);
        left -= got;
        // A full block does not show whether the file ends there: one of exactly 1 MiB, read to
        // its end, takes a second read that returns 0. Only a short read is looked into, for an
        // error, a file too short, or the plain end.
        if (got == want) continue;
        if (std::ferror(f.get())) return fail(__LINE__);
        if (length != INS_MD5_TO_END) {
            // A file shorter than asked is a failed read, never the digest of a part of it.
            errno = EIO;
            return fail(__LINE__);
        }
        break;
    }
    UTL_md5_final(&ctx);
    out_hex = UTL_md5_digest_hex(ctx.digest);
    if (out_line) *out_line = -1;
    // Right for INS_MD5_TO_END too: after a file of 300 bytes, left is 300 below its start, and
    // the difference is 300.
    if (out_bytes) *out_bytes = length - left;
    return 0;
}

// ---- Reader --------------------------------------------------------------------------------------

ins_checksum_reader::ins_checksum_reader(const INS_engine_state& state, UTL_fifo<ins_checksum_req*>* input,
                                         UTL_fifo<ins_checksum_data*>* output)
    : UTL_fifo_processor("Checksum Reader", input, output), m_state(state)
{
    // Last in the constructor, since a worker may call process() at once and needs the members
    // set.
    start_workers(1);
}

// Stopped here because process() and the members it uses no longer exist once the base class is
// being destroyed.
ins_checksum_reader::~ins_checksum_reader() { stop_workers(); }

// Cancelled, absent and unreadable files also fill a data record, so the calculator gets one for
// every request handled here.
float ins_checksum_reader::process(ins_checksum_req*& request, ins_checksum_data*& out)
{
    const std::unique_ptr<ins_checksum_req> req = UTL_take_record(request, out);
    ins_checksum_data* data = out;
    data->index = req->index;
    data->exists_only = req->exists_only;

    const std::string shown = installed_path(m_state, req->index), path = read_path(m_state, req->index);
    if (m_abort.load()) {
        data->error.set(INS_ERR_CANCELLED, shown, INS_ERR_CLASS_LOCAL_DISK, INS_TASKS_SOURCE, __LINE__);
        return 0.0f;
    }
    if (req->exists_only) {
        data->exists = FILE_file_exists(path) ? 1 : 0;
        // Not read: the size is what the run's end finds the file at.
        if (struct stat st{}; data->exists && ::stat(path.c_str(), &st) == 0) data->size = st.st_size;
        return 0.0f;
    }

    // A failed stat decides nothing: the read below then tells an absent file from an unreadable
    // one.
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    // A folder where the release has a file holds no file of it: the run names it before it writes.
    if (found && S_ISDIR(st.st_mode)) {
        mark_missing(*data);
        return 0.0f;
    }
    // A file of exactly 262144 bytes is still loaded whole; one byte more and only the mark goes
    // on, without the contents.
    if (found && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > INS_CHECKSUM_WHOLE_FILE_LIMIT) {
        data->exists = 1;
        data->streamed = 1;
        return 0.0f;
    }

    std::string source_file;
    int source_line = -1;
    const UTL_err_code code = FILE_read_file(path, data->bytes, &source_file, &source_line);
    if (code == 0) data->exists = 1;
    else if (code == INS_ERR_FILE_NOT_FOUND) mark_missing(*data);
    else fail_read(*data, code, shown, source_file.c_str(), source_line);
    return 0.0f;
}

// ---- Calculator ----------------------------------------------------------------------------------

ins_checksum_calc::ins_checksum_calc(INS_engine_state& state, UTL_fifo<ins_checksum_data*>* input,
                                     UTL_fifo<ins_checksum_result*>* output, int workers)
    : UTL_fifo_processor("Checksum calc", input, output), m_state(state)
{
    start_workers(workers > 0 ? workers : INS_clamped_worker_count(UTL_processor_count()));
}

ins_checksum_calc::~ins_checksum_calc() { stop_workers(); }

// Settles the digest and size in locals first and touches the directory record only at the end,
// once no error is left. Several workers run this at once without a lock, so the same index must
// not be in flight twice.
float ins_checksum_calc::process(ins_checksum_data*& in, ins_checksum_result*& out)
{
    const std::unique_ptr<ins_checksum_data> data = UTL_take_record(in, out);
    ins_checksum_result* result = out;
    result->index = data->index;

    UTL_installer_file& file = m_state.m_directory.current(static_cast<std::size_t>(data->index));
    // An error the reader set is kept; cancelling marks only data that came without one.
    if (data->error.empty() && m_abort.load())
        data->error.set(INS_ERR_CANCELLED, file.m_path, INS_ERR_CLASS_LOCAL_DISK, INS_TASKS_SOURCE, __LINE__);
    // Stays so for an absent file. It equals no 32-digit digest, so such a file does not count as
    // up to date against one.
    std::string present = "NONE";
    std::uint64_t size = data->size;
    if (data->error.empty() && data->exists) {
        if (data->exists_only) {
            // Presence was all that was asked, so the wanted checksum is taken as found and the
            // comparison below succeeds whatever the file holds.
            present = file.m_wanted_checksum;
        } else if (data->streamed) {
            // A large file: read and hash it here, a block at a time.
            int line = -1;
            const UTL_err_code code = INS_md5_of_file(read_path(m_state, data->index), 0, INS_MD5_TO_END, present,
                                                      &line, &size);
            if (code == INS_ERR_FILE_NOT_FOUND) present = "NONE";  // removed since the reader looked: absent, no error
            else if (code != 0) fail_read(*data, code, installed_path(m_state, data->index), INS_TASKS_SOURCE, line);
        } else {
            present = INS_md5_of_bytes(data->bytes.data(), data->bytes.size());
            size = data->bytes.size();
        }
    }

    result->error = data->error;
    if (!data->error.empty()) return 0.0f;  // the record stays as it was
    file.m_present_checksum = present;
    file.m_found_bytes = size;
    file.m_up_to_date = file.m_present_checksum == file.m_wanted_checksum ? 1 : 0;
    return 0.0f;
}
