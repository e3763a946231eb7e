// The run's way into its installation folder, without a window: a table of rows, each a state the
// run is brought to, an event (the run's own step, or another process acting on the folder) and
// the state the run is in then, with what is on disk.
// Sections: the lock, the making and the holding; the mark, the list and the end; another process
// that swaps the path at any file operation of a run; a step after the look whose path leads
// elsewhere.
#include "core/installer/INS_run_folder.h"
#include "core/files/FILE_lock.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/files/FILE_root.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/installer/UTL_known_installs_wait.h"
#include "tests/installer/data_test_util.h"
#include "tests/installer/path_adversary.h"
#include "tests/support/lock_holder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

using namespace talvor_test;
namespace fs = std::filesystem;
using run_state = INS_run_folder::state;

namespace {

using disk = std::map<std::string, std::string>;
const std::string k_mark = INS_install_marker_file;

// Everything under the folder: a folder as "name/", a link as "name -> target", a file as its text,
// the mark of an installation in progress as "mark" and the files it keeps to fetch again.
disk disk_under(const std::string& root)
{
    disk found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).string();
        if (it->is_symlink()) found[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) found[name + "/"] = "";
        else if (it->path().filename() == k_mark) {
            INS_install_marker marker;
            std::string text = "mark";
            if (INS_read_install_marker(it->path().parent_path().string() + "/", marker))
                for (const std::string& f : marker.fetch_again) text += " fetch " + f;
            found[name] = text;
        } else found[name] = read_file(it->path().string());
    }
    return found;
}

// A folder's other hands: another process that makes an installation in the folder at the moment
// the run makes it (as a slow network file system lets it).
struct made_meanwhile {
    static inline std::string folder;
    static int fault(FILE_operation op, const char* path)
    {
        if (op != FILE_OP_MAKE_DIR || folder.empty() || path != folder.substr(0, folder.size() - 1)) return 0;
        for (const char* part : {"Airfoils", "Instructions", "Output", "Resources"})
            fs::create_directories(folder + part);
        return 0;
    }
    explicit made_meanwhile(const std::string& f)
    {
        folder = f;
        FILE_set_fault_hook(&fault);
    }
    ~made_meanwhile()
    {
        FILE_set_fault_hook(nullptr);
        folder.clear();
    }
};

// A row: a state the run is brought to, an event, and the state it is in then, with the disk.
struct row {
    const char* what;
    std::function<void()> to_state;  // brings the run to its state
    run_state before;
    std::function<void()> event;
    run_state after;
    disk on_disk;
};

class run_folder : public ::testing::Test {
protected:
    // The run's folder, through a link ("L" -> "A") that the user set up: L/inst/.
    void SetUp() override
    {
        fs::create_directories(root() + "A");
        fs::create_directories(root() + "B/inst");
        write_file(root() + "B/inst/letter.txt", "the user's");
        fs::create_directory_symlink("A", root() + "L");
    }
    std::string root() const { return m_root.str(); }
    std::string folder() const { return root() + "L/inst/"; }
    void lock() { ASSERT_EQ(run.lock(folder()), FILE_lock_result::taken); }
    void hold()
    {
        lock();
        ASSERT_EQ(run.make_and_hold(), INS_run_folder::entry::held);
    }
    // A file of the run's, written as the run writes: through the folder it holds.
    static bool write_run_file(const FILE_root& at, const std::string& relative, const std::string& text = "run")
    {
        const FILE_fd fd(at.open_file(relative, O_WRONLY | O_CREAT | O_EXCL, 0644, true));
        return fd.get() >= 0 && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void write_six()
    {
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(write_run_file(run.root(), "f" + std::to_string(i)));
    }

    // What the sandbox holds before any row: A/, B/inst/letter.txt and L -> A.
    const disk base = {{"A/", ""}, {"B/", ""}, {"B/inst/", ""}, {"B/inst/letter.txt", "the user's"}, {"L", "-> A"}};
    // The sandbox with more in it.
    disk with(const disk& extra, const disk& more = {}) const
    {
        disk d = base;
        for (const disk* add : {&extra, &more})
            for (const auto& [k, v] : *add) d[k] = v;
        return d;
    }
    // The disk with the list of installations as "(list)": its lines, relative to the sandbox.
    disk with_list(disk d) const
    {
        const std::string list = FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA) + INS_known_installs_file;
        std::string text = fs::exists(list) ? read_file(list) : "";
        for (std::size_t at; (at = text.find(root())) != std::string::npos;) text.erase(at, root().size());
        if (!text.empty()) d["(list)"] = text;
        return d;
    }
    template <std::size_t n>
    void run_rows(const row (&rows)[n])
    {
        for (const row& r : rows) {
            SCOPED_TRACE(r.what);
            r.to_state();
            ASSERT_EQ(run.current(), r.before);
            r.event();
            EXPECT_EQ(run.current(), r.after);
            EXPECT_EQ(with_list(disk_under(root())), r.on_disk);
            // The next row starts from the sandbox alone.
            run.release();
            if (m_reset) m_reset();
            for (const auto& e : fs::directory_iterator(root())) fs::remove_all(e.path());
            fs::remove_all(m_data.path());
            fs::create_directories(m_data.path());
            SetUp();
        }
    }

