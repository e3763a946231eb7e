/*
 * Checks how path strings are rewritten, split and joined, how text converts between UTF-8 and
 * UTF-16, and which directory a special-folder lookup returns. The string tests walk tables of
 * input and expected output. The folder tests share a fixture that points HOME at a temporary
 * directory and unsets the XDG variables, then restores the caller's environment. Inside a folder
 * test the order of steps matters, since a step adds a directory, a file or a variable that
 * changes the next answer.
 */
#include "core/files/FILE_paths.h"
#include "core/files/FILE_temp.h"

#include "core/types/UTL_product.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using talvor_test::temp_dir;

TEST(paths, normalize)
{
    // A drive prefix keeps its colon and first backslash, while later backslashes become '/'.
    // Without that backslash the colon is itself turned into a separator, so "C:/x" gives "C//x"
    // with two slashes.
    const struct {
        std::string in, out;
    } cases[] = {
        {"C:\\Users\\me\\Temp\\", "C:\\Users/me/Temp/"},
        {"C:/x", "C//x"},
        {"/a\\b/c", "/a/b/c"},
        {"a:b", "a/b"},
        {"caf\xE9/", "caf\xC3\xA9/"},  // not UTF-8: read as CP1252
        {"\x80\x81", "\xE2\x82\xAC\xC2\x81"},
        {"caf\xC3\xA9/", "caf\xC3\xA9/"},  // valid UTF-8 is kept
    };
    for (const auto& c : cases) {
        // The call edits its argument in place, so it gets a copy and c.in stays intact for the
        // failure message.
        std::string p = c.in;
        FILE_normalize_path(p);
        EXPECT_EQ(p, c.out) << c.in;
    }
}

// A path shown to the user is the folder's own name: ':' and '\' are ordinary bytes of a name
// here; only bytes that are not UTF-8 are re-encoded so they can be shown.
TEST(paths, native_form_keeps_every_byte_of_a_name_and_shows_what_is_not_utf8)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"/home/me/Games: 2024/", "/home/me/Games: 2024/"},
        {"/home/me/back\\slash/", "/home/me/back\\slash/"},
        {"C:\\a/b/", "C:\\a/b/"},
        {"/caf\xE9/", "/caf\xC3\xA9/"},
    };
    for (const auto& c : cases) {
        std::string p = c.in;
        FILE_to_native_path(p);
        EXPECT_EQ(p, c.out) << c.in;
    }
}

TEST(paths, absolute)
{
    for (const char* p : {"/x", "\\x", "C:\\x"}) EXPECT_TRUE(FILE_is_absolute_path(p)) << p;
    // A drive counts as absolute with a letter, a colon and a backslash: "C:/x" has the wrong
    // slash and "1:\x" has no letter.
    for (const char* p : {"x/y", "C:/x", "", "1:\\x"}) EXPECT_FALSE(FILE_is_absolute_path(p)) << p;

    // Set and cleared through get(), and cleared before the checks, so that "/base/" does not
    // reach later tests even when one of them fails.
    sim_product_info::get().m_root_folder = "/base/";
    std::string rel = "a/b", abs = "/a/b";
    FILE_make_absolute(rel);
    FILE_make_absolute(abs);
    sim_product_info::get().m_root_folder.clear();
    EXPECT_EQ(rel, "/base/a/b");
    EXPECT_EQ(abs, "/a/b");
}

TEST(paths, parent_and_name)
{
    // A trailing slash belongs to the last component, so "a/b/" splits into "a/" and "b/". Parent
    // and name joined give the path back, except for "C:", "C:\" and "/", where both calls return
    // the whole root.
    const struct {
        std::string path, parent, name;
    } cases[] = {
        {"a/b/c.txt", "a/b/", "c.txt"},
        {"a/b/", "a/", "b/"},
        {"name.txt", "", "name.txt"},
        {"C:", "C:", "C:"},
        {"C:\\", "C:\\", "C:\\"},
        {"C:\\a/b/c.txt", "C:\\a/b/", "c.txt"},
        {"/", "/", "/"},
        {"/x", "/", "x"},
        {"", "", ""},
        {"./f", "./", "f"},
        {"a\\b", "a\\", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FILE_get_parent_folder(c.path), c.parent);
        EXPECT_EQ(FILE_get_file_name(c.path), c.name);
    }
    EXPECT_STREQ(STR_file_name_part("core/files\\x.cpp"), "x.cpp");
    EXPECT_STREQ(STR_file_name_part("x.cpp"), "x.cpp");
}

