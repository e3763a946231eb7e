/*
 * Tests the reader and calculator stages without the polling pass around them. Requests name a
 * record by index; the reader turns each into file data, the calculator hashes that and updates
 * the record, and a result carries any error back. Most cases run both stages through
 * checksum_pipeline, while the large file case runs the reader alone and then calls the range
 * hashing function directly. Expected checksums come from a separate MD5 helper or a fixed
 * constant.
 */
#include "app/Installer-f/ins_tasks/INS_checksum_stages.h"
#include "tests/installer/checksum_large_file.h"
#include "tests/installer/checksum_test_support.h"
#include "tests/support/test_support.h"
#include "tools/sample_release/sample_release.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

using talvor_test::checksum_large_file;
using talvor_test::checksum_pipeline;

using talvor_sample::sample_release_md5;

// The MD5 of no bytes at all: an empty file is hashed like any other and is not treated as absent.
const std::string k_empty_md5 = "d41d8cd98f00b204e9800998ecf8427e";

TEST(checksum_stages, present_checksum_and_up_to_date_per_case)
{
    talvor_test::installation inst;
    // Three full blocks of 1 MiB and 17 bytes more, so the last block is a short one.
    const std::string big(3 * (1 << 20) + 17, 'x');  // hashed a block at a time by the calculator
    inst.write("Resources/same.txt", "hello");
    inst.write("Resources/changed.txt", "hello, changed");
    inst.write("Resources/empty.txt", "");
    inst.write("Resources/big.bin", big);
    inst.write("Resources/exists.txt", "not read");

    // Each record starts as "stale", so every row also shows that the present checksum was
    // replaced. The last row's wanted value is not the MD5 of the contents, so it passes only if
    // the file is not hashed.
    struct row {
        const char* path;
        std::string wanted;
        int exists_only;
        std::string present;
        int up_to_date;
    } rows[] = {
        {"Resources/same.txt", sample_release_md5("hello"), 0, sample_release_md5("hello"), 1},
        {"Resources/changed.txt", sample_release_md5("hello"), 0, sample_release_md5("hello, changed"), 0},
        {"Resources/empty.txt", k_empty_md5, 0, k_empty_md5, 1},
        {"Resources/big.bin", sample_release_md5(big), 0, sample_release_md5(big), 1},
        {"Resources/absent.txt", sample_release_md5("x"), 0, "NONE", 0},
        {"Resources/absent_none.txt", "NONE", 0, "NONE", 1},
        {"Resources/absent_only.txt", sample_release_md5("x"), 1, "NONE", 0},
        {"Resources/exists.txt", "0123456789abcdef0123456789abcdef", 1, "0123456789abcdef0123456789abcdef", 1},
    };
    std::vector<ins_checksum_req> reqs;
    for (const row& r : rows)
        reqs.push_back({static_cast<std::int32_t>(inst.add(r.path, r.wanted, "stale")), r.exists_only});

    checksum_pipeline pipe;
    // Three workers may finish in any order, so results are only counted and checked for errors,
    // while outcomes are read from the records.
    const auto results = pipe.run(inst.state(), reqs, 3);
    ASSERT_EQ(results.size(), std::size(rows));
    for (const auto& res : results) EXPECT_TRUE(res.error.empty()) << res.error.message;
    // Records were added in row order to a fresh installation, so row i is record i.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(inst.record(i).m_present_checksum, rows[i].present) << rows[i].path;
        EXPECT_EQ(inst.record(i).m_up_to_date, rows[i].up_to_date) << rows[i].path;
    }
}