    temp_dir m_data;
    temp_dir m_root;
    env_guard m_xdg{"XDG_DATA_HOME", m_data.path().string()};
    INS_run_folder run;
    std::function<void()> m_reset;
};

}  // namespace

TEST_F(run_folder, each_event_moves_the_run_and_the_disk_as_its_row_says)
{
    const disk six = {{"A/inst/", ""},      {"A/inst/f0", "run"}, {"A/inst/f1", "run"}, {"A/inst/f2", "run"},
                      {"A/inst/f3", "run"}, {"A/inst/f4", "run"}, {"A/inst/f5", "run"}};
    // The six files stay where the run wrote them; the link names B now.
    disk six_through_b = with(six);
    six_through_b["L"] = "-> B";
    const auto repoint_to_b = [&] {
        fs::remove(root() + "L");
        fs::create_directory_symlink("B", root() + "L");
    };
    INS_run_folder other;
    // The next row starts from the sandbox alone.
    m_reset = [&] { other.release(); };
    const row rows[] = {
        {"a lock on a new folder looks and holds its lock", [] {}, run_state::free, [&] { lock(); }, run_state::locked,
         base},
        {"a second run on the same path is refused", [&] { lock(); }, run_state::locked,
         [&] { EXPECT_EQ(other.lock(folder()), FILE_lock_result::busy); }, run_state::locked, base},
        {"a second run on the same new path, once the folders above it exist, is refused",
         [&] { ASSERT_EQ(run.lock(root() + "H/a/b/inst/"), FILE_lock_result::taken); }, run_state::locked,
         [&] {
             fs::create_directories(root() + "H/a/b");
             EXPECT_EQ(other.lock(root() + "H/a/b/inst/"), FILE_lock_result::busy);
         },
         run_state::locked, with({{"H/", ""}, {"H/a/", ""}, {"H/a/b/", ""}})},
        {"making the new folder holds it, made by the run", [&] { lock(); }, run_state::locked,
         [&] {
             EXPECT_EQ(run.make_and_hold(), INS_run_folder::entry::held);
             EXPECT_TRUE(run.made());
         },
         run_state::held, with({{"A/inst/", ""}})},
        {"another installation made there while the run makes the folder is refused, and left alone", [&] { lock(); },
         run_state::locked,
         [&] {
             const made_meanwhile meanwhile(folder());
             std::string refusal;
             EXPECT_EQ(run.make_and_hold(&refusal), INS_run_folder::entry::changed);
             EXPECT_NE(refusal.find("now holds an installation of Talvor 11"), std::string::npos) << refusal;
             EXPECT_FALSE(run.made());
         },
         run_state::locked,
         with({{"A/inst/", ""},
               {"A/inst/Airfoils/", ""},
               {"A/inst/Instructions/", ""},
               {"A/inst/Output/", ""},
               {"A/inst/Resources/", ""}})},
        {"files of someone else's put there after the look are refused", [&] { lock(); }, run_state::locked,
         [&] {
             write_file(root() + "A/inst/mine.txt", "x");
             EXPECT_EQ(run.make_and_hold(), INS_run_folder::entry::changed);
         },
         run_state::locked, with({{"A/inst/", ""}, {"A/inst/mine.txt", "x"}})},
        {"the path still leads to the folder held", [&] { hold(); }, run_state::held,
         [&] { EXPECT_TRUE(run.still_here()); }, run_state::held, with({{"A/inst/", ""}})},
        {"a link on the way pointed at another folder: the run has lost its folder",
         [&] {
             hold();
             write_six();
         },
         run_state::held,
         [&] {
             repoint_to_b();
             EXPECT_FALSE(run.still_here());
         },
         run_state::lost, six_through_b},
        {"a folder lost so deletes nothing, neither the one the link names now nor its own",
         [&] {
             hold();
             write_six();
             repoint_to_b();
         },
         run_state::held, [&] { EXPECT_EQ(run.remove_made(), FILE_ERR_MOVED_AWAY); }, run_state::lost, six_through_b},
        {"the folder renamed away and made again with a letter: nothing is deleted",
         [&] {
             hold();
             write_six();
             fs::rename(root() + "A/inst", root() + "A/moved");
             fs::create_directory(root() + "A/inst");
             write_file(root() + "A/inst/letter.txt", "the user's");
         },
         run_state::held,
         [&] {
             EXPECT_FALSE(run.still_here());
             EXPECT_EQ(run.remove_made(), FILE_ERR_MOVED_AWAY);
         },
         run_state::lost,
         [&] {
             disk d = base;
             for (const auto& [k, v] : six) d["A/moved" + k.substr(6)] = v;
             d["A/inst/"] = "";
             d["A/inst/letter.txt"] = "the user's";
             return d;
         }()},
        {"the folder the run made goes with the files and folders it wrote",
         [&] {
             hold();
             write_six();
             ASSERT_TRUE(write_run_file(run.root(), "sub/deeper/f"));
             ASSERT_EQ(run.root().make_folder("empty/made"), 0);
         },
         run_state::held, [&] { EXPECT_EQ(run.remove_made(), 0); }, run_state::locked, base},
        {"the folders the run made above its folder go with it",
         [&] {
             ASSERT_EQ(run.lock(root() + "L/x/y/inst/"), FILE_lock_result::taken);
             ASSERT_EQ(run.make_and_hold(), INS_run_folder::entry::held);
             ASSERT_TRUE(write_run_file(run.root(), "f"));
         },
         run_state::held, [&] { EXPECT_EQ(run.remove_made(), 0); }, run_state::locked, base},
        {"a file another process saved into the folder the run made stays, and the folder with it",
         [&] {
             hold();
             write_six();
             ASSERT_TRUE(write_run_file(run.root(), "sub/f"));
             write_file(folder() + "letter.txt", "the user's");
         },
         run_state::held,
         [&] {
             FILE_tree_deletion deletion;
             EXPECT_EQ(run.remove_made(&deletion), FILE_ERR_NOT_WRITTEN_KEPT);
             EXPECT_EQ(deletion.not_written, std::vector<std::string>{folder() + "letter.txt"});
         },
         run_state::locked, with({{"A/inst/", ""}, {"A/inst/letter.txt", "the user's"}})},
        {"a file another process put in place of one the run wrote stays",
         [&] {
             hold();
             write_six();
             fs::remove(root() + "A/inst/f3");
             write_file(root() + "A/inst/f3", "the user's");
         },
         run_state::held, [&] { EXPECT_EQ(run.remove_made(), FILE_ERR_NOT_WRITTEN_KEPT); }, run_state::locked,
         with({{"A/inst/", ""}, {"A/inst/f3", "the user's"}})},
        {"a file another process put where the release has a folder stays",
         [&] {
             hold();
             write_six();
             write_file(folder() + "sub", "the user's");
             errno = 0;
             EXPECT_FALSE(write_run_file(run.root(), "sub/f"));
             EXPECT_EQ(errno, ENOTDIR);
         },
         run_state::held, [&] { EXPECT_EQ(run.remove_made(), FILE_ERR_NOT_WRITTEN_KEPT); }, run_state::locked,
         with({{"A/inst/", ""}, {"A/inst/sub", "the user's"}})},
        {"a folder another process made loses the run's files in it and stays, a link of theirs with it",
         [&] {
             hold();
             fs::create_directory(folder() + "theirs");
             ASSERT_TRUE(write_run_file(run.root(), "theirs/f"));
             ASSERT_TRUE(write_run_file(run.root(), "ours/f"));
             fs::create_symlink(root() + "B/inst/letter.txt", folder() + "ours/link");
         },
         run_state::held, [&] { EXPECT_EQ(run.remove_made(), FILE_ERR_NOT_WRITTEN_KEPT); }, run_state::locked,
         with({{"A/inst/", ""},
               {"A/inst/theirs/", ""},
               {"A/inst/ours/", ""},
               {"A/inst/ours/link", "-> " + root() + "B/inst/letter.txt"}})},
        {"a folder the run found is not the run's to delete",
         [&] {
             fs::create_directory(root() + "A/inst");
             hold();
             write_six();
         },
         run_state::held,
         [&] {
             EXPECT_FALSE(run.made());
             EXPECT_EQ(run.remove_made(), 0);
         },
         run_state::held, with(six)},
        {"letting go holds nothing and deletes nothing", [&] { hold(); }, run_state::held, [&] { run.release(); },
         run_state::free, with({{"A/inst/", ""}})},
    };
    run_rows(rows);
}

