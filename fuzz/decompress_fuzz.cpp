// A downloaded archive through the install pipeline's decompressor, one ticket per input: the
// bytes come from a server, the ticket's files from the directory. Whatever the bytes, every file
// of the ticket gets at most one result, and a result without error holds exactly the bytes the
// directory's checksum names.
#include "app/Installer-f/ins_tasks/INS_checksum_stages.h"
#include "app/Installer-f/ins_tasks/INS_decompress.h"
#include "core/installer/UTL_installer_directory.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// The seeds in fuzz/corpus/decompress/ hold these members, under their file names.
struct ticket_file {
    std::string path;
    std::string bytes;
};

const std::vector<ticket_file>& ticket_files()
{
    static const std::vector<ticket_file> files = {
        {"Resources/default data/alpha.txt", "alpha\n"},
        {"Resources/default data/beta.bin", std::string("\0\1\2\3beta\xff\xfe", 10)},
        {"Resources/default data/gamma.txt", "gamma gamma gamma gamma gamma gamma\n"},
        // The longest file name the unpacker's name buffer holds whole.
        {"Resources/default data/" + std::string(251, 'n') + ".txt", "long\n"},
    };
    return files;
}

// One decompressor with one worker, kept for the whole run.
struct pipeline {
    UTL_installer_directory directory;
    UTL_fifo<ins_encoded_file*> in{4};
    UTL_fifo<ins_decoded_file*> out{4};
    ins_decompressor stage{directory, &in, &out, {}, 1};

    pipeline()
    {
        for (const ticket_file& t : ticket_files()) {
            UTL_installer_file f;
            f.m_path = t.path;
            f.m_compression = INS_COMPRESS_FOLDER;
            f.m_download_size = f.m_disk_size = 4;
            f.m_wanted_checksum = INS_md5_of_bytes(t.bytes.data(), t.bytes.size());
            f.m_transfer = 1;
            directory.m_entries.push_back({f});
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static pipeline p;
    const std::int32_t count = static_cast<std::int32_t>(ticket_files().size());

    auto* encoded = new ins_encoded_file;
    for (std::int32_t i = 0; i < count; ++i) encoded->indices.push_back(i);
    encoded->bytes.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    encoded->source = "http://server/Resources/default data.zip";
    p.in.push(encoded, -1);
    ins_decoded_file* decoded = nullptr;
    if (!p.out.pop(-1, decoded) || !decoded) abort();

    std::set<std::int32_t> seen;
    for (const ins_decoded_item& item : decoded->items) {
        if (item.index < 0 || item.index >= count || !seen.insert(item.index).second) abort();
        if (!item.error.empty()) {
            if (!item.bytes.empty()) abort();
            continue;
        }
        const std::string& want = ticket_files()[static_cast<std::size_t>(item.index)].bytes;
        if (std::string(item.bytes.begin(), item.bytes.end()) != want) abort();
    }
    // Without a failure of the whole archive, no file of the ticket goes without a result.
    if (decoded->error.empty() && static_cast<std::int32_t>(seen.size()) != count) abort();
    delete decoded;
    return 0;
}
