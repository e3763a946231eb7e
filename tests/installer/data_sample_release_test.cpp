// The sample release builder's reading of a source folder.
#include "sample_release.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace talvor_test;

TEST(sample_release, source_folder_flags_come_from_the_manifest_and_tile_folders)
{
    temp_dir src;
    write_file(src.file("a.txt"), "a");
    write_file(src.file("fonts/x.fnt"), "x");
    write_file(src.file("Global Scenery/P/Earth nav data/+40-080/+47-074.dsf"), "s");
    write_file(src.file("release_manifest.txt"), "a.txt\t0\nfonts/x.fnt\t194\nold.txt\tGONE\n");
    std::vector<talvor_sample::sample_file> files;
    std::string error;
    ASSERT_TRUE(talvor_sample::sample_release_read_source(src.str(), files, &error)) << error;
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].path, "Global Scenery/P/Earth nav data/+40-080/+47-074.dsf");
    EXPECT_EQ(files[0].flags, 8 | 64);
    EXPECT_EQ((std::vector<int>{files[0].tile_range, files[0].tile_range + 4}), (std::vector<int>{10, 13, 10, 13}));
    EXPECT_EQ(files[1].path, "a.txt");
    EXPECT_EQ(files[1].flags, 0);
    EXPECT_EQ(files[2].path, "fonts/x.fnt");
    EXPECT_EQ(files[2].flags, 194);
    EXPECT_EQ(files[3].path, "old.txt");
    EXPECT_TRUE(files[3].gone);

    write_file(src.file("release_manifest.txt"), "missing.txt\t64\n");
    EXPECT_FALSE(talvor_sample::sample_release_read_source(src.str(), files, &error));
}