namespace {

// A run's engine over the run's folder: the files of the release it installs there, each found as
// the release has it (3 bytes) or, with transfer, to be written.
struct run_engine {
    INS_engine_state state;
    explicit run_engine(const std::string& folder) { state.m_install_folder = folder; }
    void file(const std::string& path, bool transfer = false)
    {
        UTL_installer_file f;
        f.m_path = path;
        f.m_wanted_checksum = "11111111111111111111111111111111";
        f.m_present_checksum = transfer ? "NONE" : f.m_wanted_checksum;
        f.m_found_bytes = transfer ? 0 : 3;
        f.m_transfer = transfer ? 1 : 0;
        state.m_directory.m_entries.push_back({f});
        INS_set_file_filter(state, 1, 1, 1);
    }
};

}  // namespace

// Once the run holds its folder: the mark of an installation in progress, the list of
// installations and the run's end, each a row of (state, event) -> (state, what is on disk: the
// mark and the files it keeps to fetch again, the list).
TEST_F(run_folder, the_mark_the_list_and_the_end_move_the_run_and_the_disk_as_their_rows_say)
{
    const disk installation = {{"A/inst/", ""},        {"A/inst/Airfoils/", ""},  {"A/inst/Instructions/", ""},
                               {"A/inst/Output/", ""}, {"A/inst/Resources/", ""}, {"A/inst/f0", "run"}};
    const auto with_installation = [&](const disk& extra) { return with(installation, extra); };
    const auto make_installation = [&] {
        for (const char* part : {"Airfoils", "Instructions", "Output", "Resources"})
            fs::create_directories(root() + "A/inst/" + part);
        write_file(root() + "A/inst/f0", "run");
    };
    const std::string k_listed = "L/inst/\n";
    std::optional<run_engine> engine;
    std::optional<lock_holder> list_held;
    m_reset = [&] {
        engine.reset();
        list_held.reset();
    };
    // The run's engine: f0 found as the release has it, or (changing) one file more to write.
    const auto engine_over = [&](bool changing) {
        engine.emplace(folder());
        engine->file("f0");
        if (changing) engine->file("f1", true);
    };
    const auto mark = [&](int usage) { ASSERT_EQ(run.mark(engine->state, usage), 0u); };
    const auto list = [&] { ASSERT_NE(run.list(engine->state), INS_listing::state::waiting); };
    // An update of a complete installation that writes without the list (the update driver's,
    // told not to list), and one that changes files and marked the folder.
    const auto unlisted_update = [&] {
        make_installation();
        engine_over(false);
        hold();
        run.write_unlisted();
    };
    const auto marked_update = [&] {
        make_installation();
        engine_over(true);
        hold();
        mark(-1);
    };
    const auto listed_update = [&] {
        marked_update();
        list();
    };
    const row rows[] = {
        {"a new folder is marked before the run's first file",
         [&] {
             engine_over(true);
             hold();
         },
         run_state::held, [&] { mark(1); }, run_state::marked, with({{"A/inst/", ""}, {"A/inst/" + k_mark, "mark"}})},
        {"a complete installation that the run changes nothing of is not marked",
         [&] {
             make_installation();
             engine_over(false);
             hold();
         },
         run_state::held, [&] { mark(-1); }, run_state::held, with(installation)},
        {"an update that changes files of a complete installation marks it",
         [&] {
             make_installation();
             engine_over(true);
             hold();
         },
         run_state::held, [&] { mark(-1); }, run_state::marked, with_installation({{"A/inst/" + k_mark, "mark"}})},
        {"a marked folder goes on the list, and the run writes",
         [&] {
             engine_over(true);
             hold();
             mark(1);
         },
         run_state::marked, list, run_state::writing,
         with({{"A/inst/", ""}, {"A/inst/" + k_mark, "mark"}, {"(list)", k_listed}})},
        {"a whole installation that is not on the list goes on it, though the run changes nothing",
         [&] {
             make_installation();
             engine_over(false);
             hold();
         },
         run_state::held, list, run_state::writing, with_installation({{"(list)", k_listed}})},
        {"while another installer holds the list the run waits for it, writing nothing",
         [&] {
             engine_over(true);
             hold();
             mark(1);
             list_held.emplace(UTL_known_installs_lock_path());
             ASSERT_TRUE(list_held->holds());
         },
         run_state::marked, [&] { EXPECT_EQ(run.list(engine->state), INS_listing::state::waiting); },
         run_state::listing, with({{"A/inst/", ""}, {"A/inst/" + k_mark, "mark"}})},
        {"an installation on the list already goes on while another installer holds the list",
         [&] {
             make_installation();
             engine_over(true);
             write_file(FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA) + INS_known_installs_file, folder() + "\n");
             hold();
             list_held.emplace(UTL_known_installs_lock_path());
             ASSERT_TRUE(list_held->holds());
         },
         run_state::held, [&] { EXPECT_EQ(run.list(engine->state), INS_listing::state::listed); }, run_state::writing,
         with_installation({{"(list)", k_listed}})},
        {"a file that another process cut short before the end is kept with the mark, to be fetched", listed_update,
         run_state::writing,
         [&] {
             write_file(folder() + "f1", "run");
             engine->state.m_directory.current(1).m_transfer = 0;
             engine->state.m_directory.current(1).m_present_checksum = "11111111111111111111111111111111";
             engine->state.m_directory.current(1).m_found_bytes = 3;
             write_file(folder() + "f0", "r");
             EXPECT_EQ(run.end_check(engine->state).files, std::vector<std::string>{"f0"});
         },
         run_state::unfinished,
         with_installation(
             {{"A/inst/f0", "r"}, {"A/inst/f1", "run"}, {"A/inst/" + k_mark, "mark fetch f0"}, {"(list)", k_listed}})},
        {"a file not as installed is kept with a mark that another user's run removed meanwhile", listed_update,
         run_state::writing,
         [&] {
             fs::remove(root() + "A/inst/" + k_mark);
             EXPECT_EQ(run.end_check(engine->state).files, (std::vector<std::string>{"f1"}));
         },
         run_state::unfinished, with_installation({{"A/inst/" + k_mark, "mark fetch f1"}, {"(list)", k_listed}})},
        {"a run that did not mark the folder (the update driver's) marks it at a failed end check", unlisted_update,
         run_state::writing,
         [&] {
             write_file(folder() + "f0", "grown");
             EXPECT_EQ(run.end_check(engine->state).count, 1);
         },
         run_state::unfinished, with_installation({{"A/inst/f0", "grown"}, {"A/inst/" + k_mark, "mark fetch f0"}})},
        {"every file as installed: the mark goes", unlisted_update, run_state::writing,
         [&] {
             EXPECT_EQ(run.end_check(engine->state).count, 0);
             EXPECT_EQ(run.complete(), 0u);
         },
         run_state::complete, with(installation)},
        {"a folder that an earlier run left marked loses its mark once every file is as installed",
         [&] {
             make_installation();
             INS_install_marker marker;
             marker.fetch_again = {"f0"};
             ASSERT_TRUE(INS_mark_install_in_progress(root() + "A/inst/", marker));
             engine_over(false);
             hold();
             run.write_unlisted();
         },
         run_state::writing, [&] { EXPECT_EQ(run.complete(), 0u); }, run_state::complete, with(installation)},
        {"a stopped update that changed nothing of a complete installation loses its mark", marked_update,
         run_state::marked, [&] { run.abandon(engine->state); }, run_state::marked, with(installation)},
        {"a stopped update that wrote a file keeps its mark", marked_update, run_state::marked,
         [&] {
             engine->state.m_directory.current(1).m_present_checksum = "11111111111111111111111111111111";
             run.abandon(engine->state);
         },
         run_state::marked, with_installation({{"A/inst/" + k_mark, "mark"}})},
        {"a folder the run made and listed goes, mark and all, and off the list",
         [&] {
             engine_over(true);
             hold();
             mark(1);
             list();
         },
         run_state::writing,
         [&] {
             EXPECT_EQ(run.remove_made(), 0u);
             EXPECT_TRUE(run.unlist_removed(engine->state));
         },
         run_state::locked, base},
        {"a run whose path leads elsewhere marks nothing at its end, neither there nor in its folder",
         [&] {
             engine_over(true);
             hold();
             mark(1);
             fs::remove(root() + "L");
             fs::create_directory_symlink("B", root() + "L");
             ASSERT_FALSE(run.still_here());
         },
         run_state::lost, [&] { EXPECT_EQ(run.end_check(engine->state).count, 2); }, run_state::lost,
         [&] {
             disk d = with({{"A/inst/", ""}, {"A/inst/" + k_mark, "mark"}});
             d["L"] = "-> B";
             return d;
         }()},
    };
    run_rows(rows);
}

