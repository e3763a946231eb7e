#pragma once
// The second stage of the install transfer: a ticket's downloaded bytes become the contents of
// its files. Zip archives are unpacked in memory (a 7z archive is opened as zip, so it fails as a
// corrupt download); an uncompressed file's bytes are taken as they are. Every file's MD5 is
// checked against the directory. Runs one worker per processor, 1 to 8.
#include "app/Installer-f/ins_tasks/INS_records.h"
#include "app/Installer-f/ins_tasks/UTL_fifo_processor.h"

#include <string>

class UTL_installer_directory;

class ins_decompressor final : public UTL_fifo_processor<ins_encoded_file*, ins_decoded_file*> {
public:
    // directory: the records of the tickets' files, which outlives the stage. root: the
    // installation folder, beside whose files a ticket held in a file is unpacked (through what the
    // run holds). Workers: UTL_processor_count clamped to 1..8 unless given.
    ins_decompressor(const UTL_installer_directory& directory, UTL_fifo<ins_encoded_file*>* input,
                     UTL_fifo<ins_decoded_file*>* output, FILE_root root, int workers = 0);
    ~ins_decompressor();

private:
    float process(ins_encoded_file*& encoded, ins_decoded_file*& decoded) override;

    const UTL_installer_directory& m_directory;
    const FILE_root m_root;
};

// Logs the size (and, for any bytes, the MD5) of a download that failed as a whole.
void INS_log_download_blob(const std::string& source, const ins_bytes& bytes);
// What a failed unit names: its URL or disc path, and the member that failed in it, if one did
// ("URL: member").
std::string INS_unit_failure_subject(const std::string& source, const std::string& member);
