/*
 * Checks the installer's error records from code to log text. A family and a signed value are
 * packed into one code, an error record carries that code with its message and source position,
 * and two logging calls turn the record into text. The logging tests redirect the program log to a
 * temporary file and search what was written there.
 */
#include "app/Installer-f/ins_tasks/INS_records.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(pipeline_records, make_err_code)
{
    // The family sits in the top four bits and the value in the low 28: -105 is 0xFFFFFF97, cut to
    // 0xFFFFF97, and family 5 in front gives 0x5FFFFF97. A value of 0 gives code 0 whatever the
    // family.
    struct {
        std::uint32_t family;
        std::int32_t value;
        UTL_err_code code;
    } cases[] = {
        {7, 20016, INS_ERR_CHECKSUM},
        {7, 20001, INS_ERR_ARCHIVE_OPEN},
        {7, 20002, INS_ERR_SHORT_MEMBER},
        {5, -105, 0x5FFFFF97u},
        {4, 105, INS_ERR_CANCELLED},
        {4, 0, 0},
        {7, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(UTL_make_err(c.family, c.value), c.code) << c.family << "/" << c.value;
}

TEST(pipeline_records, set_keeps_own_message)
{
    ins_error_info e;
    e.set(INS_ERR_CHECKSUM, "Aircraft/a.acf-0123", INS_ERR_CLASS_UNPACK, INS_TASKS_SOURCE, 12);
    // The message passed in is the record's own field, so set must not clear that field before it
    // has read the argument.
    e.set(e.code, e.message, e.error_class, "x.cpp", 13);
    EXPECT_EQ(e.message, "Aircraft/a.acf-0123");
    EXPECT_EQ(e.source_file, "x.cpp");
}

TEST(pipeline_records, error_block_prints_family_and_signed_value)
{
    struct {
        ins_error_block_kind kind;
        UTL_err_code code;
        const char* tag;
        const char* heading;
        const char* path_line;
    } cases[] = {
        {INS_BLOCK_DISK_WRITE, UTL_make_err(4, 28), "DSK",
         "Error writing to disk (4 - 28): ", "Writing file: /inst/a.bin"},
        {INS_BLOCK_DISC_READ, 0x5FFFFF97u, "DVD", "Error reading DVD (5 - -105): ", "Reading file: /inst/a.bin"},
        {INS_BLOCK_CHECKSUM_READ, UTL_make_err(4, 20), "DVD",
         "Error checking files (4 - 20): ", "Reading file: /inst/a.bin"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each row, so no text from an earlier block can satisfy a later row's
        // searches.
        talvor_test::log_capture log;
        ins_error_info e;
        e.set(c.code, "/inst/a.bin", INS_ERR_CLASS_LOCAL_DISK, "core/files/FILE_ops", 7);
        INS_log_error_block(c.kind, e, "/inst/a.bin");
        const std::string text = log.text();
        const std::string dashes(61, '-');
        EXPECT_NE(text.find(c.heading + FILE_get_error_text(c.code)), std::string::npos) << text;
        EXPECT_NE(text.find(c.path_line), std::string::npos) << text;
        EXPECT_NE(text.find("At: core/files/FILE_ops:7"), std::string::npos) << text;
        EXPECT_NE(text.find(dashes), text.rfind(dashes)) << "two dash lines expected:\n" << text;
        // Rules out a longer run: 62 dashes in one line would hold two overlapping matches of 61
        // and pass the check above.
        EXPECT_EQ(text.find(dashes + "-"), std::string::npos);
        EXPECT_NE(text.find(c.tag), std::string::npos);
    }
}

TEST(pipeline_records, log_error_skips_empty_and_cancelled)
{
    talvor_test::log_capture log;
    ins_error_info none, cancelled, failed;
    cancelled.set(INS_ERR_CANCELLED, "Aircraft/a.zip", INS_ERR_CLASS_DOWNLOAD, INS_TASKS_SOURCE, 3);
    failed.set(INS_ERR_CHECKSUM, "Aircraft/a.acf-d41d8cd98f00b204e9800998ecf8427e", INS_ERR_CLASS_UNPACK,
               INS_TASKS_SOURCE, 44);
    INS_log_error(none);
    INS_log_error(cancelled);
    // Read before the real failure is logged, while the log must still be empty.
    EXPECT_EQ(log.text(), "");
    INS_log_error(failed);
    const std::string text = log.text();
    EXPECT_NE(text.find("Error processing Aircraft/a.acf-d41d8cd98f00b204e9800998ecf8427e: " +
                        FILE_get_error_text(INS_ERR_CHECKSUM) + " (app/Installer-f/ins_tasks:44)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("INS"), std::string::npos);
}

}  // namespace