// Whatever another process does to the path at any file operation of a run (a new installation,
// one its user stops once it has written its files, an update that waits for the list and deletes
// an obsolete file), the run writes and deletes only in the folder it looked at or made, and says
// true: complete with every file in its folder, or stopped.
TEST_F(run_folder, a_path_swapped_at_any_file_operation_leads_no_write_or_deletion_into_the_users_folder)
{
    write_file(root() + "B/inst/old.txt", "the user's old");
    const std::string sandbox = root();
    const auto put_users_folder = [](const std::string& at) {
        write_file(at + "letter.txt", "the user's");
        write_file(at + "old.txt", "the user's old");
    };
    enum flow { new_installation, stopped, update_flow };
    for (const flow how : {new_installation, stopped, update_flow}) {
        const bool update = how == update_flow;
        for (const bool swap : {true, false}) {
            int total = 0;
            for (int n = 0; n == 0 || n <= total + 1; ++n) {
                SCOPED_TRACE(std::string(update           ? "update"
                                         : how == stopped ? "stopped"
                                                          : "new installation") +
                             (swap ? ", folder swapped" : ", link re-pointed") + " at operation " + std::to_string(n));
                fs::remove_all(sandbox + "A");
                fs::create_directories(sandbox + "A");
                fs::remove(FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA) + INS_known_installs_file);
                fs::remove(sandbox + "L");
                fs::create_directory_symlink("A", sandbox + "L");
                if (update) {
                    for (const char* part : {"Airfoils", "Instructions", "Output", "Resources"})
                        fs::create_directories(sandbox + "A/inst/" + part);
                    write_file(sandbox + "A/inst/f0", "run");
                    write_file(sandbox + "A/inst/old.txt", "run's old");
                }
                run_engine engine(folder());
                engine.file("f0", !update);
                engine.file("sub/f1", true);
                if (update) {
                    // A file the release no longer has.
                    engine.file("old.txt");
                    engine.state.m_directory.current(2).m_wanted_checksum = "GONE";
                    engine.state.m_directory.current(2).m_delete = 1;
                }
                bool completed = false;
                UTL_err_code removed = 0;
                // The look decides what the run does: the other process acts from then on.
                ASSERT_EQ(run.lock(folder()), FILE_lock_result::taken);
                ASSERT_EQ(run.looked(), update ? INS_folder_content::installation : INS_folder_content::absent);
                {
                    const path_adversary other(sandbox, swap, n, put_users_folder);
                    completed = [&] {
                        if (run.make_and_hold() != INS_run_folder::entry::held) return false;
                        engine.state.m_held_folder = run.root();
                        if (run.mark(engine.state, update ? -1 : 1) != 0) return false;
                        // An update waits for another installer that holds the list (here, a lock of
                        // its own, so that the operations come in the same order every time).
                        FILE_lock list_held;
                        if (update && list_held.take(UTL_known_installs_lock_path(), false) != FILE_lock_result::taken)
                            return false;
                        if (run.list(engine.state) != INS_listing::state::waiting && update) return false;
                        list_held.release();
                        if (run.list(engine.state) == INS_listing::state::waiting) return false;
                        if (run.delete_obsolete(engine.state) != 0) return false;
                        for (std::size_t e = 0; e < engine.state.m_directory.entry_count(); ++e) {
                            UTL_installer_file& f = engine.state.m_directory.current(e);
                            if (!f.m_transfer) continue;
                            const FILE_fd fd(engine.state.m_held_folder.open_file(
                                f.m_path, O_WRONLY | O_CREAT | O_TRUNC, 0644, true));
                            if (fd.get() < 0 || ::write(fd.get(), "run", 3) != 3) return false;
                            f.m_written_bytes = 3;
                            f.m_present_checksum = f.m_wanted_checksum;
                        }
                        if (how == stopped) return false;
                        if (!run.still_here() || run.end_check(engine.state).count > 0) return false;
                        return run.complete() == 0;
                    }();
                    if (!completed && !update) {
                        run.abandon(engine.state);
                        removed = run.remove_made();
                    }
                    if (n == 0) total = path_adversary::seen;
                }
                // The user's folders, whatever the run did.
                const disk users = {
                    {"inst/", ""}, {"inst/letter.txt", "the user's"}, {"inst/old.txt", "the user's old"}};
                disk b;
                for (const auto& [k, v] : disk_under(sandbox + "B")) b[k] = v;
                EXPECT_EQ(b, users) << "the user's folder B/inst";
                if (path_adversary::acted && swap) {
                    disk a;
                    for (const auto& [k, v] : disk_under(sandbox + "A"))
                        if (k.starts_with("inst")) a[k] = v;
                    EXPECT_EQ(a, users) << "the user's folder put at A/inst";
                }
                // Said complete, the run's files are in the folder it held, wherever that is now.
                if (completed) {
                    const std::string held = path_adversary::acted && swap ? "A/away/" : "A/inst/";
                    EXPECT_EQ(read_file(sandbox + held + "sub/f1"), "run");
                    EXPECT_FALSE(fs::exists(sandbox + held + k_mark));
                    EXPECT_TRUE(!update || !fs::exists(sandbox + held + "old.txt"));
                } else if (how == stopped && !path_adversary::acted) {
                    EXPECT_EQ(removed, 0u);
                    EXPECT_FALSE(fs::exists(sandbox + "A/inst")) << "the folder the run made goes";
                } else {
                    EXPECT_TRUE(path_adversary::acted) << "the run stopped with nobody acting";
                }
                // A folder the run made and lost stays where it is now, nothing in it deleted.
                if (removed == FILE_ERR_MOVED_AWAY && swap) {
                    EXPECT_TRUE(fs::exists(sandbox + "A/away"));
                }
                run.release();
                if (HasFailure()) return;
            }
            EXPECT_GT(total, 3);
        }
    }
}

