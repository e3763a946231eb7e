/*
 * Moves, opens and removes the files that travel with install records, fills in error records and
 * logs them. An empty path marks a file holder with nothing to remove: release() sets it, and both
 * moves and reset() end with it, so one holder at a time can delete a file. The streaming
 * threshold is a shared atomic, read and replaced through the two functions at the top.
 */
#include "app/Installer-f/ins_tasks/INS_records.h"
#include "app/Installer-f/ins_tasks/INS_transfer_limits.h"

#include "core/files/FILE_ops.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

std::uint64_t INS_stream_threshold_bytes() { return INS_transfer_limits_in_force().stream_threshold_bytes.load(); }
// The swap is one atomic step, so a caller can put back exactly the value it replaced.
std::uint64_t INS_set_stream_threshold_bytes(std::uint64_t bytes)
{
    return INS_transfer_limits_in_force().stream_threshold_bytes.exchange(bytes);
}

ins_owned_file::ins_owned_file(ins_owned_file&& other) noexcept
    : m_path(std::move(other.m_path)), m_owned(other.m_owned), m_root(std::move(other.m_root)),
      m_relative(std::move(other.m_relative))
{
    // A moved-from string need not be empty; were the path not cleared here, the other holder's
    // destructor could remove the file this one now owns.
    other.release();
}

ins_owned_file& ins_owned_file::operator=(ins_owned_file&& other) noexcept
{
    // Without this test, assigning a holder to itself would delete its own file in reset().
    if (this != &other) {
        reset();
        m_path = std::move(other.m_path);
        m_owned = other.m_owned;
        m_root = std::move(other.m_root);
        m_relative = std::move(other.m_relative);
        other.release();
    }
    return *this;
}

int ins_owned_file::open_to_write(int flags, unsigned mode) const
{
    if (m_root.given()) return m_root.open_file(m_relative, flags, mode, (flags & O_CREAT) != 0);
    return FILE_open(m_path, flags, mode);
}

void ins_owned_file::release()
{
    m_path.clear();
    m_root = FILE_root();
    m_relative.clear();
}

void ins_owned_file::reset()
{
    // A file held only for reading is forgotten but stays on disk. A failed removal is ignored.
    if (!m_path.empty() && m_owned) {
        // Removed where it was made, not wherever its path leads now.
        if (m_root.given()) (void)m_root.unlink(m_relative);
        else ::unlink(m_path.c_str());
    }
    release();
}

void ins_error_info::set(UTL_err_code new_code, const std::string& new_message, std::int32_t new_class,
                         const char* file, std::int32_t line)
{
    code = new_code;
    // A caller may pass this record's own message to keep it while the other fields change.
    if (&new_message != &message) message = new_message;
    error_class = new_class;
    source_file = file ? file : "";
    source_line = line;
    // Cleared on each call, so the flag has to be set after set(), not before.
    turned_away = false;
}

void INS_log_error_block(ins_error_block_kind kind, const ins_error_info& error, const std::string& path)
{
    static const char* const k_dashes = "-------------------------------------------------------------";
    const char* tag = kind == INS_BLOCK_DISK_WRITE ? "DSK" : "DVD";
    // By the layout of the codes, 0x70004E30 gives family 7 and number 20016.
    const int family = static_cast<int>(UTL_err_family_of(error.code));
    const int value = UTL_err_number_of(error.code);
    const std::string text = FILE_get_error_text(error.code);

    UTL_log(UTL_LOG_ERROR, tag, "%s", k_dashes);
    switch (kind) {
    case INS_BLOCK_DISC_READ:
        UTL_log(UTL_LOG_ERROR, tag, "Error reading DVD (%d - %d): %s", family, value, text.c_str());
        break;
    case INS_BLOCK_CHECKSUM_READ:
        UTL_log(UTL_LOG_ERROR, tag, "Error checking files (%d - %d): %s", family, value, text.c_str());
        break;
    case INS_BLOCK_DISK_WRITE:
        UTL_log(UTL_LOG_ERROR, tag, "Error writing to disk (%d - %d): %s", family, value, text.c_str());
        break;
    }
    if (kind == INS_BLOCK_DISK_WRITE) UTL_log(UTL_LOG_ERROR, tag, "Writing file: %s", path.c_str());
    else UTL_log(UTL_LOG_ERROR, tag, "Reading file: %s", path.c_str());
    UTL_log(UTL_LOG_ERROR, tag, "At: %s:%d", error.source_file.c_str(), error.source_line);
    UTL_log(UTL_LOG_ERROR, tag, "%s", k_dashes);
}

void INS_log_error(const ins_error_info& error)
{
    if (error.code == 0 || error.code == INS_ERR_CANCELLED) return;
    const std::string line = UTL_string_printf("Error processing %s: %s (%s:%d)", error.message.c_str(),
                                               FILE_get_error_text(error.code).c_str(), error.source_file.c_str(),
                                               error.source_line);
    UTL_log(UTL_LOG_ERROR, "INS", "%s", line.c_str());
    UTL_log_flush();
}
