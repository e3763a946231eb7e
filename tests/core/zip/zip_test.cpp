/*
 * Tests unpacking of zip archives from a file and from memory, then the in-memory stream functions
 * on their own. The parameterised cases build archive bytes with the fixture, sometimes patch
 * them, and pass them to unzip_bytes, which picks the entry point from the test parameter. Results
 * are judged by the error code and by what is on disk under the output folder. The last two cases
 * call the seek, tell, read and open functions directly.
 */
#include "core/files/FILE_compress.h"
#include "tests/core/zip/zip_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace talvor_test;
namespace fs = std::filesystem;

namespace {

// Every extraction test runs once from an archive file and once from the same bytes in memory.
enum class source { file, memory };

class unzip_test : public ::testing::TestWithParam<source> {
protected:
    UTL_err_code unzip(const std::vector<zip_entry>& entries, const std::string& target,
                       std::string* first_name = nullptr, const char* only_member = nullptr)
    {
        return unzip_bytes(zip_bytes(entries), target, first_name, only_member);
    }
    UTL_err_code unzip_bytes(const std::string& bytes, const std::string& target, std::string* first_name = nullptr,
                             const char* only_member = nullptr)
    {
        // Both branches get identical bytes and arguments, so one expectation serves both sources
        // unless a test checks GetParam itself.
        if (GetParam() == source::memory)
            return FILE_unzip_memory(bytes.data(), bytes.size(), target, first_name, only_member);
        std::string path = m_archives.file("archive.zip");
        write_file(path, bytes);
        return FILE_unzip_file(path, target, first_name, only_member);
    }

    // Kept apart from m_out so that the archive file never shows up in a listing of the extracted
    // tree.
    temp_dir m_archives;
    temp_dir m_out;
};

// Names of everything under a folder, relative to it.
std::vector<std::string> tree(const fs::path& root)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(entry.path(), root).string());
    // Directory iteration has no fixed order, so names are sorted before being compared with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(unzip_test, extracts_folders_files_and_empty_members_skipping_links_and_mac_metadata)
{
    // The old file is longer than the new three bytes, so leftover text would show if extraction
    // did not truncate it.
    write_file(m_out.file("top.txt"), "old contents that are longer");
    std::string first;
    // The link member has Unix mode 0xA1FF in its upper attribute bits, a symbolic link with
    // permissions 0777. Its data would be the link's target.
    UTL_err_code err = unzip({{"docs/", ""},
                              {"docs/readme.txt", "read me\n"},
                              {"empty.txt", ""},
                              {"top.txt", "new"},
                              {"__MACOSX/", ""},
                              {"__MACOSX/._top.txt", "resource fork"},
                              {"link", "/etc/passwd", 0xA1FF0000u}},
                             m_out.str(), &first);
    ASSERT_EQ(err, 0u);
    // The reported first name is that of the first member in the archive, even when it is a
    // folder.
    EXPECT_EQ(first, "docs/");
    EXPECT_EQ(tree(m_out.path()), (std::vector<std::string>{"docs", "docs/readme.txt", "empty.txt", "top.txt"}));
    EXPECT_EQ(read_file(m_out.file("docs/readme.txt")), "read me\n");
    EXPECT_EQ(read_file(m_out.file("top.txt")), "new");
    EXPECT_EQ(fs::file_size(m_out.file("empty.txt")), 0u);
}

TEST_P(unzip_test, file_in_an_unlisted_folder_fails_with_a_file_error)
{
    // No "docs/" member comes first, so the folder does not exist; extraction reports an error
    // instead of creating it.
    EXPECT_EQ(unzip({{"docs/readme.txt", "x"}}, m_out.str()), 0x40000002u);
}

TEST_P(unzip_test, only_member_extracts_that_member_and_requires_it)
{
    std::vector<zip_entry> entries{{"other/", ""}, {"other/x.txt", "x"}, {"directory.txt", "dir"}};
    // The wanted member comes last, and the two before it must leave nothing behind in the output
    // folder.
    ASSERT_EQ(unzip(entries, m_out.str(), nullptr, "directory.txt"), 0u);
    EXPECT_EQ(tree(m_out.path()), std::vector<std::string>{"directory.txt"});
    EXPECT_EQ(unzip({{"else.txt", "x"}}, m_out.str(), nullptr, "directory.txt"), FILE_ZIP_MEMBER_MISSING);
}

