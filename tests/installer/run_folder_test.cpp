// The run's way into its installation folder, without a window: a table of rows, each a state the
// run is brought to, an event (the run's own step, or another process acting on the folder) and
// the state the run is in then, with what is on disk.
#include "core/installer/INS_run_folder.h"
#include "core/files/FILE_ops.h"
#include "tests/installer/data_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

using namespace talvor_test;
namespace fs = std::filesystem;
using run_state = INS_run_folder::state;

namespace {

// Everything under the folder: a folder as "name/", a link as "name -> target", a file as its text.
std::map<std::string, std::string> disk_under(const std::string& root)
{
    std::map<std::string, std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).string();
        if (it->is_symlink()) found[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) found[name + "/"] = "";
        else found[name] = read_file(it->path().string());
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
    // Six files of the run's, written through the path.
    void write_six()
    {
        for (int i = 0; i < 6; ++i) write_file(folder() + "f" + std::to_string(i), "run");
    }

    temp_dir m_data;
    temp_dir m_root;
    env_guard m_xdg{"XDG_DATA_HOME", m_data.path().string()};
    INS_run_folder run;
};

}  // namespace

TEST_F(run_folder, each_event_moves_the_run_and_the_disk_as_its_row_says)
{
    using disk = std::map<std::string, std::string>;
    // What the sandbox holds before any row: A/, B/inst/letter.txt and L -> A.
    const disk base = {{"A/", ""}, {"B/", ""}, {"B/inst/", ""}, {"B/inst/letter.txt", "the user's"}, {"L", "-> A"}};
    const auto with = [&](disk extra) {
        disk d = base;
        for (auto& [k, v] : extra) d[k] = v;
        return d;
    };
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
    const struct row {
        const char* what;
        std::function<void()> to_state;  // brings the run to its state
        run_state before;
        std::function<void()> event;
        run_state after;
        disk on_disk;
    } rows[] = {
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
        {"the folder the run made goes with its files, and a link in it goes without its target",
         [&] {
             hold();
             write_six();
             fs::create_symlink(root() + "B/inst/letter.txt", folder() + "link");
         },
         run_state::held, [&] { EXPECT_EQ(run.remove_made(), 0); }, run_state::locked, base},
        {"the folders the run made above its folder go with it",
         [&] {
             ASSERT_EQ(run.lock(root() + "L/x/y/inst/"), FILE_lock_result::taken);
             ASSERT_EQ(run.make_and_hold(), INS_run_folder::entry::held);
             write_file(root() + "L/x/y/inst/f", "run");
         },
         run_state::held, [&] { EXPECT_EQ(run.remove_made(), 0); }, run_state::locked, base},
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
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        r.to_state();
        ASSERT_EQ(run.current(), r.before);
        r.event();
        EXPECT_EQ(run.current(), r.after);
        EXPECT_EQ(disk_under(root()), r.on_disk);
        // The next row starts from the sandbox alone.
        run.release();
        other.release();
        for (const auto& e : fs::directory_iterator(root())) fs::remove_all(e.path());
        SetUp();
    }
}