TEST(checksum_stages, read_error_leaves_record_and_is_logged)
{
    talvor_test::installation inst;
    talvor_test::log_capture log;
    // Makes "Aircraft/a.acf" fail with ENOTDIR, because its parent is not a folder.
    inst.write("Aircraft", "a file where a folder should be");
    // A FIFO at a record's path is refused at once instead of waiting for a writer forever.
    ASSERT_EQ(::mkfifo((inst.folder() + "pipe.acf").c_str(), 0600), 0);
    const struct {
        const char* path;
        UTL_err_code code;
    } cases[] = {
        {"Aircraft/a.acf", UTL_err_from_errno(ENOTDIR)},
        {"pipe.acf", UTL_err_from_errno(ENODEV)},
    };
    for (const auto& c : cases) {
        const std::size_t e = inst.add(c.path, sample_release_md5("a"), "kept");
        // Set to 1 beforehand so that a failed read resetting the flag would be noticed; "kept"
        // does the same for the checksum.
        inst.record(e).m_up_to_date = 1;

        checksum_pipeline pipe;
        const auto results = pipe.run(inst.state(), {{static_cast<std::int32_t>(e), 0}});
        ASSERT_EQ(results.size(), 1u);
        const ins_error_info& error = results[0].error;
        EXPECT_EQ(error.code, c.code) << c.path;
        EXPECT_EQ(error.error_class, INS_ERR_CLASS_LOCAL_DISK);
        // The error message is the full path of the file, not a description of the fault.
        EXPECT_EQ(error.message, inst.folder() + c.path);
        EXPECT_EQ(inst.record(e).m_present_checksum, "kept");
        EXPECT_EQ(inst.record(e).m_up_to_date, 1);
        const std::string text = log.text();
        EXPECT_NE(text.find("Error checking files (4 - "), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Reading file: ") + inst.folder() + c.path), std::string::npos) << text;
    }
    // The streamed path (files too large to read whole) refuses it the same way.
    std::string hex;
    EXPECT_EQ(INS_md5_of_file(inst.folder() + "pipe.acf", 0, INS_MD5_TO_END, hex), UTL_err_from_errno(ENODEV));
}

TEST_F(checksum_large_file, reader_streams_it_and_ranges_beyond_2_gib_hash_right)
{
    // The reader hands the file on without loading it.
    UTL_fifo<ins_checksum_req*> requests(2);
    // Both queues are declared outside the inner block, so the reader that holds pointers to them
    // is destroyed first.
    UTL_fifo<ins_checksum_data*> data(2);
    // No calculator runs on this record, so the wanted value plays no part.
    const std::size_t index = inst.add("Global Scenery/huge.dsf", "GONE");
    {
        ins_checksum_reader reader(inst.state(), &requests, &data);
        requests.push(new ins_checksum_req{static_cast<std::int32_t>(index), 0}, -1);
        ins_checksum_data* d = nullptr;
        ASSERT_TRUE(data.pop(10000, d));
        // The popped pointer belongs to the receiver, and the smart pointer frees it even if a
        // check fails.
        std::unique_ptr<ins_checksum_data> owned(d);
        EXPECT_TRUE(owned->error.empty());
        EXPECT_EQ(owned->exists, 1);
        // The item is only flagged for streaming and its buffer stays empty, so 2.5 GiB are never
        // held in memory.
        EXPECT_EQ(owned->streamed, 1);
        EXPECT_TRUE(owned->bytes.empty());
    }

    // A window across 2 GiB and the tail, read by the same block reader the calculator uses.
    struct {
        std::uint64_t offset;
        std::uint64_t length;
    } windows[] = {
        {k_2g - (1 << 20), 2 << 20},
        {k_size - (3 << 20), 3 << 20},
        {k_size - 10, INS_MD5_TO_END},
    };
    for (const auto& w : windows) {
        // An open-ended length is turned into the bytes that remain: for the last window that is
        // 10, exactly the second mark.
        std::string expect(w.length == INS_MD5_TO_END ? k_size - w.offset : w.length, '\0');
        // Rebuilds the window from zeros plus any mark bytes inside it. The first window starts 1
        // MiB below 2 GiB, so its mark begins at index 1048573, with "012" before the boundary and
        // "3456789" after it.
        for (std::uint64_t mark_at : {k_2g - 3, k_size - 10})
            for (std::size_t i = 0; i < k_mark.size(); ++i)
                if (mark_at + i >= w.offset && mark_at + i < w.offset + expect.size())
                    expect[mark_at + i - w.offset] = k_mark[i];
        std::string hex;
        ASSERT_EQ(INS_md5_of_file(path, w.offset, w.length, hex), 0u);
        EXPECT_EQ(hex, sample_release_md5(expect)) << w.offset;
    }
    std::string hex;
    // Only 5 bytes remain at this offset and 6 are asked for, so the range is one byte too long
    // and must not yield a hash of the shorter part.
    EXPECT_NE(INS_md5_of_file(path, k_size - 5, 6, hex), 0u) << "a range past the end must fail";
}


}  // namespace