TEST_P(unzip_test, damaged_member_fails_its_checksum)
{
    // Stored without compression, so the text can be found in the archive. Changing one letter
    // keeps every size valid and leaves only the checksum wrong.
    std::string bytes = zip_bytes({{"a.txt", "the original member text", 0, true}});
    bytes[bytes.find("original")] = 'O';
    EXPECT_EQ(unzip_bytes(bytes, m_out.str()), FILE_ZIP_CRC_ERROR);
}

TEST_P(unzip_test, bytes_that_are_no_archive_give_20001_and_the_log_line)
{
    log_capture log;
    std::string junk(37, 'x');
    EXPECT_EQ(unzip_bytes(junk, m_out.str()), FILE_ZIP_CANNOT_OPEN);
    // The logged length depends on the source: 37 for a buffer, whose size the caller passed in,
    // and 0 for a file.
    std::string expected_length = GetParam() == source::memory ? "37" : "0";
    EXPECT_NE(log.text().find("Unable to decompress a downloaded zip archive.  Archive length = " + expected_length +
                              " bytes."),
              std::string::npos)
        << log.text();
}

// Names that would land outside the target folder refuse the archive; nothing escapes.
TEST_P(unzip_test, hostile_member_names_are_refused)
{
    // The target sits one level below m_out, so a member that climbed out with "../" would land
    // where tree(m_out) can see it.
    fs::create_directories(m_out.path() / "target");
    std::string target = m_out.str() + "target/";
    const std::string absolute = m_out.file("absolute.txt");
    // Covers parent steps at the start, middle and end, an absolute path, backslashes, a drive
    // letter, and a name of 300 characters.
    const std::vector<std::string> names{"../evil.txt",        "target/../../evil.txt", "..",       absolute,
                                         "..\\evil.txt",       "dir\\file.txt",         "C:/x.txt", "a/..",
                                         std::string(300, 'n')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(unzip({{name, "payload"}}, target), FILE_ZIP_BAD_ARCHIVE);
        // Checked after every name: only the empty target folder may exist, so a refused member
        // leaves no partial file either.
        EXPECT_EQ(tree(m_out.path()), std::vector<std::string>{"target"});
    }
}

TEST_P(unzip_test, member_sizes_are_judged_before_memory_is_reserved)
{
    // The limit is inclusive: with 16 set, 17 bytes are refused and 16 are extracted. It stays in
    // force after the call, so the old value is put back below. The checks between are EXPECT,
    // which does not return early and skip that.
    std::uint64_t previous = FILE_set_unzip_member_limit(16);
    EXPECT_EQ(unzip({{"big.txt", std::string(17, 'b')}}, m_out.str()), FILE_ZIP_MEMBER_TOO_LARGE);
    EXPECT_EQ(unzip({{"small.txt", std::string(16, 's')}}, m_out.str()), 0u);
    FILE_set_unzip_member_limit(previous);

    // A small deflated member claiming almost 1 GiB, within the limit: no inflation gets there
    // from a few bytes.
    std::string bytes = zip_bytes({{"bomb.txt", "tiny"}});
    // The first local header starts at byte 0 and holds the uncompressed size at offset 22; the
    // central record holds it at offset 24. Both get the same value so that the two records still
    // agree.
    put_u32(bytes, 22, 0x3FFFFFF0u);                                 // local header
    put_u32(bytes, find_record(bytes, "PK\1\2") + 24, 0x3FFFFFF0u);  // central directory
    EXPECT_EQ(unzip_bytes(bytes, m_out.str()), FILE_ZIP_BAD_ARCHIVE);
    EXPECT_FALSE(fs::exists(m_out.file("bomb.txt")));
}

