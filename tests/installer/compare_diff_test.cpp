/*
 * Runs the comparison and the update totals over directories built in memory and checks the
 * resulting marks, questions and sums. The fixture gives each test an installation of its own with
 * no tile selected; entries carry a wanted and a present checksum, so nothing on disk has to be
 * hashed. Questions about changed files go through the file-modified hook to a scripted dialog,
 * which must be constructed before the comparison that may ask, because it installs the hook and
 * loads the answers. Its script and its record of questions are static and therefore shared by all
 * instances.
 */
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_hooks.h"
#include "tests/installer/checksum_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace {

// Three different checksums of MD5 length: the one the release wants, the one an older record of
// the entry carries, and one that no record carries, which makes a file count as changed by the
// user.
const std::string k_new = "11111111111111111111111111111111";
const std::string k_old = "22222222222222222222222222222222";
const std::string k_mine = "33333333333333333333333333333333";

// The changed-file question answered from a script; records what was asked.
struct scripted_dialog {
    struct question {
        std::string path;
        int deleting;
    };
    // Static because the hook is a plain function without a context argument. Two dialogs alive at
    // once would overwrite each other's script, so the tests with several give each its own scope.
    static inline std::deque<int> answers;
    static inline std::vector<question> asked;
    static int answer(const std::string& path, int deleting)
    {
        asked.push_back({path, deleting});
        // Reading the front of an empty deque is undefined, so a question beyond the script fails
        // the test and answers 1, keep, which lets the comparison run on to its end.
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question about " << path;
            return 1;
        }
        const int a = answers.front();
        answers.pop_front();
        return a;
    }

    // Installing the hook returns the one in place before, which the destructor puts back. The
    // static queues are replaced here, so answers left over from an earlier dialog cannot leak
    // into this one.
    scripted_dialog(std::initializer_list<int> script) : m_previous(INS_set_file_modified_hook(&answer))
    {
        answers = script;
        asked.clear();
    }
    ~scripted_dialog() { INS_set_file_modified_hook(m_previous); }
    INS_file_modified_fn m_previous;
};

class compare_diff : public testing::Test {
protected:
    // The tile rows rely on no tile being selected; sizeof is taken of the whole array, so every
    // cell is zeroed.
    void SetUp() override { std::memset(inst.state().m_selected_tiles, 0, sizeof inst.state().m_selected_tiles); }

    talvor_test::installation inst;
};

TEST_F(compare_diff, decisions_per_case)
{
    struct row {
        const char* name;
        std::string wanted, present;
        bool older;  // an older record of the entry has k_old
        bool tile;   // a scenery file of one tile, which is not selected
        int ask;
        int answer;  // -1: must not be asked
        int transfer, del;
    } rows[] = {
        {"absent gone", "GONE", "NONE", false, false, 1, -1, 0, 0},
        {"absent", k_new, "NONE", false, false, 1, -1, 1, 0},
        {"same", k_new, k_new, false, false, 1, -1, 0, 0},
        {"older release installed", k_new, k_old, true, false, 1, -1, 1, 0},
        {"older release of a gone file", "GONE", k_old, true, false, 1, -1, 0, 1},
        {"changed, overwrite", k_new, k_mine, true, false, 1, 0, 1, 0},
        {"changed, keep", k_new, k_mine, false, false, 1, 1, 0, 0},
        {"changed gone, delete", "GONE", k_mine, true, false, 1, 0, 0, 1},
        {"changed gone, keep", "GONE", k_mine, false, false, 1, 1, 0, 0},
        {"changed, not asking", k_new, k_mine, false, false, 0, -1, 1, 0},
        {"changed gone, not asking", "GONE", k_mine, false, false, 0, -1, 0, 1},
        {"tile not chosen, installed", k_new, k_new, false, true, 1, -1, 0, 1},
        {"tile not chosen, absent", k_new, "NONE", false, true, 1, -1, 0, 0},
        {"tile not chosen, changed", k_new, k_mine, false, true, 1, 0, 0, 1},
    };
    for (const row& r : rows) {
        // Each row starts from an empty directory, so its single entry has index 0 and no record
        // of the row before can take part.
        inst.state().m_directory.clear();
        UTL_installer_file older;
        older.m_wanted_checksum = k_old;
        older.m_path = "Resources/a.txt";
        const std::size_t e = inst.add("Resources/a.txt", r.wanted, r.present);
        // The older record goes in front because the last record of an entry is the current one;
        // appended at the end it would become the record that inst.record(e) returns.
        if (r.older) inst.state().m_directory.m_entries[e].insert(inst.state().m_directory.m_entries[e].begin(), older);
        if (r.tile) {
            inst.record(e).m_tile_flag = 1;
            // First and last column and row are the same, 3 and 4, so the range covers exactly one
            // cell.
            const int range[4] = {3, 4, 3, 4};
            std::memcpy(inst.record(e).m_tile_range, range, sizeof range);
        }
        inst.record(e).m_transfer = inst.record(e).m_delete = 1;  // stale marks from a former comparison
        // A row that must not ask gets an empty script, so a question is reported by the dialog
        // itself as well as by the count below.
        scripted_dialog dialog(r.answer < 0 ? std::initializer_list<int>{} : std::initializer_list<int>{r.answer});

        EXPECT_EQ(INS_diff_file_lists(inst.state(), r.ask), 1) << r.name;
        EXPECT_EQ(inst.record(e).m_transfer, r.transfer) << r.name;
        EXPECT_EQ(inst.record(e).m_delete, r.del) << r.name;
        EXPECT_EQ(scripted_dialog::asked.size(), r.answer < 0 ? 0u : 1u) << r.name;
        if (!scripted_dialog::asked.empty()) {
            EXPECT_EQ(scripted_dialog::asked[0].path, inst.folder() + "Resources/a.txt");
            // The question is about deleting when the file is gone from the release or its tile is
            // not chosen. The row "tile not chosen, changed" still wants k_new, yet is asked with
            // 1.
            EXPECT_EQ(scripted_dialog::asked[0].deleting, r.wanted == "GONE" || r.tile ? 1 : 0) << r.name;
        }
    }
}