TEST(paths, remove_dot_dot)
{
    // A folder and the ".." after it go when a '/' stands before the folder. "/x/y/../../z" first
    // loses "y/..", then "x/..", leaving "/z". In "C:\a/../c" a backslash precedes the folder and
    // in "a/../b" nothing does, so both stay unchanged.
    const struct {
        std::string in, out;
    } cases[] = {
        {"C:\\a/b/../c", "C:\\a/c"}, {"C:\\a/../c", "C:\\a/../c"},         {"a/../b", "a/../b"}, {"/x/y/../../z", "/z"},
        {"/x/y/..", "/x"},           {"a/b/..hidden/c", "a/b/..hidden/c"},  // only whole ".." components go
        {"a/b/c/../../d", "a/d"},
    };
    for (const auto& c : cases) {
        std::string p = c.in;
        STR_remove_dot_dot(p);
        EXPECT_EQ(p, c.out) << c.in;
    }
    // The length 23 is passed because the text holds a NUL, at which a plain literal would end
    // before the 'l'.
    EXPECT_EQ(FILE_remove_bad_name_chars(std::string("a/b\\c<d>e:f\"g|h?i*j~k\0l", 23)), "abcdefghijkl");
}

TEST(encodings, utf8_and_utf16)
{
    // Damaged input is decoded, not refused. For C3 41 the lead byte gives 3 << 6 = C0 and the low
    // six bits of 41 add 1, making 00C1; then 41 is read again as 'A'. For E2 82 the sum is 2000 +
    // 80 = 2080.
    const struct {
        std::string utf8;
        std::u16string utf16;
    } to16[] = {
        {"\xE2\x82\xAC", u"\x20AC"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"\xC3\x41", u"\x00C1\x0041"},                      // a cut sequence resumes at the next lead byte
        {"\xE2\x82", std::u16string(1, char16_t(0x2080))},  // bytes missing at the end count as 0
        {"\x80\x41", std::u16string(u"\0A", 2)},            // a stray continuation byte gives 0
        {"a\xC3\xA9\x80\x80z", u"a\x00E9z"},                // surplus continuation bytes are dropped
    };
    for (const auto& c : to16) EXPECT_EQ(STR_utf8_to_wide(c.utf8), c.utf16);

    // A pair joins as 10000 + (3D << 10) + 200 = 1F600 for D83D DE00. With 0 as its partner, D83D
    // gives 1F400, hence F0 9F 90 80. A low surrogate on its own is written as a three-byte
    // sequence.
    const struct {
        std::u16string utf16;
        std::string utf8;
    } to8[] = {
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xDC00", "\xED\xB0\x80"},
        {u"A\x00E9\x20AC", "A\xC3\xA9\xE2\x82\xAC"},
        {std::u16string(1, char16_t(0xD83D)), "\xF0\x9F\x90\x80"},  // a high surrogate at the end pairs with 0
    };
    for (const auto& c : to8) {
        std::string out;
        STR_utf16_to_utf8(c.utf16, out);
        EXPECT_EQ(out, c.utf8);
    }

    // The check follows lead and continuation bytes, not the value they spell: the overlong C0 80
    // and the surrogate ED A0 80 pass, while a cut sequence, a stray continuation byte and a
    // five-byte form fail.
    const struct {
        std::string s;
        bool valid;
    } checks[] = {
        {"plain", true}, {"\xC3\xA9", true},   {"\xC0\x80", true}, {"\xED\xA0\x80", true},
        {"\xC3", false}, {"\xE9t\xE9", false}, {"\x80", false},    {"\xF8\x80\x80\x80\x80", false},
    };
    for (const auto& c : checks) EXPECT_EQ(FILE_is_valid_utf8(c.s.data(), c.s.data() + c.s.size()), c.valid) << c.s;
}

