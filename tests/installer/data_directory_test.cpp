// Installation directory reader.
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_directory.h"
#include "tests/installer/data_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace talvor_test;

namespace {

// The lines every directory starts with; the number in the second decides whether the reader
// accepts the rest.
std::string directory_header(int version) { return "I\n" + std::to_string(version) + " Version\nINSTALLER\n"; }

// The file lives only until this returns, as the temporary folder goes with t; the results are
// checked from dir alone.
int read_dir(const std::string& body, UTL_installer_directory& dir, int mode, int version = 1100)
{
    temp_dir t;
    write_file(t.file("directory.txt"), directory_header(version) + body);
    return UTL_read_installer_directory(t.file("directory.txt"), dir, mode);
}

// Builds one record: flags, a fixed 7, four tile numbers, the download and disk sizes in one
// string, the checksum, and the path, which runs to the end of the line and may hold spaces.
std::string file_line(int flags, const std::string& path, const std::string& sizes = "1 1",
                      const std::string& sum = "0123456789abcdef0123456789abcdef", const std::string& tiles = "0 0 0 0")
{
    return "FILE " + std::to_string(flags) + " 7 " + tiles + " " + sizes + " " + sum + " " + path + "\n";
}

}  // namespace

TEST(installer_directory, groups_consecutive_records_of_a_path_and_decodes_flags)
{
    UTL_installer_directory dir;
    // The blank DIR line puts b c.txt back at the top, and the indented one still counts. The
    // unknown line and FILEX are passed over without ending the read.
    const std::string body = "DIR Resources/\n" + file_line(64, "a.txt", "1 1", "11111111111111111111111111111111") +
                             file_line(64, "a.txt", "2 2", "22222222222222222222222222222222") + "DIR \t \n" +
                             file_line(2 | 8 | 0x20 | 192, "b c.txt  ", "0.5 12288.5", "GONE", "3 4 5 6") +
                             "   DIR Resources/\n" + "unknown line\n" + "FILEX 1 2\n" +
                             file_line(1 | 0x10 | 128, "a.txt");
    ASSERT_EQ(read_dir(body, dir, INS_MODE_NETWORK), 0);
    EXPECT_EQ(dir.m_status, 1100);
    EXPECT_EQ(dir.m_mode, INS_MODE_NETWORK);
    ASSERT_EQ(dir.entry_count(), 3u);
    ASSERT_EQ(dir.m_entries[0].size(), 2u);
    // Records of one path stay in file order, the last being the current one and those before it
    // the older releases.
    EXPECT_EQ(dir.m_entries[0][0].m_wanted_checksum, "11111111111111111111111111111111");
    EXPECT_EQ(dir.current(0).m_wanted_checksum, "22222222222222222222222222222222");
    EXPECT_EQ(dir.current(0).m_path, "Resources/a.txt");
    EXPECT_EQ(dir.current(0).m_reserved, 7);

    const UTL_installer_file& b = dir.current(1);
    // The spaces at the end belong to the name and are not trimmed.
    EXPECT_EQ(b.m_path, "b c.txt  ");
    // The flags are 2 + 8 + 32 + 192 = 234 in one number: platform 2, the tile flag 8, the
    // optional bit 0x20 and compression 192.
    EXPECT_EQ(b.m_platform, 2);
    EXPECT_EQ(b.m_tile_flag, 1);
    EXPECT_EQ(b.m_optional_bits, 0x20);
    EXPECT_EQ(b.m_compression, 192);
    EXPECT_EQ(b.m_wanted_checksum, "GONE");
    EXPECT_DOUBLE_EQ(b.m_download_size, 0.5);
    // The disk size is rounded up to blocks of 4 KiB: 12288.5 needs 3073 of them, 12292. The
    // download size stays as written.
    EXPECT_DOUBLE_EQ(b.m_disk_size, 12292);
    // Two pointers in the braces select the iterator constructor, so this copies the four numbers
    // of the array for the comparison.
    EXPECT_EQ((std::vector<int>{b.m_tile_range, b.m_tile_range + 4}), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(b.m_disc_number, -1);
    EXPECT_TRUE(b.m_present_checksum.empty());
    EXPECT_EQ(b.m_transfer + b.m_delete + b.m_up_to_date, 0);

    // The same path again after another one is a new entry.
    EXPECT_EQ(dir.current(2).m_path, "Resources/a.txt");
    EXPECT_EQ(dir.current(2).m_platform, 1);
    EXPECT_EQ(dir.current(2).m_optional_bits, 0x10);
    EXPECT_EQ(dir.current(2).m_compression, 128);
}

TEST(installer_directory, disc_numbers_follow_disk_lines_only_in_disc_mode)
{
    // A DISK line holds for the records after it until the next one: in disc mode a comes before
    // the first and gets 0, b gets 2 and c gets -1. In network mode the lines have no effect.
    const std::string body = file_line(0, "a") + "DISK 2\n" + file_line(0, "b") + "DISK -1\n" + file_line(0, "c");
    UTL_installer_directory net, disc;
    ASSERT_EQ(read_dir(body, net, INS_MODE_NETWORK), 0);
    ASSERT_EQ(read_dir(body, disc, INS_MODE_DISC), 0);
    ASSERT_EQ(net.entry_count(), 3u);
    ASSERT_EQ(disc.entry_count(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(net.current(i).m_disc_number, -1);
    EXPECT_EQ(disc.current(0).m_disc_number, 0);
    EXPECT_EQ(disc.current(1).m_disc_number, 2);
    EXPECT_EQ(disc.current(2).m_disc_number, -1);
}

TEST(installer_directory, disk_sizes_round_up_to_whole_blocks)
{
    const struct {
        double kib, disk;
    } cases[] = {
        {0, 0}, {0.5, 4}, {4, 4}, {4.1, 8}, {12288, 12288}, {12288.5, 12292}, {1048576.25, 1048580},
    };
    // Whole multiples of 4 stay as they are, and anything above one takes a further block: 4 stays
    // 4, 4.1 becomes 8.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(INS_round_disk_size(c.kib), c.disk) << c.kib;
}

TEST(installer_directory, other_versions_give_5_and_an_empty_directory)
{
    for (int version : {1000, 1200}) {
        UTL_installer_directory dir;
        // Filled beforehand, so the count of 0 below shows that the reader emptied it and not that
        // it was empty already.
        dir.m_entries.resize(3);
        EXPECT_EQ(read_dir(file_line(0, "a"), dir, INS_MODE_DISC, version), 5);
        EXPECT_EQ(dir.m_status, 0);
        // The mode is kept although the version was refused and the status is 0.
        EXPECT_EQ(dir.m_mode, INS_MODE_DISC);
        EXPECT_EQ(dir.entry_count(), 0u);
    }
    UTL_installer_directory dir;
    dir.m_entries.resize(3);
    // A file that cannot be opened gives 3, distinct from the 5 of another version, and also
    // empties the directory.
    EXPECT_EQ(UTL_read_installer_directory("/nonexistent/directory.txt", dir, INS_MODE_NETWORK), 3);
    EXPECT_EQ(dir.entry_count(), 0u);
}

TEST(installer_directory, a_directory_larger_than_the_limit_is_not_read)
{
    temp_dir t;
    const std::string path = t.file("directory.txt");
    write_file(path, directory_header(1100) + file_line(0, "a"));
    // Sparse: the size is what counts, nothing is read.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(INS_max_directory_bytes) + 1), 0);
    UTL_installer_directory dir;
    EXPECT_EQ(UTL_read_installer_directory(path, dir, INS_MODE_NETWORK), 3);
    EXPECT_EQ(dir.entry_count(), 0u);
    // Cut back to exactly the limit, the file still starts with the header and one record,
    // followed by zero bytes, and gives that one entry.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(INS_max_directory_bytes)), 0);
    EXPECT_EQ(UTL_read_installer_directory(path, dir, INS_MODE_NETWORK), 0) << "at the limit it is read";
    EXPECT_EQ(dir.entry_count(), 1u);
}

TEST(installer_directory, unsafe_paths_are_dropped_and_tile_ranges_clamped)
{
    UTL_installer_directory dir;
    // The DIR prefix is joined to the name before the check, so x.txt under ../ is dropped too.
    // The last record has dots inside its names, which is allowed: only a whole component of two
    // dots leads upwards.
    const std::string body = file_line(0, "/etc/passwd") + file_line(0, "../outside.txt") +
                             file_line(0, "a/../../outside.txt") + file_line(0, "a\\b.txt") + file_line(0, "C:/x") +
                             "DIR ../\n" + file_line(0, "x.txt") + "DIR \n" + file_line(0, "") +
                             file_line(8, "ok..name/a..b.txt", "1 1", "0123456789abcdef0123456789abcdef",
                                       "-5 -1 40 99");
    ASSERT_EQ(read_dir(body, dir, INS_MODE_NETWORK), 0);
    ASSERT_EQ(dir.entry_count(), 1u);
    const UTL_installer_file& f = dir.current(0);
    EXPECT_EQ(f.m_path, "ok..name/a..b.txt");
    // Columns are limited to 0 to 35 and rows to 0 to 17, so -5 and -1 become 0, 40 becomes 35 and
    // 99 becomes 17.
    EXPECT_EQ((std::vector<int>{f.m_tile_range, f.m_tile_range + 4}), (std::vector<int>{0, 0, 35, 17}));

    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"a/b.txt", true}, {"..a", true}, {"a/..", false},     {"..", false},         {"a//b", true},
        {"", false},       {"/a", false}, {"a\\..\\b", false}, {"D:relative", false},
    };
    // A drive letter is refused even without a slash after it. The doubled slash passes here, and
    // the reader collapses it when it stores the path.
    for (const auto& c : cases) EXPECT_EQ(INS_is_safe_relative_path(c.path), c.safe) << c.path;
}

TEST(installer_directory, malformed_numbers_refuse_their_record_and_a_directory_needs_a_file)
{
    // Each line holds one number that is not a plain decimal in range; the last line is sound,
    // and its doubled slash is collapsed, as the disk would see it.
    const struct {
        const char* flags;
        const char* tiles;
        const char* sizes;
    } bad[] = {
        {"12a", "0 0 0 0", "1 1"},         {"256", "0 0 0 0", "1 1"},    {"0x40", "0 0 0 0", "1 1"},
        {"64", "0 0 4294967296 0", "1 1"}, {"64", "0 0 0 +1", "1 1"},    {"64", "0 0 0 0", "1e9 1"},
        {"64", "0 0 0 0", "1 -1"},         {"64", "0 0 0 0", "1 1.2.3"},
    };
    std::string body;
    // Each record is sound but for one number: trailing letters, a flag value above 255,
    // hexadecimal, 2^32, which would wrap to 0 in 32 bits, a plus sign, an exponent, a negative
    // size and a second point.
    for (const auto& b : bad)
        body += std::string("FILE ") + b.flags + " 0 " + b.tiles + " " + b.sizes +
                " 0123456789abcdef0123456789abcdef bad.txt\n";
    body += file_line(64, "a//c.txt");
    UTL_installer_directory dir;
    ASSERT_EQ(read_dir(body, dir, INS_MODE_NETWORK), 0);
    // All eight bad records are counted and the read still succeeds, because the sound one after
    // them is kept.
    EXPECT_EQ(dir.m_refused_records, static_cast<int>(std::size(bad)));
    ASSERT_EQ(dir.entry_count(), 1u);
    EXPECT_EQ(dir.current(0).m_path, "a/c.txt");

    // A release directory without one FILE record is not an empty release.
    UTL_installer_directory empty;
    // Gives the same 3 as a file that cannot be read, so a caller cannot mistake it for a release
    // that wants no files.
    EXPECT_EQ(read_dir("DIR Resources/\n", empty, INS_MODE_NETWORK), 3);
    EXPECT_EQ(empty.entry_count(), 0u);
}

// A wanted checksum is an MD5 as the checksum pass writes it, or "GONE": anything else (a word
// cut or padded to 32 characters could match a file it does not describe) refuses its record.
TEST(installer_directory, malformed_checksums_refuse_their_record)
{
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    // Besides wrong lengths, upper-case digits and letters beyond f are refused. So is NONE, which
    // marks an absent file in the present checksum and would make a missing file look up to date.
    const struct {
        std::string sum;
        bool accepted;
    } cases[] = {
        {md5, true},
        {"GONE", true},
        {md5 + "0", false},
        {md5.substr(1), false},
        {"0123456789ABCDEF0123456789ABCDEF", false},
        {"gone", false},
        {"NONE", false},
        {std::string(32, 'g'), false},
    };
    for (const auto& c : cases) {
        UTL_installer_directory dir;
        // The second record is sound in each case, so the directory is never without a file and
        // the read succeeds even when the first is refused.
        ASSERT_EQ(read_dir(file_line(0, "a.bin", "1 1", c.sum) + file_line(0, "b.bin"), dir, INS_MODE_NETWORK), 0)
            << c.sum;
        EXPECT_EQ(dir.m_refused_records, c.accepted ? 0 : 1) << c.sum;
        EXPECT_EQ(dir.entry_count(), c.accepted ? 2u : 1u) << c.sum;
    }
}

TEST(installer_directory, a_path_ending_in_a_slash_is_a_fatal_report)
{
    // Has to exist before the read, as the report is made while the records are parsed.
    alert_recorder alerts;
    UTL_installer_directory dir;
    // An empty name under folder/ gives a path that ends in a slash, which is reported; an empty
    // path without a prefix is merely dropped. Reading goes on, so b.txt is still entered.
    ASSERT_EQ(read_dir("DIR folder/\n" + file_line(0, "") + file_line(0, "b.txt"), dir, INS_MODE_NETWORK), 0);
    const auto got = alerts.alerts();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 4);
    EXPECT_EQ(got[0].lines[0], "While reading the directory text file, Talvor found a path that has no file.");
    EXPECT_EQ(got[0].lines[3], "folder/");
    ASSERT_EQ(dir.entry_count(), 1u);
    EXPECT_EQ(dir.current(0).m_path, "folder/b.txt");
}