TEST_F(compare_diff, selected_tile_is_installed_and_filtered_records_stay_unmarked)
{
    const std::size_t scenery = inst.add("Global Scenery/a.dsf", k_new, "NONE");
    inst.record(scenery).m_tile_flag = 1;
    // Columns 3 to 5 and rows 4 to 6, both ends included: the selected cell [5][6] is the far
    // corner of the range.
    const int range[4] = {3, 4, 5, 6};
    std::memcpy(inst.record(scenery).m_tile_range, range, sizeof range);
    inst.state().m_selected_tiles[5][6] = 1;  // one tile of the range is enough
    const std::size_t optional = inst.add("Extras/b.txt", k_new, "NONE");
    inst.record(optional).m_optional_bits = 0x10;
    inst.record(optional).m_transfer = 1;
    // With the last argument 0 the record with optional bit 0x10 falls outside the filter. Its
    // transfer mark was set to 1 above, so the expected 0 shows that the comparison clears the
    // marks of filtered records too.
    INS_set_file_filter(inst.state(), 1, 1, 0);

    ASSERT_EQ(INS_diff_file_lists(inst.state(), 1), 1);
    EXPECT_EQ(inst.record(scenery).m_transfer, 1);
    EXPECT_EQ(inst.record(optional).m_transfer, 0);
}

// The demo areas come with every installation: regions taken off the map never remove them,
// and an installation that lacks them gets them, though their tiles were not chosen.
TEST_F(compare_diff, the_demo_areas_stay_whatever_tiles_are_chosen)
{
    // One cell, column 10 and row 13, which fits the +40-080 folders on a grid of ten-degree
    // cells: (-80 + 180) / 10 = 10 and (40 + 90) / 10 = 13.
    const int range[4] = {10, 13, 10, 13};
    const std::size_t installed = inst.add("Global Scenery/Talvor 11 Demo Areas/Earth nav data/+40-080/+40-080.dsf",
                                           k_new, k_new);
    const std::size_t absent = inst.add("Global Scenery/Talvor 11 Demo Areas/Earth nav data/+40-080/+41-080.dsf", k_new,
                                        "NONE");
    // The counterpart: the same tile range and checksums as the installed demo file, so only the
    // folder can explain why this one is marked for deletion.
    const std::size_t region = inst.add("Global Scenery/Talvor 11 North America/Earth nav data/+40-080/+40-080.dsf",
                                        k_new, k_new);
    for (std::size_t e : {installed, absent, region}) {
        inst.record(e).m_tile_flag = 1;
        std::memcpy(inst.record(e).m_tile_range, range, sizeof range);
    }
    ASSERT_EQ(INS_diff_file_lists(inst.state(), 1), 1);
    EXPECT_EQ(inst.record(installed).m_delete, 0);
    EXPECT_EQ(inst.record(installed).m_transfer, 0);
    EXPECT_EQ(inst.record(absent).m_transfer, 1);
    EXPECT_EQ(inst.record(region).m_delete, 1);
}

