/*
 * Extracts zip archives into a folder with minizip, reading the archive from disk or from a block
 * of memory. Both public entry points lead to FILE_unzip, which walks the members in order, checks
 * each name and hands the files to zip_to_file. That reads one member whole and closes it, which
 * tests its checksum, before it touches the target. Archives in memory go through callbacks that
 * share one FILE_memory_zip_io and move its position. The first error ends the walk, and its code
 * is both logged and returned.
 */
#include "core/files/FILE_compress.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/types/UTL_log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const char* k_source_file = "core/files/FILE_compress";
// No deflate stream expands by more than about 1032:1; a larger stated size is a lie.
constexpr std::uint64_t k_max_deflate_ratio = 1032;
// unzReadCurrentFile reports its count as an int.
constexpr std::uint64_t k_max_member_limit = 0x7FFFFFFF;

// Atomic because one thread may change it while another extracts; zip_to_file reads it once for
// each member. The default is 1073741824 bytes.
std::atomic<std::uint64_t> s_member_limit{1ull << 30};

// Diagnostic text written straight into the log stream, without a time stamp.
void log_direct(const std::string& text) { UTL_log_raw(text.data(), text.size()); }

// Compares the first 8 characters only, so the folder itself and whatever lies in it match, but
// not a folder of that name deeper in the tree.
bool is_macosx(const char* name) { return strncmp(name, "__MACOSX", 8) == 0; }

// A member name fit for one log line.
std::string printable(const std::string& name)
{
    std::string out;
    // A line break inside a name would split the log line. The unsigned char matters: bytes from
    // 0x80 up would be negative as signed chars and turn into '?', which would spoil UTF-8 names.
    for (unsigned char c : name) out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    return out;
}

voidpf open_archive_file(voidpf, const void* filename, int mode)
{
    // Only plain reading is served; a mode that asks for writing gets null, which minizip takes as
    // a failed open.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !filename) return nullptr;
    return FILE_fopen_utf8(static_cast<const char*>(filename), "rb");
}

voidpf open_memory(voidpf opaque, const void*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    // The FILE_memory_zip_io itself serves as the stream. It must not be null, since minizip would
    // take that as a failed open.
    return opaque;
}

uLong write_nothing(voidpf, voidpf, const void*, uLong) { return 0; }
// Nothing to close: the bytes belong to the caller.
int close_nothing(voidpf, voidpf) { return 0; }
int no_error(voidpf, voidpf) { return 0; }

void log_unzip_failure(UTL_err_code err, int line, const std::string& archive_path, const std::string& target_folder)
{
    log_direct("Zip to file failed with error err = " + std::to_string(err) + ". file = " + k_source_file +
               " line = " + std::to_string(line) + ". zip_file=" + archive_path + ", out_dir=" + target_folder + ".\n");
}

}  // namespace

// ---- Memory I/O ---------------------------------------------------------------------------------

uLong FILE_memory_zip_read(voidpf opaque, voidpf, void* buffer, uLong size)
{
    auto* io = static_cast<FILE_memory_zip_io*>(opaque);
    // Also keeps the subtraction below from wrapping round.
    if (io->position >= io->size) return 0;
    // A read across the end is cut short: at position 90 of 100, a request for 32 bytes gives 10,
    // and the next one gives 0.
    std::uint64_t count = std::min<std::uint64_t>(size, io->size - io->position);
    memcpy(buffer, io->bytes + io->position, count);
    io->position += count;
    return static_cast<uLong>(count);
}

ZPOS64_T FILE_memory_zip_tell(voidpf opaque, voidpf) { return static_cast<FILE_memory_zip_io*>(opaque)->position; }