TEST(installer_directory, clear_empties_the_record)
{
    // Each field gets a value other than its empty one first, so that one left out of clear()
    // would be noticed.
    UTL_installer_directory dir;
    dir.m_status = 1100;
    dir.m_mode = INS_MODE_DISC;
    dir.m_disc_root = "/media/disc/";
    dir.m_remote_folder = "v";
    dir.m_entries.resize(2);
    dir.clear();
    EXPECT_EQ(dir.m_status, 0);
    EXPECT_EQ(dir.m_mode, 0);
    EXPECT_TRUE(dir.m_disc_root.empty() && dir.m_remote_folder.empty() && dir.m_entries.empty());
}

TEST(installer_directory, hostile_sizes_are_kept_within_range_before_any_conversion)
{
    // A double ends near 1.8e308, so 400 digits overflow to infinity when converted.
    const std::string huge(400, '9');  // beyond double: infinite
    // A size that is not a plain decimal within the largest size refuses its record; an accepted
    // one converts to bytes without overflow.
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"100000000000000000000", false},  // 1e20 KiB
        {huge, false},
        {huge + "." + huge, false},
        {"-5", false},
        {"1e20", false},
        {"inf", false},
        {"12.5", true},
        {std::to_string(static_cast<long long>(INS_max_size_kib)), true},
    };
    for (const auto& c : cases) {
        // The same text serves as download and disk size, and the sound b.bin keeps the directory
        // readable when the first record is refused.
        UTL_installer_directory dir;
        ASSERT_EQ(read_dir(file_line(0, "a.bin", c.text + " " + c.text) + file_line(0, "b.bin"), dir, INS_MODE_NETWORK),
                  0)
            << c.text;
        EXPECT_EQ(dir.m_refused_records, c.accepted ? 0 : 1) << c.text;
        ASSERT_EQ(dir.entry_count(), c.accepted ? 2u : 1u) << c.text;
        if (!c.accepted) continue;
        const UTL_installer_file& f = dir.current(0);
        // The size passes through a float on its way in, so the expected value is rounded the same
        // way; 12.5 is exact in both.
        EXPECT_EQ(f.m_download_size, static_cast<double>(static_cast<float>(std::strtod(c.text.c_str(), nullptr))));
        // Rounding up to a block can lift a size at the limit by up to 4 KiB, which is why the
        // byte conversion below has to cap its result.
        EXPECT_LE(f.m_disk_size, INS_max_size_kib + 4) << c.text;
        // Converting them to bytes is defined (the sanitizer build checks float-to-integer overflow).
        EXPECT_LE(INS_kib_to_bytes(f.m_download_size), static_cast<std::uint64_t>(INS_max_size_kib) * 1024) << c.text;
        EXPECT_LE(INS_kib_to_bytes(f.m_disk_size), static_cast<std::uint64_t>(INS_max_size_kib) * 1024) << c.text;
    }
    const double nan = std::nan("");
    // Converting NaN, an infinity or a value out of range to an integer is undefined in C++, so
    // the function has to bring these within the limit first.
    for (double kib : {nan, -HUGE_VAL, HUGE_VAL, -1.0, 1e300})
        EXPECT_LE(INS_kib_to_bytes(kib), static_cast<std::uint64_t>(INS_max_size_kib) * 1024) << kib;
    // An ordinary fraction is kept: 1.5 * 1024 = 1536.
    EXPECT_EQ(INS_kib_to_bytes(1.5), 1536u);
}

