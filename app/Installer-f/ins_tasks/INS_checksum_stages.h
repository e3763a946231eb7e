#pragma once
// The two stages of the checksum pass: the reader loads an installed file (or tests that it
// exists) on one thread; the calculators take its MD5 on one thread per processor (1 to 8) and
// write the verdict into the file's current record of the engine state's directory, which
// outlives the stages.
#include "app/Installer-f/ins_tasks/INS_records.h"
#include "app/Installer-f/ins_tasks/UTL_fifo_processor.h"

#include <atomic>
#include <cstdint>
#include <string>

struct INS_engine_state;

// Files larger than this are not loaded whole: the calculator reads them a block at a time, so
// the queues bound the memory in use whatever the file sizes.
inline constexpr std::uint64_t INS_CHECKSUM_WHOLE_FILE_LIMIT = 256u << 10;

class ins_checksum_reader final : public UTL_fifo_processor<ins_checksum_req*, ins_checksum_data*> {
public:
    ins_checksum_reader(const INS_engine_state& state, UTL_fifo<ins_checksum_req*>* input,
                        UTL_fifo<ins_checksum_data*>* output);
    ~ins_checksum_reader();
    // From now on requests pass without reading, marked cancelled. Returns the former state.
    int abort() { return m_abort.exchange(1); }

private:
    float process(ins_checksum_req*& request, ins_checksum_data*& data) override;

    const INS_engine_state& m_state;
    std::atomic<int> m_abort{0};
};

class ins_checksum_calc final : public UTL_fifo_processor<ins_checksum_data*, ins_checksum_result*> {
public:
    // Workers: UTL_processor_count clamped to 1..8 unless given.
    ins_checksum_calc(INS_engine_state& state, UTL_fifo<ins_checksum_data*>* input,
                      UTL_fifo<ins_checksum_result*>* output, int workers = 0);
    ~ins_checksum_calc();
    // From now on data passes without hashing, marked cancelled; records stay as they were.
    int abort() { return m_abort.exchange(1); }

private:
    float process(ins_checksum_data*& data, ins_checksum_result*& result) override;

    INS_engine_state& m_state;
    std::atomic<int> m_abort{0};
};

inline constexpr std::uint64_t INS_MD5_TO_END = ~std::uint64_t{0};

// MD5 of length bytes (INS_MD5_TO_END: up to the end) of a file from offset on, read a block at
// a time, as 32 lowercase hex digits. 0, or the read's error code with the failing line in
// *out_line; a file shorter than the length asked for fails. out_bytes: how many bytes it hashed.
UTL_err_code INS_md5_of_file(const std::string& path, std::uint64_t offset, std::uint64_t length, std::string& out_hex,
                             int* out_line = nullptr, std::uint64_t* out_bytes = nullptr);
// MD5 of a block of bytes as 32 lowercase hex digits.
std::string INS_md5_of_bytes(const void* bytes, std::size_t size);