long FILE_memory_zip_seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin)
{
    auto* io = static_cast<FILE_memory_zip_io*>(opaque);
    // Offsets from the current position or the end may be negative.
    std::int64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = static_cast<std::int64_t>(io->position); break;
    case ZLIB_FILEFUNC_SEEK_END: base = static_cast<std::int64_t>(io->size); break;
    default: return -1;
    }
    // The offset arrives unsigned, so a step back by 4 comes in as 2^64 - 4; the cast turns it
    // into -4 again.
    std::int64_t delta = static_cast<std::int64_t>(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_SET && offset > io->size) return -1;
    // Compares against the room on each side, so the sum is formed only once it is known to fit.
    // With size 100 and position 40, -50 is refused, while 60 lands on 100, just past the last
    // byte, which is allowed. A refused seek leaves the position alone.
    if (delta < -base || delta > static_cast<std::int64_t>(io->size) - base) return -1;
    io->position = static_cast<std::uint64_t>(base + delta);
    return 0;
}

void FILE_init_memory_zip_io(FILE_memory_zip_io& io, const void* bytes, std::uint64_t size)
{
    io.funcs.zopen64_file = open_memory;
    io.funcs.zread_file = FILE_memory_zip_read;
    io.funcs.zwrite_file = write_nothing;
    io.funcs.ztell64_file = FILE_memory_zip_tell;
    io.funcs.zseek64_file = FILE_memory_zip_seek;
    io.funcs.zclose_file = close_nothing;
    io.funcs.zerror_file = no_error;
    io.funcs.opaque = &io;
    io.bytes = static_cast<const unsigned char*>(bytes);
    // Null bytes count as an empty block, so the read callback returns before it would use the
    // pointer.
    io.size = bytes ? size : 0;
    io.position = 0;
}

unzFile FILE_open_memory_zip(FILE_memory_zip_io& io, const void* bytes, std::uint64_t size)
{
    FILE_init_memory_zip_io(io, bytes, size);
    // The name is a mere label, since open_memory ignores it.
    return unzOpen2_64("memory", &io.funcs);
}

// ---- Names and limits ---------------------------------------------------------------------------

bool FILE_is_safe_member_name(const std::string& name) { return FILE_is_safe_relative_path(name); }

std::uint64_t FILE_set_unzip_member_limit(std::uint64_t max_bytes)
{
    // Clamped so that a member's size always fits the int that unzReadCurrentFile returns:
    // 3000000000 is stored as 2147483647. A limit of 0 refuses all but empty members.
    return s_member_limit.exchange(std::min(max_bytes, k_max_member_limit));
}

// ---- Extraction ---------------------------------------------------------------------------------

UTL_err_code zip_to_file(unzFile archive, const std::string& target_path, const unz_file_info64& info)
{
    // The first failing step sets err together with its line, and later steps run only while err
    // is 0.
    UTL_err_code err = 0;
    int line = 0;
    std::unique_ptr<char[]> buffer;
    std::uint64_t size = info.uncompressed_size;

    // When this fails no member is open, so the close further down is skipped as well.
    int r = unzOpenCurrentFile(archive);
    if (r != UNZ_OK) {
        err = UTL_make_err(UTL_ERR_ZIP, r);
        line = __LINE__;
    } else {
        // Sizes come from the archive: judge them before reserving anything.
        if (size > s_member_limit.load()) {
            err = FILE_ZIP_MEMBER_TOO_LARGE;
            line = __LINE__;
        } else if (info.compression_method == Z_DEFLATED && size > info.compressed_size * k_max_deflate_ratio + 1024) {
            // 100 packed bytes may state at most 100 * 1032 + 1024 = 104224 bytes; the added 1024
            // leaves room for tiny members. Members packed by another method are held only to the
            // member limit.
            err = FILE_ZIP_BAD_ARCHIVE;
            line = __LINE__;
        } else if (!(buffer.reset(new (std::nothrow) char[size ? size : 1]), buffer)) {
            // The nothrow form gives null instead of throwing, so a lack of memory comes back as
            // an error code. The condition both reserves the buffer and tests it.
            err = FILE_ZIP_NO_MEMORY;
            line = __LINE__;
        } else if (static_cast<std::uint64_t>(unzReadCurrentFile(archive, buffer.get(), static_cast<unsigned>(size))) !=
                   size) {
            // Read errors land here too: a negative count becomes a huge number in the cast and
            // cannot equal the size.
            err = FILE_ZIP_SHORT_READ;
            line = __LINE__;
        }
        // Closing checks the CRC; after a failure its result adds nothing.
        r = unzCloseCurrentFile(archive);
        // The close runs after a failed read as well, so the member does not stay open; its result
        // counts only when the read was complete.
        if (!err && r != UNZ_OK) {
            err = UTL_make_err(UTL_ERR_ZIP, r);
            line = __LINE__;
        }
    }

    // Up to here nothing on disk has changed, so a damaged member leaves an older file at the
    // target as it was.
    if (!err) {
        // A file that cannot be replaced fails the write below.
        static_cast<void>(FILE_delete_if_present(target_path));
        std::string path = target_path;
        FILE_make_absolute(path);
        // Cleared so that a failed open or write does not report an error left over from an
        // earlier call.
        errno = 0;
        FILE* out = FILE_fopen_utf8(path, "wb");
        if (!out) {
            err = UTL_err_from_errno(errno);
            line = __LINE__;
        } else {
            // An empty member writes 0 of 0 bytes, which counts as success and leaves an empty
            // file.
            bool written = fwrite(buffer.get(), 1, size, out) == size;
            // Saved at once because fclose may change errno.
            int write_errno = errno;
            // A full disk often shows only when the stream is flushed.
            if (fclose(out) != 0 && written) {
                written = false;
                write_errno = errno;
            }
            if (!written) {
                // EIO stands in when the library set no errno, so the failure still carries a real
                // error. The partly written file stays on disk.
                err = UTL_err_from_errno(write_errno ? write_errno : EIO);
                line = __LINE__;
            }
        }
    }

    if (err)
        log_direct("Zip to file failed with error " + std::to_string(err) + ". file = " + k_source_file +
                   " line = " + std::to_string(line) + ". inFile=" + target_path + ".\n");
    return err;
}