TEST(installer_directory, off_grid_and_empty_tile_ranges_hold_no_tile)
{
    // Both ends of a range count, so 17 to 18 in row 13 is two cells. A range partly outside is
    // cut: 35 17 40 20 becomes the single corner cell 35, 17.
    const struct {
        const char* range;  // first lon, first lat, last lon, last lat as the file gives them
        int cells;          // available cells a scenery record of it marks
    } cases[] = {
        {"17 13 18 13", 2},   {"-5 -1 40 99", 36 * 18},  // partly outside: cut to the grid
        {"35 17 40 20", 1},   {"40 0 50 5", 0},          // wholly east of the grid
        {"0 20 5 30", 0},                                // wholly north of it
        {"-10 -10 -1 -1", 0},                            // wholly below it: never the cell [0][0]
        {"5 5 3 7", 0},                                  // first above last
    };
    // One engine serves all the cases, so the marks must be cleared on each call: the full grid of
    // 648 cells in the second case is followed by one with a single cell.
    INS_engine_state engine;
    for (const auto& c : cases) {
        UTL_installer_directory dir;
        ASSERT_EQ(read_dir(file_line(8, "Global Scenery/x.dsf", "1 1", "0123456789abcdef0123456789abcdef", c.range),
                           dir, INS_MODE_NETWORK),
                  0);
        INS_mark_available_tiles(engine, dir);
        int cells = 0;
        // An available cell holds 1, so the sum is the number of cells marked.
        for (const auto& column : engine.m_available_tiles)
            for (int cell : column) cells += cell;
        EXPECT_EQ(cells, c.cells) << c.range;
    }
}