TEST_P(unzip_test, truncated_and_misdirected_archives_fail_cleanly)
{
    const std::string good = zip_bytes({{"d/", ""}, {"d/a.txt", std::string(500, 'a')}, {"b.txt", "bbb"}});
    // Any cut into the central directory or before it loses the end record.
    for (std::size_t cut : {std::size_t{0}, std::size_t{4}, good.size() / 2, good.size() - 23}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(unzip_bytes(good.substr(0, cut), m_out.str()), FILE_ZIP_CANNOT_OPEN);
    }
    // The end record points the central directory past the end of the bytes.
    std::string bytes = good;
    // Offset 16 in the end record is where the central directory's start is stored.
    put_u32(bytes, find_record(bytes, "PK\5\6") + 16, 0xFFFFFF00u);
    EXPECT_NE(unzip_bytes(bytes, m_out.str()), 0u);
    // A file member whose local header lies past the end.
    bytes = good;
    // The index 1 picks the second central record, "d/a.txt"; the first is the folder. Offset 42
    // holds the position of the local header.
    put_u32(bytes, find_record(bytes, "PK\1\2", 1) + 42, 0x7FFFFF00u);
    EXPECT_NE(unzip_bytes(bytes, m_out.str()), 0u);
}

INSTANTIATE_TEST_SUITE_P(from, unzip_test, ::testing::Values(source::file, source::memory),
                         [](const auto& info) { return info.param == source::file ? "file" : "memory"; });

TEST(memory_zip_io, reads_stop_at_the_end_and_seeks_stay_inside)
{
    // The array has an eleventh byte, the terminator, but only 10 are handed over, so a read past
    // the end would return too many.
    const char bytes[] = "0123456789";
    FILE_memory_zip_io io;
    FILE_init_memory_zip_io(io, bytes, 10);
    char out[16];

    struct seek_case {
        std::int64_t offset;
        int origin;
        long result;
        std::uint64_t position;
    };
    // The rows run in order on one stream, each starting where the last one ended. From 10, moving
    // by -3 gives 7; from 7, -8 and +4 would leave the range 0 to 10, so both fail and the
    // position stays 7. Position 10, just past the last byte, is allowed. The last row has an
    // unknown origin.
    const seek_case cases[] = {
        {4, ZLIB_FILEFUNC_SEEK_SET, 0, 4},    {10, ZLIB_FILEFUNC_SEEK_SET, 0, 10},
        {11, ZLIB_FILEFUNC_SEEK_SET, -1, 10}, {-3, ZLIB_FILEFUNC_SEEK_CUR, 0, 7},
        {-8, ZLIB_FILEFUNC_SEEK_CUR, -1, 7},  {4, ZLIB_FILEFUNC_SEEK_CUR, -1, 7},
        {-10, ZLIB_FILEFUNC_SEEK_END, 0, 0},  {1, ZLIB_FILEFUNC_SEEK_END, -1, 0},
        {-11, ZLIB_FILEFUNC_SEEK_END, -1, 0}, {0, 7, -1, 0},
    };
    for (const seek_case& c : cases) {
        SCOPED_TRACE(c.offset);
        // The offset parameter is unsigned, so -3 arrives as a huge wrapped number that the seek
        // must treat as a step back.
        EXPECT_EQ(FILE_memory_zip_seek(&io, &io, static_cast<ZPOS64_T>(c.offset), c.origin), c.result);
        EXPECT_EQ(FILE_memory_zip_tell(&io, &io), c.position);
    }

    ASSERT_EQ(FILE_memory_zip_seek(&io, &io, 7, ZLIB_FILEFUNC_SEEK_SET), 0);
    // Asks for 16 bytes with 3 left: a short count is returned, and the next read gives 0.
    EXPECT_EQ(FILE_memory_zip_read(&io, &io, out, sizeof out), 3u);
    EXPECT_EQ(std::string(out, 3), "789");
    EXPECT_EQ(FILE_memory_zip_read(&io, &io, out, sizeof out), 0u);
}

TEST(memory_zip_io, opens_an_archive_for_the_reader)
{
    const std::string bytes = zip_bytes({{"one.txt", "1"}, {"two.txt", "22"}});
    FILE_memory_zip_io io;
    unzFile zip = FILE_open_memory_zip(io, bytes.data(), bytes.size());
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(unzLocateFile(zip, "two.txt", 1), UNZ_OK);
    char out[8];
    ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
    EXPECT_EQ(unzReadCurrentFile(zip, out, sizeof out), 2);
    EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK);
    // The reader works through io, so the archive is closed before io is set up again for the next
    // open.
    unzClose(zip);
    EXPECT_EQ(FILE_open_memory_zip(io, "PK", 2), nullptr);
}

}  // namespace