unzFile FILE_open_zip_file(const std::string& path)
{
    zlib_filefunc64_def funcs;
    fill_fopen64_filefunc(&funcs);
    // Only the open is replaced, so that the path is taken as UTF-8. The other default callbacks
    // work on a FILE*, which is why open_archive_file must return one.
    funcs.zopen64_file = open_archive_file;
    return unzOpen2_64(path.c_str(), &funcs);
}

UTL_err_code FILE_unzip(const std::string* archive_path, const void* bytes, std::uint64_t size,
                        const std::string& target_folder, std::string* out_first_name, const char* only_member,
                        std::string* out_failed_member)
{
    // Cleared first, so a failure to open the archive also leaves it empty.
    if (out_failed_member) out_failed_member->clear();
    std::string path_text;
    // Lives in this frame because the archive reads through it until unzClose below.
    FILE_memory_zip_io io;
    unzFile archive = nullptr;
    if (archive_path) {
        path_text = *archive_path;
        FILE_make_absolute(path_text);
        archive = FILE_open_zip_file(path_text);
    } else {
        archive = FILE_open_memory_zip(io, bytes, size);
    }
    if (!archive) {
        UTL_log(UTL_LOG_ERROR, "ZIP", "Unable to decompress a downloaded zip archive.  Archive length = %llu bytes.\n",
                static_cast<unsigned long long>(archive_path ? 0 : size));
        log_unzip_failure(FILE_ZIP_CANNOT_OPEN, __LINE__, path_text, target_folder);
        return FILE_ZIP_CANNOT_OPEN;
    }

    UTL_err_code err = 0;
    int line = 0;
    bool found_wanted = false;
    bool first = true;
    unz_global_info64 global{};
    int r = unzGetGlobalInfo64(archive, &global);
    // An archive without members is treated as a walk already finished: it succeeds, unless
    // only_member asks for something.
    if (r == UNZ_OK) r = global.number_entry == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(archive);
    while (r == UNZ_OK) {
        unz_file_info64 info{};
        // One byte more than the 256 passed to minizip, which leaves room for the terminator.
        char name_buffer[257];
        r = unzGetCurrentFileInfo64(archive, &info, name_buffer, 256, nullptr, 0, nullptr, 0);
        if (r != UNZ_OK) {
            err = UTL_make_err(UTL_ERR_ZIP, r);
            line = __LINE__;
            log_direct("unzGetCurrentFileInfo err != UNZ_OK! err=" + std::to_string(err) + "\n");
            break;
        }
        // minizip ends the name with a NUL only when it is shorter than the buffer. For a stated
        // length of 300 the terminator goes to index 256.
        name_buffer[std::min<uLong>(info.size_filename, 256)] = '\0';
        // Built from the length and not up to the first NUL, so a NUL inside the name reaches the
        // name check.
        std::string name(name_buffer, std::min<uLong>(info.size_filename, 256));
        // Stored before the name is checked, so the caller may receive a name that is then
        // refused.
        if (first && out_first_name) *out_first_name = name;
        first = false;

        // A name cut at the buffer would be written under another name than the archive's.
        if (info.size_filename >= 256 || !FILE_is_safe_member_name(name)) {
            // This comes before the only_member filter, so a bad name fails the run even when a
            // different member is wanted. Members before it have already been written.
            UTL_log(UTL_LOG_ERROR, "ZIP", "Refused the zip member \"%s\": its name leads outside the target folder.",
                    printable(name).c_str());
            err = FILE_ZIP_BAD_ARCHIVE;
            line = __LINE__;
        } else if (only_member && name != only_member) {
            // not wanted
        } else if (name.back() == '/') {
            // The name check refuses empty names, so back() above has a character to read.
            if (!is_macosx(name_buffer)) {
                UTL_err_code made = FILE_make_dir(target_folder + name);
                // A folder that is already there is fine, so an archive can be extracted over an
                // earlier copy.
                if (FILE_is_error_except_exists(made)) {
                    err = made;
                    line = __LINE__;
                }
            }
        } else if (!is_macosx(name_buffer) && (info.external_fa & 0xA0000000u) != 0xA0000000u) {
            // The top 16 bits of external_fa hold the Unix mode by convention. A regular file with
            // mode 0x81A4 leaves 0x80000000 under the mask and is extracted; a symbolic link with
            // 0xA1FF leaves 0xA0000000 and is skipped.
            found_wanted = true;
            // The folder and name are joined without a separator, which is why target_folder must
            // end in '/'.
            err = zip_to_file(archive, target_folder + name, info);
            line = __LINE__;
        }
        if (err) {
            log_direct("UNZIP zip_to_file failed with err=" + std::to_string(err) + "\n");
            if (out_failed_member) *out_failed_member = printable(name);
            break;
        }
        // After the last member this gives UNZ_END_OF_LIST_OF_FILE, which ends the loop normally.
        r = unzGoToNextFile(archive);
    }
    if (!err && r != UNZ_END_OF_LIST_OF_FILE) {
        // Any other code means that the walk broke off, for example at a damaged directory entry,
        // so members may be missing.
        err = UTL_make_err(UTL_ERR_ZIP, r);
        line = __LINE__;
    }
    if (!err && only_member && !found_wanted) {
        // Reached only after a complete walk without errors, so the member really is absent or was
        // skipped.
        err = FILE_ZIP_MEMBER_MISSING;
        line = __LINE__;
        if (out_failed_member) *out_failed_member = printable(only_member);
    }
    // The walk leaves its loop with break and not return, so the archive is closed on failure too.
    unzClose(archive);
    if (err) log_unzip_failure(err, line, path_text, target_folder);
    return err;
}

UTL_err_code FILE_unzip_file(const std::string& archive_path, const std::string& target_folder,
                             std::string* out_first_name, const char* only_member, std::string* out_failed_member)
{
    // A path that is not null selects the file, so the bytes and size are only fillers.
    return FILE_unzip(&archive_path, nullptr, 0, target_folder, out_first_name, only_member, out_failed_member);
}

UTL_err_code FILE_unzip_memory(const void* bytes, std::uint64_t size, const std::string& target_folder,
                               std::string* out_first_name, const char* only_member, std::string* out_failed_member)
{
    // The null path makes FILE_unzip read the bytes, which must stay in place until the call
    // returns.
    return FILE_unzip(nullptr, bytes, size, target_folder, out_first_name, only_member, out_failed_member);
}