// Another process that saves a file into the new folder at any file operation of a run that is
// then stopped (a letter of the user's, or a file where the release has a folder, which then fails
// the run's own write there): what the run wrote goes, the mark with it, and what the other process
// saved stays, with the folder. A folder that nothing else wrote into goes whole.
TEST_F(run_folder, a_file_saved_into_the_new_folder_at_any_file_operation_stays_with_the_folder)
{
    const std::string sandbox = root(), inst = root() + "A/inst/";
    const struct {
        const char* what;
        const char* name;  // what the other process saves into the folder
    } cases[] = {{"a letter", "letter.txt"}, {"a file where the release has a folder", "sub"}};
    for (const auto& c : cases) {
        int total = 0;
        for (int n = 0; n == 0 || n <= total; ++n) {
            SCOPED_TRACE(std::string(c.what) + " saved at operation " + std::to_string(n));
            fs::remove_all(sandbox + "A");
            fs::create_directories(sandbox + "A");
            run_engine engine(folder());
            engine.file("f0", true);
            engine.file("sub/f1", true);
            // Saved only into the folder the run made, and only where nothing is yet.
            bool saved = false;
            const auto save = [&] {
                std::error_code ec;
                if (!fs::is_directory(inst) || fs::exists(fs::symlink_status(inst + c.name, ec))) return;
                write_file(inst + c.name, "the user's");
                saved = true;
            };
            ASSERT_EQ(run.lock(folder()), FILE_lock_result::taken);
            UTL_err_code removed = 0;
            FILE_tree_deletion deletion{.last_file = k_mark};
            {
                const path_adversary other(sandbox, n, save);
                if (run.make_and_hold() == INS_run_folder::entry::held) {
                    engine.state.m_held_folder = run.root();
                    if (run.mark(engine.state, 1) == 0 && INS_create_install_folders(engine.state) == 0) {
                        run.write_unlisted();
                        for (std::size_t e = 0; e < engine.state.m_directory.entry_count(); ++e) {
                            const FILE_fd fd(engine.state.m_held_folder.open_file(
                                engine.state.m_directory.current(e).m_path, O_WRONLY | O_CREAT | O_EXCL, 0644, true));
                            if (fd.get() < 0 || ::write(fd.get(), "run", 3) != 3) break;
                        }
                    }
                    // Stopped by its user.
                    run.abandon(engine.state);
                    removed = run.remove_made(&deletion);
                }
                if (n == 0) total = path_adversary::seen;
            }
            if (saved) {
                EXPECT_EQ(removed, FILE_ERR_NOT_WRITTEN_KEPT);
                EXPECT_EQ(disk_under(sandbox + "A"),
                          (disk{{"inst/", ""}, {std::string("inst/") + c.name, "the user's"}}));
            } else {
                EXPECT_EQ(removed, 0u);
                EXPECT_FALSE(fs::exists(inst)) << "the folder the run made goes";
            }
            run.release();
            if (HasFailure()) return;
        }
        EXPECT_GT(total, 8);
    }
}

