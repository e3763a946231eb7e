#include "app/Installer-f/ins_tasks/INS_decompress.h"
#include "core/installer/INS_engine_state.h"

#include "core/files/FILE_compress.h"
#include "core/files/FILE_paths.h"
#include "app/Installer-f/ins_tasks/INS_checksum_stages.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_log.h"
#include "core/thread/UTL_thread.h"

#include <algorithm>
#include <map>
#include <new>

namespace {

constexpr std::uint64_t k_member_margin = 1u << 20;
constexpr unsigned k_read_chunk = 1u << 30;

const UTL_installer_file& record(std::int32_t index) { return g_installer_directory.current(static_cast<std::size_t>(index)); }

// The most bytes a member may unpack to: a stated size beyond the directory's sizes is corrupt
// (or hostile) and is refused before any memory is reserved.
std::uint64_t member_limit(std::int32_t index)
{
    const UTL_installer_file& f = record(index);
    return std::max(INS_kib_to_bytes(f.m_disk_size), INS_kib_to_bytes(f.m_download_size)) + k_member_margin;
}

class ticket_unpacker {
public:
    ticket_unpacker(ins_encoded_file& encoded, ins_decoded_file& decoded) : m_encoded(encoded), m_decoded(decoded) {}

    void unpack()
    {
        std::map<std::string, std::int32_t> names;
        for (std::int32_t index : m_decoded.indices) {
            std::string name;
            FILE_to_file_name(record(index).m_path, name);
            names.emplace(std::move(name), index);
        }

        FILE_memory_zip_io io;
        unzFile zip = FILE_open_memory_zip(io, m_encoded.bytes.data(), m_encoded.bytes.size());
        if (!zip) {
            fail(INS_ERR_ARCHIVE_OPEN, __LINE__);
            return;
        }
        for (int err = unzGoToFirstFile(zip); err == UNZ_OK; err = unzGoToNextFile(zip)) {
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
            m_decoded.items.emplace_back();
            m_decoded.items.back().index = index;
            read_member(zip, info, index, m_decoded.items.back().bytes);
        }
        unzClose(zip);
        if (!m_decoded.error.empty()) return;
        // A file the archive lacks is a failure of the ticket's download, never a silent skip.
        for (const auto& [name, index] : names) {
            ins_decoded_item item;
            item.index = index;
            item.error.set(INS_ERR_SHORT_MEMBER, record(index).m_path, INS_ERR_CLASS_UNPACK, INS_TASKS_SOURCE, __LINE__);
            m_decoded.items.push_back(std::move(item));
        }
    }

private:
    void read_member(unzFile zip, const unz_file_info64& info, std::int32_t index, ins_bytes& bytes)
    {
        if (info.uncompressed_size > member_limit(index)) {
            fail(FILE_ZIP_BAD_ARCHIVE, __LINE__);
            return;
        }
        int r = unzOpenCurrentFile(zip);
        if (r != UNZ_OK) {
            fail(UTL_make_err(UTL_ERR_ZIP, r), __LINE__);
            return;
        }
        try {
            bytes.resize(static_cast<std::size_t>(info.uncompressed_size));
        } catch (const std::bad_alloc&) {
            unzCloseCurrentFile(zip);
            bytes = ins_bytes();
            fail(FILE_ZIP_NO_MEMORY, __LINE__);
            return;
        }
        std::uint64_t got = 0;
        r = 0;
        while (got < bytes.size()) {
            const unsigned want = static_cast<unsigned>(std::min<std::uint64_t>(bytes.size() - got, k_read_chunk));
            r = unzReadCurrentFile(zip, bytes.data() + got, want);
            if (r <= 0) break;
            got += static_cast<std::uint64_t>(r);
        }
        if (got == bytes.size()) {
            r = unzCloseCurrentFile(zip);  // checks the member's CRC-32
            if (r != UNZ_OK) {
                fail(UTL_make_err(UTL_ERR_ZIP, r), __LINE__);
                bytes = ins_bytes();
            }
            return;
        }
        fail(r < 0 ? UTL_make_err(UTL_ERR_ZIP, r) : INS_ERR_SHORT_MEMBER, __LINE__);
        bytes = ins_bytes();
        unzCloseCurrentFile(zip);
    }

    // A later failure of the same archive overwrites an earlier one.
    void fail(UTL_err_code code, int line)
    {
        m_decoded.error.set(code, m_encoded.source, INS_ERR_CLASS_UNPACK, INS_TASKS_SOURCE, line);
        INS_log_download_blob(m_encoded.source, m_encoded.bytes);
    }

    ins_encoded_file& m_encoded;
    ins_decoded_file& m_decoded;
};

}  // namespace

void INS_log_download_blob(const std::string& source, const ins_bytes& bytes)
{
    UTL_log(UTL_LOG_ERROR, "INS", "%s: Original DL blob size: %zu", source.c_str(), bytes.size());
    if (!bytes.empty())
        UTL_log(UTL_LOG_ERROR, "INS", "Raw file checksum: %s\n", INS_md5_of_bytes(bytes.data(), bytes.size()).c_str());
}

ins_decompressor::ins_decompressor(UTL_fifo<ins_encoded_file*>* input, UTL_fifo<ins_decoded_file*>* output, int workers)
    : UTL_fifo_processor("Decompress", input, output)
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
        const bool stored = std::any_of(decoded->indices.begin(), decoded->indices.end(), [](std::int32_t i) {
            return record(i).m_compression == INS_COMPRESS_NONE;
        });
        if (stored) {
            ins_decoded_item item;
            item.index = decoded->indices.front();
            item.bytes = std::move(encoded->bytes);
            decoded->items.push_back(std::move(item));
        } else {
            ticket_unpacker(*encoded, *decoded).unpack();
        }
        for (ins_decoded_item& item : decoded->items) {
            if (!item.error.empty()) continue;
            const std::string md5 = INS_md5_of_bytes(item.bytes.data(), item.bytes.size());
            const UTL_installer_file& f = record(item.index);
            if (md5 == f.m_wanted_checksum) continue;
            item.bytes = ins_bytes();
            item.error.set(INS_ERR_CHECKSUM, f.m_path + "-" + md5, INS_ERR_CLASS_UNPACK, INS_TASKS_SOURCE, __LINE__);
        }
    }
    delete encoded;
    return 0;
}
