#pragma once
// The last stage of the install transfer: writes each verified file of a ticket into the
// installation folder on one thread and marks its record up to date. A file is written under a
// temporary name in its folder and renamed into place, so a crash or an abort never leaves a
// half-written file under its real name; a file that begins with "#!" or the ELF magic gets its
// execute bits, since the directory carries no file modes.
#include "app/Installer-f/ins_tasks/INS_file_syncer.h"
#include "app/Installer-f/ins_tasks/INS_records.h"
#include "app/Installer-f/ins_tasks/UTL_fifo_processor.h"

#include <atomic>
#include <cstdint>
#include <string>

class UTL_installer_directory;

// Writer threads: each waits for a replaced file's data to be on disk before its rename.
inline constexpr int INS_writer_threads = 4;

class ins_hd_writer final : public UTL_fifo_processor<ins_decoded_file*, ins_file_result*> {
public:
    // directory: the records of the files, which the writer marks as it writes them and which
    // outlives the stage. root: the installation folder the files go into, as the run holds it:
    // every file and folder below it is reached through it, never through a link. syncer (not
    // owned, may be null) gets every file put in place.
    ins_hd_writer(UTL_installer_directory& directory, UTL_fifo<ins_decoded_file*>* input,
                  UTL_fifo<ins_file_result*>* output, FILE_root root, ins_file_syncer* syncer = nullptr);
    ~ins_hd_writer();

private:
    float process(ins_decoded_file*& decoded, ins_file_result*& result) override;

    UTL_installer_directory& m_directory;
    const FILE_root m_root;
    ins_file_syncer* const m_syncer;
    std::atomic<std::uint64_t> m_tickets_begun{0};
};

// Puts a file that was unpacked beside its target into place (renamed over it) at relative below
// the root. 0 or the failing step's code, its source file and line; on success the staged file is
// no longer owned, and out_size (when given and the file could be read) holds its size.
[[nodiscard]] UTL_err_code INS_place_staged_file(ins_owned_file& staged, const FILE_root& root,
                                                 const std::string& relative, std::string* out_source_file,
                                                 int* out_line, std::uint64_t* out_size = nullptr);

// Writes one installed file as the writer does, at relative below the root, making its folders
// there. 0 or the failing step's code, its source file and line.
[[nodiscard]] UTL_err_code INS_write_installed_file(const FILE_root& root, const std::string& relative,
                                                    const ins_bytes& bytes, std::string* out_source_file,
                                                    int* out_line);