// A path that leads elsewhere between the run's look and a later step (a link on the way pointed
// at the user's other folder, or the folder renamed away and made again with the user's files):
// the step writes and deletes nothing there, and the run has lost its folder.
TEST_F(run_folder, a_step_after_the_look_never_goes_where_the_path_leads_now)
{
    write_file(root() + "B/inst/old.txt", "the user's old");
    const auto installation = [&] {
        for (const char* part : {"Airfoils", "Instructions", "Output", "Resources"})
            fs::create_directories(root() + "A/inst/" + part);
        write_file(root() + "A/inst/old.txt", "run's old");
    };
    const auto repoint = [&] {
        fs::remove(root() + "L");
        fs::create_directory_symlink("B", root() + "L");
    };
    const auto made_again = [&] {
        fs::rename(root() + "A/inst", root() + "A/away");
        fs::create_directory(root() + "A/inst");
        write_file(root() + "A/inst/letter.txt", "the user's");
        write_file(root() + "A/inst/old.txt", "the user's old");
    };
    const disk users = {{"inst/", ""}, {"inst/letter.txt", "the user's"}, {"inst/old.txt", "the user's old"}};
    const struct {
        const char* what;
        bool held_before;                       // the run held its folder before the path moved
        std::function<void()> move;             // what the other process does
        std::string users_folder;               // where the user's folder is then
        std::function<bool(run_engine&)> step;  // the run's step; true when it went on
    } cases[] = {
        {"the update holds the folder after its scan", false, repoint, "B/",
         [&](run_engine&) { return run.make_and_hold() == INS_run_folder::entry::held; }},
        {"the update holds the folder after its scan, renamed away", false, made_again, "A/",
         [&](run_engine&) { return run.make_and_hold() == INS_run_folder::entry::held; }},
        {"the mark", true, repoint, "B/", [&](run_engine& e) { return run.mark(e.state, -1) == 0; }},
        {"the obsolete files after the list", true, repoint, "B/",
         [&](run_engine& e) {
             run.write_unlisted();
             return run.delete_obsolete(e.state) == 0;
         }},
        {"the obsolete files, renamed away", true, made_again, "A/",
         [&](run_engine& e) {
             run.write_unlisted();
             return run.delete_obsolete(e.state) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        installation();
        run_engine engine(folder());
        engine.file("old.txt");
        engine.file("sub/f1", true);
        engine.state.m_directory.current(0).m_delete = 1;
        lock();
        if (c.held_before) {
            ASSERT_EQ(run.make_and_hold(), INS_run_folder::entry::held);
        }
        c.move();
        const bool went_on = c.step(engine);
        EXPECT_FALSE(went_on);
        EXPECT_EQ(run.current(), run_state::lost);
        EXPECT_FALSE(run.root().is_open() && went_on);
        disk found;
        for (const auto& [k, v] : disk_under(root() + c.users_folder))
            if (k.starts_with("inst")) found[k] = v;
        EXPECT_EQ(found, users) << "the user's folder";
        run.release();
        fs::remove_all(root() + "A");
        fs::remove(root() + "L");
        fs::remove_all(root() + "B");
        SetUp();
        write_file(root() + "B/inst/old.txt", "the user's old");
    }
}