// ---- Special folders, against a fake home ---------------------------------------------------------
class special_folders : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR"}) {
            const char* v = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // An empty optional records that the variable was not set, so TearDown can unset it
            // again instead of leaving an empty string.
            m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        setenv("HOME", m_home.path().c_str(), 1);
    }
    void TearDown() override
    {
        for (auto& [name, value] : m_saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    temp_dir m_home;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(special_folders, desktop_falls_back_to_home)
{
    // Candidates are added from weakest to strongest: the home folder, its Desktop folder, the
    // entry in user-dirs.dirs, then the environment variable. A lookup right after a new name
    // appears, but before its folder does, must still give the previous answer.
    const std::string home = m_home.str();
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_DESKTOP), home);

    std::filesystem::create_directory(m_home.path() / "Desktop");
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_DESKTOP), home + "Desktop/");

    // The user's own desktop folder wins, but only when it exists.
    talvor_test::write_file(
        m_home.path() / ".config/user-dirs.dirs",
        "# written by a tool\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_DESKTOP), home + "Desktop/");
    std::filesystem::create_directory(m_home.path() / "Bureau");
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_DESKTOP_ALL), home + "Bureau/");

    // The environment wins over the file, again only when the folder exists.
    setenv("XDG_DESKTOP_DIR", (m_home.path() / "Schreibtisch").c_str(), 1);
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_DESKTOP), home + "Bureau/");
    std::filesystem::create_directory(m_home.path() / "Schreibtisch");
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_DESKTOP), home + "Schreibtisch/");
}

TEST_F(special_folders, local_app_data_is_created_on_demand)
{
    // Two levels have to be made here, .local and then share, because the test has put nothing
    // into the home.
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA), m_home.str() + ".local/share/");
    EXPECT_TRUE(std::filesystem::is_directory(m_home.path() / ".local/share"));

    setenv("XDG_DATA_HOME", (m_home.path() / "data").c_str(), 1);
    // The variable changed after the first lookup, so this fails if the first answer is
    // remembered.
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA), m_home.str() + "data/");
    EXPECT_TRUE(std::filesystem::is_directory(m_home.path() / "data"));
}

TEST_F(special_folders, config_folder_follows_xdg_and_is_created_on_demand)
{
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_CONFIG), m_home.str() + ".config/");
    EXPECT_TRUE(std::filesystem::is_directory(m_home.path() / ".config"));

    setenv("XDG_CONFIG_HOME", (m_home.path() / "conf").c_str(), 1);
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_CONFIG), m_home.str() + "conf/");
    EXPECT_TRUE(std::filesystem::is_directory(m_home.path() / "conf"));
}

TEST_F(special_folders, temp_is_private_and_made_once)
{
    const std::string temp = FILE_get_special_folder(FILE_FOLDER_TEMP);
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_TEMP), temp);
    struct stat st {};
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    // It names this process, so that a later run knows when it is stale, and goes at exit.
    long owner = 0;
    // If the file cannot be opened, owner keeps its 0 and the comparison with getpid() fails.
    std::ifstream(temp + FILE_run_owner_file_name) >> owner;
    EXPECT_EQ(owner, getpid());
    FILE_remove_run_temp_folder();
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(special_folders, program_and_unknown_kinds)
{
    const std::string exe = FILE_get_special_folder(FILE_FOLDER_EXE);
    EXPECT_EQ(exe, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(FILE_get_special_folder(FILE_FOLDER_EXE_DIR), FILE_get_parent_folder(exe));
    // A kind outside the known ones, above or below, falls back to the home folder.
    EXPECT_EQ(FILE_get_special_folder(99), m_home.str());
    EXPECT_EQ(FILE_get_special_folder(-1), m_home.str());
}
