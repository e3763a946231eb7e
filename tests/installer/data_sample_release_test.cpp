// The sample release builder's reading of a source folder.
#include "core/installer/INS_tiles.h"
#include "core/installer/INS_engine_state.h"
#include "tests/installer/data_test_util.h"
#include "tools/sample_release/sample_release.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace talvor_test;
namespace fs = std::filesystem;

// Checks the sample release builder from reading a source folder to the finished output. A source
// folder and its manifest become a list of files with flags and tile ranges; that list is then
// built into a mirror tree and, if asked, a set of disc folders. One test writes the demo files
// out as an installation and runs the installer's own scenery scan over them, so that builder and
// installer agree on tiles. The tests work in temporary folders of their own.
TEST(sample_release, source_folder_flags_come_from_the_manifest_and_tile_folders)
{
    temp_dir src;
    write_file(src.file("a.txt"), "a");
    write_file(src.file("fonts/x.fnt"), "x");
    write_file(src.file("Global Scenery/P/Earth nav data/+40-080/+47-074.dsf"), "s");
    // A manifest line is a path, a tab and then a decimal flag value or GONE. old.txt is not
    // written to the folder, yet it still yields an entry, marked as gone.
    write_file(src.file("release_manifest.txt"), "a.txt\t0\nfonts/x.fnt\t194\nold.txt\tGONE\n");
    std::vector<talvor_sample::sample_file> files;
    std::string error;
    ASSERT_TRUE(talvor_sample::sample_release_read_source(src.str(), files, &error)) << error;
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].path, "Global Scenery/P/Earth nav data/+40-080/+47-074.dsf");
    // The manifest does not name this file, so both flags follow from its place in a tile folder.
    EXPECT_EQ(files[0].flags, 8 | 64);
    // The range is first longitude, first latitude, last longitude, last latitude, in steps of ten
    // degrees. Folder +40-080 gives (-80 + 180) / 10 = 10 and (40 + 90) / 10 = 13, and one tile is
    // both first and last.
    EXPECT_EQ((std::vector<int>{files[0].tile_range, files[0].tile_range + 4}), (std::vector<int>{10, 13, 10, 13}));
    EXPECT_EQ(files[1].path, "a.txt");
    EXPECT_EQ(files[1].flags, 0);
    EXPECT_EQ(files[2].path, "fonts/x.fnt");
    EXPECT_EQ(files[2].flags, 194);
    EXPECT_EQ(files[3].path, "old.txt");
    EXPECT_TRUE(files[3].gone);

    // One bad line is enough to fail the whole read: a listed file that is not in the folder, a
    // flag value that is no number, an empty one, and one too large for a 32-bit int.
    for (const char* manifest : {"missing.txt\t64\n", "a.txt\tbogus\n", "a.txt\t\n", "a.txt\t99999999999\n"}) {
        write_file(src.file("release_manifest.txt"), manifest);
        EXPECT_FALSE(talvor_sample::sample_release_read_source(src.str(), files, &error)) << manifest;
    }
}

// An update selects the tiles of the scenery found installed; every scenery file of the sample
// must lie in such a tile, or updating a complete demo installation deletes it.
TEST(sample_release, installed_scenery_keeps_every_tile_file_of_the_sample_selected)
{
    test_engine_state state;
    INS_engine_state& engine = state.engine();
    temp_dir install;
    engine.m_install_folder = install.str();
    const auto files = talvor_sample::sample_release_demo_files(false);
    for (const auto& f : files)
        if (!f.gone) write_file(install.file(f.path), f.bytes);
    // The scan sees just what the loop above wrote to disk, so files marked gone cannot cause a
    // tile to be selected.
    ASSERT_EQ(INS_scan_installed_scenery(engine, 0), 0u);
    int tile_files = 0;
    for (const auto& f : files) {
        if (!(f.flags & 8)) continue;
        ++tile_files;
        bool selected = false;
        // Both ends of the range belong to it, hence the <=. One selected tile anywhere in the
        // range is enough to keep the file; a range of 10, 13, 10, 13 tests the single cell
        // [10][13].
        for (int m = f.tile_range[0]; m <= f.tile_range[2]; ++m)
            for (int k = f.tile_range[1]; k <= f.tile_range[3]; ++k)
                selected = selected || engine.m_selected_tiles[m][k];
        EXPECT_TRUE(selected) << f.path;
    }
    // Without this the test would pass on a sample that has no tile files at all.
    EXPECT_GT(tile_files, 0);
    INS_clear_selected_tiles(engine);
}

