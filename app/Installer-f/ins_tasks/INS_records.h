#pragma once
// The records that carry work between the install engine's pipeline stages, and the error
// record each of them carries. A record has one holder at a time: its creator until it is pushed
// into a queue, then whoever popped it.
#include "core/files/FILE_root.h"
#include "core/types/UTL_err.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---- Error codes the pipeline produces itself --------------------------------------------------
constexpr UTL_err_code INS_ERR_CANCELLED = 0x40000069;       // C runtime 105: reader aborted
constexpr UTL_err_code INS_ERR_ARCHIVE_OPEN = 0x70004E21;    // 20001: archive cannot be opened
constexpr UTL_err_code INS_ERR_SHORT_MEMBER = 0x70004E22;    // 20002: member shorter than stated
constexpr UTL_err_code INS_ERR_MEMBER_MISSING = 0x70004E5D;  // 20061: the archive holds no such member
constexpr UTL_err_code INS_ERR_CHECKSUM = 0x70004E30;        // 20016: MD5 differs from the directory
constexpr UTL_err_code INS_ERR_TOO_LONG = 0x70004E54;        // 20052: more bytes than the directory lists
constexpr UTL_err_code INS_ERR_FILE_NOT_FOUND = 0x40000002;  // C runtime 2: no such file

// Where a failure happened.
enum ins_error_class : std::int32_t {
    INS_ERR_CLASS_DISC = 0,
    INS_ERR_CLASS_DOWNLOAD = 1,
    INS_ERR_CLASS_UNPACK = 2,
    INS_ERR_CLASS_LOCAL_DISK = 3,
};

// The source file that the pipeline stages name in their errors.
inline constexpr const char* INS_TASKS_SOURCE = "app/Installer-f/ins_tasks";

// 0 when value is 0, else family << 28 | the value's low 28 bits.

struct ins_error_info {
    UTL_err_code code = 0;
    std::string message;  // the path or URL that failed ("path-md5" for a checksum mismatch)
    std::int32_t error_class = 0;
    std::string source_file;
    std::int32_t source_line = 0;  // -1 when a failed read was turned into a missing file
    // The server turned the download away for the number of our connections to its host, while
    // it served the others: no failure of the server's or the unit's, only a retry.
    bool turned_away = false;

    void set(UTL_err_code new_code, const std::string& new_message, std::int32_t new_class, const char* file,
             std::int32_t line);
    bool empty() const { return code == 0; }
};

using ins_index_list = std::vector<std::int32_t>;
using ins_bytes = std::vector<char>;

// A file that travels with a record: a large download kept on disk instead of in memory, or an
// unpacked file that waits beside its target for the writer's rename. Removed with the record
// unless it was handed on, so a failed or aborted ticket leaves nothing behind. One in the
// installation is made, opened and removed through the folder the run holds (FILE_root).
class ins_owned_file {
public:
    ins_owned_file() = default;
    // owned false: a file that is only read (a disc's), never removed.
    explicit ins_owned_file(std::string path, bool owned = true) : m_path(std::move(path)), m_owned(owned) {}
    // A file of ours at relative below the root.
    ins_owned_file(FILE_root root, std::string relative)
        : m_path(root.path_of(relative)), m_root(std::move(root)), m_relative(std::move(relative))
    {
    }
    ~ins_owned_file() { reset(); }
    ins_owned_file(ins_owned_file&& other) noexcept;
    ins_owned_file& operator=(ins_owned_file&& other) noexcept;
    ins_owned_file(const ins_owned_file&) = delete;
    ins_owned_file& operator=(const ins_owned_file&) = delete;

    // As shown; read by this path.
    const std::string& path() const { return m_path; }
    bool empty() const { return m_path.empty(); }
    bool owned() const { return m_owned; }
    // Below a root: the root and its path there; otherwise no root.
    const FILE_root& root() const { return m_root; }
    const std::string& relative() const { return m_relative; }
    // Opens it to write (through the root when it has one), -1 with errno on failure; creating it
    // makes the folders on its way below the root.
    [[nodiscard]] int open_to_write(int flags, unsigned mode = 0) const;
    // Stops owning the file (it was renamed into place) and forgets it.
    void release();
    // Removes the file now, when owned, and forgets it.
    void reset();

private:
    std::string m_path;
    bool m_owned = true;
    FILE_root m_root;
    std::string m_relative;
};

// A ticket whose download may hold more than this (2 MiB) goes through files instead of memory:
// the reader writes it beside its first target, and the decompressor unpacks it beside each
// target. Low enough that the in-flight budget admits dozens of mid-sized units at once, which
// a link with a long round trip needs to stay full.
std::uint64_t INS_stream_threshold_bytes();
// Tests lower it; returns the previous value.
std::uint64_t INS_set_stream_threshold_bytes(std::uint64_t bytes);

// One ticket: an archive on a server (path relative to it) or on a disc (absolute path).
struct ins_req_file {
    ins_index_list indices;
    std::string path;
    ins_error_info error;
};

struct ins_encoded_file {
    ins_index_list indices;
    ins_bytes bytes;
    ins_owned_file spool;  // when set, the download is this file and bytes stays empty
    std::string source;    // the path or URL read; empty after a failure
    ins_error_info error;
};

struct ins_decoded_item {
    std::int32_t index = -1;
    ins_bytes bytes;
    ins_owned_file staged;  // when set, the verified file is this one beside its target
    ins_error_info error;   // this file only
};

struct ins_decoded_file {
    ins_index_list indices;
    std::vector<ins_decoded_item> items;
    ins_error_info error;  // the whole ticket
};

struct ins_file_status {
    std::int32_t index = -1;
    ins_error_info error;
};

struct ins_file_result {
    std::vector<ins_file_status> statuses;
    ins_error_info error;  // the whole ticket
    ins_index_list indices;
    // Its place in the order in which the writer began its tickets (from 1): results come back in
    // the order their writes ended, which is not the order they began in.
    std::uint64_t write_order = 0;
};

struct ins_checksum_req {
    std::int32_t index = -1;
    std::int32_t exists_only = 0;
};

struct ins_checksum_data {
    std::int32_t index = -1;
    std::int32_t exists_only = 0;
    std::int32_t exists = 0;
    std::uint64_t size = 0;  // of a file only tested for presence
    ins_bytes bytes;
    ins_error_info error;
    // Set for a file too large to hold whole: the calculator reads it itself, a block at a time,
    // so memory stays bounded by the queues whatever the file sizes.
    std::int32_t streamed = 0;
};

struct ins_checksum_result {
    std::int32_t index = -1;
    ins_error_info error;
};

// ---- Logging ---------------------------------------------------------------------------------------
enum ins_error_block_kind {
    INS_BLOCK_DISC_READ,      // "Error reading DVD", tag "DVD"
    INS_BLOCK_CHECKSUM_READ,  // "Error checking files", tag "DVD"
    INS_BLOCK_DISK_WRITE,     // "Error writing to disk", tag "DSK"
};

// The five-line error block a stage writes at once when it fails to read or write a file.
void INS_log_error_block(ins_error_block_kind kind, const ins_error_info& error, const std::string& path);

// One "Error processing ..." line for a failed result; nothing for no error or a cancelled ticket.
void INS_log_error(const ins_error_info& error);