TEST_F(compare_diff, folder_wide_answers_and_cancel)
{
    // Three changed files in "A/", one in "B/".
    for (const char* p : {"A/1", "A/2", "B/3", "A/4"}) inst.add(p, k_new, k_mine);
    {
        // A/1 is answered 2, which also settles A/2; B/3 is asked and answered 1; A/4 still
        // follows the answer for A although another folder came between. Four changed files, two
        // questions.
        scripted_dialog dialog({2, 1});  // replace all of A; keep B/3
        ASSERT_EQ(INS_diff_file_lists(inst.state(), 1), 1);
        EXPECT_EQ(scripted_dialog::asked.size(), 2u);
        const int transfer[] = {1, 1, 0, 1};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(inst.record(i).m_transfer, transfer[i]) << i;
    }
    {
        // The same entries are compared again with the marks of the first block still set, so the
        // zeros for A also show that old transfer marks are dropped.
        scripted_dialog dialog({3, 0});  // keep all of A; overwrite B/3
        ASSERT_EQ(INS_diff_file_lists(inst.state(), 1), 1);
        EXPECT_EQ(scripted_dialog::asked.size(), 2u);
        const int transfer[] = {0, 0, 1, 0};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(inst.record(i).m_transfer, transfer[i]) << i;
    }
    {
        // The folder lists live for one comparison: A is asked about again.
        scripted_dialog dialog({0, 4});
        // The answer 0 covers A/1 alone, so A/2 is asked as well; its answer 4 cancels, the
        // comparison returns 0 and B/3 is not reached.
        EXPECT_EQ(INS_diff_file_lists(inst.state(), 1), 0);
        EXPECT_EQ(scripted_dialog::asked.size(), 2u);
        EXPECT_EQ(inst.record(0).m_transfer, 1);  // decided before the cancel
    }
}

TEST_F(compare_diff, changed_file_line_on_standard_output)
{
    inst.add("A/1", k_new, k_mine);
    scripted_dialog dialog({1});
    // The capture has to start before the comparison, since the line is written while the files
    // are compared.
    talvor_test::log_capture log;
    INS_diff_file_lists(inst.state(), 1);
    const std::string text = log.text();
    EXPECT_NE(text.find("File: " + inst.folder() + "A/1  sig_want=" + k_new + "  sig_have=" + k_mine + "\n"),
              std::string::npos)
        << text;
}

TEST_F(compare_diff, totals_and_progress_positions)
{
    struct {
        const char* path;
        std::string present;
        double download, disk;
    } files[] = {
        {"a", "NONE", 10, 100},
        {"b", k_new, 5, 50},
        {"c", "NONE", 3, 300},
        {"gone", k_mine, 0, 0},
    };
    for (const auto& f : files) {
        // The entry "gone" is wanted as GONE but present, so it counts as one deletion and adds
        // nothing to the sizes.
        const std::size_t e = inst.add(f.path, std::string(f.path) == "gone" ? "GONE" : k_new, f.present);
        inst.record(e).m_download_size = f.download;
        inst.record(e).m_disk_size = f.disk;
    }
    INS_compute_update_totals(inst.state());
    // Only a and c are transferred: 10 + 3 = 13 to download and 100 + 300 = 400 on disk. The file
    // b is up to date and adds neither of its sizes.
    EXPECT_DOUBLE_EQ(inst.state().m_totals.m_download_kib, 13);
    EXPECT_DOUBLE_EQ(inst.state().m_totals.m_disk_kib, 400);
    EXPECT_EQ(inst.state().m_totals.m_transfer_count, 2);
    EXPECT_EQ(inst.state().m_totals.m_delete_count, 1);
    // A position is the disk size of the transfers before the record divided by the total: 0/400
    // for a, 100/400 for b and for c, because b adds nothing, and 400/400 for the last.
    const float positions[] = {0.0f, 0.25f, 0.25f, 1.0f};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(inst.record(i).m_progress_position, positions[i]) << i;

    // Nothing to transfer: every position is one half, both totals 0.
    inst.state().m_directory.clear();
    inst.add("b", k_new, k_new);
    inst.add("c", k_new, k_new);
    INS_compute_update_totals(inst.state());
    EXPECT_EQ(inst.state().m_totals.m_disk_kib, 0);
    EXPECT_EQ(inst.state().m_totals.m_download_kib, 0);
    // With a total of 0 the quotient would be 0/0, so the fixed one half is what keeps the
    // positions defined.
    EXPECT_EQ(inst.record(0).m_progress_position, 0.5f);
    EXPECT_EQ(inst.record(1).m_progress_position, 0.5f);
}

// Command 0 overwrites, 1 keeps and 4 cancels. The folder box turns 0 into 2 and 1 into 3, the
// answers that hold for the rest of the folder, and leaves a cancel as it is.
TEST(compare_answers, dialog_buttons_and_the_folder_box)
{
    struct {
        int command;
        bool all;
        int answer;
    } rows[] = {
        {0, false, 0}, {1, false, 1}, {4, false, 4}, {0, true, 2}, {1, true, 3}, {4, true, 4},
    };
    for (const auto& r : rows) EXPECT_EQ(INS_file_modified_answer(r.command, r.all), r.answer) << r.command << r.all;
}

}  // namespace