TEST(sample_release, build_replaces_an_earlier_release_but_never_other_contents)
{
    temp_dir dir;
    talvor_sample::release_options options;
    options.output_folder = dir.str() + "out";
    options.host = "127.0.0.1:1";
    options.make_discs = false;
    const auto files = talvor_sample::sample_release_demo_files(false);
    std::string error;
    ASSERT_TRUE(talvor_sample::sample_release_build(options, files, files, nullptr, &error)) << error;
    // A file the builder did not write shows whether the second build clears the folder or merely
    // writes over it.
    write_file(dir.file("out/stale.txt"), "stale");
    ASSERT_TRUE(talvor_sample::sample_release_build(options, files, files, nullptr, &error)) << error;
    EXPECT_FALSE(fs::exists(dir.file("out/stale.txt")));

    write_file(dir.file("mine/notes.txt"), "keep");
    // This folder holds a file but no earlier release, so the build has to fail and leave the
    // contents as they were.
    options.output_folder = dir.str() + "mine";
    EXPECT_FALSE(talvor_sample::sample_release_build(options, files, files, nullptr, &error));
    EXPECT_EQ(read_file(dir.file("mine/notes.txt")), "keep");
}

// A folder-zipped file at the root has no folder archive: like the installer, the tool serves it
// as its own "<path>.zip".
TEST(sample_release, folder_zipped_file_at_the_root_gets_its_own_archive)
{
    temp_dir dir;
    talvor_sample::release_options options;
    options.output_folder = dir.str() + "out";
    options.host = "127.0.0.1:1";
    talvor_sample::sample_file f;
    f.path = "root.txt";
    f.bytes = "root file\n";
    f.flags = 192;
    std::string error;
    ASSERT_TRUE(talvor_sample::sample_release_build(options, {f}, {f}, nullptr, &error)) << error;
    EXPECT_TRUE(fs::exists(dir.file("out/mirror1/talvor11_final/root.txt.zip")));
}

// Fake discs: each has the marker and the whole directory, and every file's unit lies on exactly
// one of them, however many discs the files are split over.
TEST(sample_release, the_files_are_split_over_as_many_discs_as_asked)
{
    const auto files = talvor_sample::sample_release_demo_files(false);
    for (int count : {1, 2, 3}) {
        SCOPED_TRACE(count);
        temp_dir dir;
        talvor_sample::release_options options;
        options.output_folder = dir.str() + "out";
        options.host = "127.0.0.1:1";
        options.disc_count = count;
        talvor_sample::release_result result;
        std::string error;
        ASSERT_TRUE(talvor_sample::sample_release_build(options, files, files, &result, &error)) << error;
        ASSERT_EQ(result.disc_roots.size(), static_cast<std::size_t>(count));
        // The key is the path below Talvor_11_DVD, without the disc's own root, so the same unit
        // on two discs adds up to 2 under one name.
        std::map<std::string, int> units;  // unit -> discs holding it
        for (const std::string& root : result.disc_roots) {
            EXPECT_TRUE(fs::exists(root + "dvd_version.txt"));
            EXPECT_TRUE(fs::exists(root + "Talvor_11_DVD/directory.txt.zip"));
            std::size_t on_this_disc = 0;
            for (const auto& e : fs::recursive_directory_iterator(root + "Talvor_11_DVD")) {
                const std::string name = fs::relative(e.path(), root + "Talvor_11_DVD").generic_string();
                // The directory is on every disc on purpose and would be counted once per disc, so
                // it is left out, as are folders.
                if (!e.is_regular_file() || name == "directory.txt.zip") continue;
                ++units[name];
                ++on_this_disc;
            }
            EXPECT_GT(on_this_disc, 0u) << root << " holds no file";
        }
        for (const auto& [name, discs] : units) EXPECT_EQ(discs, 1) << name;
        const std::string directory = talvor_sample::sample_release_directory_text(files, 1100, count);
        std::size_t disk_lines = 0;
        // The leading newline in the search text limits the count to lines that begin with DISK,
        // and stepping on by one character keeps the search from finding the same place again.
        for (std::size_t at = directory.find("\nDISK "); at != std::string::npos;
             at = directory.find("\nDISK ", at + 1))
            ++disk_lines;
        EXPECT_EQ(disk_lines, static_cast<std::size_t>(count));
    }
}
