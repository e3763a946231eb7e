// The menu for an existing installation and the simulator's start without a window: the choices
// and where each leads, the known installations it reads, the disc it looks for, the step that
// picks the installation to run, and the driver's single start and its retry.
#include "app/Installer-f/ins_tasks/INS_writer.h"
#include "tests/app/wizard_test_support.h"
#include "app/Installer-f/wizard/ins_step_driver.h"
#include "app/Installer-f/wizards/INS_first_wizard.h"
#include "app/Installer-f/wizards/full_install_wizard.h"
#include "app/Installer-f/wizards/main_menu_existing_install.h"
#include "app/Installer-f/wizards/run_sim_wizard.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/ui/wmgr_windows.h"
#include "tests/installer/data_test_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace talvor_test;

namespace {

// Keeps the machine's own state out of the tests: the mount table is an empty file, and the data
// folder and the installations are in temporary folders.
class menus : public testing::Test {
protected:
    void SetUp() override
    {
        write_file(mounts.file("mountinfo"), "");
        UTL_set_mounts_file(mounts.file("mountinfo"));
    }
    void TearDown() override
    {
        // The mounts path and the disc flag are globals that outlive the fixture, so both are
        // reset for the next test.
        UTL_set_mounts_file("");
        wmgr_disc_inserted = 0;
    }
    // Installations, listed in the known-installations file.
    std::vector<std::string> register_installs(const std::vector<std::string>& names)
    {
        // Makes the folders and then writes the list in one go, one folder to a line in the order
        // given; a later call replaces it. The returned strings are those in the file, so tests
        // compare them directly with m_known_installs.
        std::vector<std::string> folders;
        std::string list;
        for (const std::string& name : names) {
            folders.push_back(make_installation(installs.path() / name));
            list += folders.back() + "\n";
        }
        write_file(data.file(INS_known_installs_file), list);
        return folders;
    }

    test_state state;
    temp_dir data, installs, mounts;
    // The data folder has to be declared before xdg, whose initialiser reads its path. Destruction
    // runs in reverse, so the guard goes before the folder does.
    env_guard xdg{"XDG_DATA_HOME", data.path().string()};
    options_guard options;
    alert_recorder alerts;
};

}  // namespace

TEST_F(menus, the_existing_installation_menu_offers_its_four_wizards_in_order_and_each_leads_back_to_it)
{
    main_menu_existing_install_wizard w(state);
    main_menu_existing_install* menu = w.menu_step();
    ASSERT_EQ(w.steps().size(), 1u);
    EXPECT_EQ(menu->get_title(), "Welcome");
    EXPECT_EQ(menu->get_name(), "Main Menu - Existing Full Installation");

    wizard_page page;
    // A step that answers with itself stays on its page.
    EXPECT_EQ(menu->go(page), wizard_target(menu));
    EXPECT_EQ(page.title, "Talvor 11 Installer/Updater");
    EXPECT_EQ(page.subtitle, "You already have Talvor 11 installed on this computer. What would you like to do?");
    EXPECT_TRUE(page.back_step.is_none());
    EXPECT_TRUE(page.next_step.is_none()) << "the menu moves only through its choices";
    EXPECT_EQ(page.show_settings, 1);

    // The rows are in the page's order, since entry i is compared with choice i. The wizards come
    // from the menu wizard's own accessors, which ties each text to the wizard it must open.
    const struct {
        const char* text;
        wizard_collection* wizard;
        const char* first_step_name;
    } expected[] = {
        {"Run Talvor Now", w.run_wizard(), "Run Talvor"},
        {"Add or Remove Scenery", w.scenery_wizard(), "Get Installation Info from Internet"},
        {"Update Talvor", w.update_wizard(), "Main Menu - Web Update"},
        {"Install a Second Copy of Talvor", w.second_copy_wizard(), "Get Installation Info from Internet"},
    };
    // Fatal checks, because the loop below indexes both lists by the length of the table.
    ASSERT_EQ(page.choice_texts.size(), std::size(expected));
    ASSERT_EQ(page.choice_steps.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(page.choice_texts[i], expected[i].text);
        ASSERT_NE(expected[i].wizard, nullptr);
        EXPECT_EQ(page.choice_steps[i], wizard_target(expected[i].wizard->first_step()));
        EXPECT_EQ(expected[i].wizard->first_step()->get_name(), expected[i].first_step_name);
        // The owner is how Back leaves the chosen wizard: for its first step, previous_step below
        // has to answer with this menu.
        EXPECT_EQ(expected[i].wizard->owner_step(), menu);
        // Back on the chosen wizard's first page returns to the menu.
        EXPECT_EQ(expected[i].wizard->previous_step(expected[i].wizard->first_step()), wizard_target(menu));
    }
    // The update and the scenery wizard let the user pick the installation.
    const auto& update_steps = w.update_wizard()->steps();
    EXPECT_EQ(update_steps[1]->get_name(), "Choose Copy of Talvor to Update");
}

TEST_F(menus, a_start_without_argument_or_disc_opens_this_menu_when_an_installation_is_known)
{
    // With no path from the command line and no disc in the empty mount table, the known
    // installation is left to decide which wizard opens.
    state.installer.cmdline_install_path.clear();
    state.engine.m_known_installs = register_installs({"A"});
    const std::unique_ptr<wizard_collection> first = INS_make_first_wizard(state);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(dynamic_cast<main_menu_existing_install_wizard*>(first.get()), nullptr);
    EXPECT_EQ(first->first_step()->get_name(), "Main Menu - Existing Full Installation");
}

TEST_F(menus, entering_the_menu_reads_the_known_installations_again)
{
    // The wizard is built before the list is written, and the engine's copy is emptied afterwards,
    // so the names can only come from enter reading the file.
    main_menu_existing_install_wizard w(state);
    const std::vector<std::string> folders = register_installs({"A", "B"});
    state.engine.m_known_installs.clear();
    EXPECT_EQ(w.menu_step()->enter(), wizard_target(w.menu_step()));
    EXPECT_EQ(state.engine.m_known_installs, folders);

    // An installation removed meanwhile is gone when the menu is entered again (Back from a wizard).
    fs::remove_all(installs.path() / "A");
    (void)w.menu_step()->enter();
    // The file still lists A; only its folder is gone. So enter must also leave out entries whose
    // folder no longer exists.
    EXPECT_EQ(state.engine.m_known_installs, std::vector<std::string>{folders[1]});
}

TEST_F(menus, an_inserted_disc_clears_the_directory_record_and_discovery_runs_until_a_source_is_known)
{
    main_menu_existing_install_wizard w(state);
    // The disc flag is handled first, then a source is looked for if none is known. In the second
    // row the network record is cleared, and the empty mount table yields no disc, so the mode
    // ends at INS_MODE_NONE. In the third nothing clears the record, so the folder name stays
    // although the search finds nothing.
    const struct {
        const char* what;
        bool inserted;
        int mode_before;
        int mode_after;
        bool entries_kept;
    } rows[] = {
        {"a network directory stays without a new disc", false, INS_MODE_NETWORK, INS_MODE_NETWORK, true},
        {"an inserted disc clears the record; no disc is found", true, INS_MODE_NETWORK, INS_MODE_NONE, false},
        {"no source yet: discovery finds nothing", false, INS_MODE_NONE, INS_MODE_NONE, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The rows share one engine state and one wizard, so the record and the flag are set
        // afresh for each.
        state.engine.m_directory.clear();
        state.engine.m_directory.m_mode = r.mode_before;
        state.engine.m_directory.m_remote_folder = "talvor11_final";
        wmgr_disc_inserted = r.inserted ? 1 : 0;
        wizard_page page;
        (void)w.menu_step()->go(page);
        // The flag is used up by go; left at 1, it would clear the record again on the next call.
        EXPECT_EQ(wmgr_disc_inserted, 0);
        EXPECT_EQ(state.engine.m_directory.m_mode, r.mode_after);
        EXPECT_EQ(state.engine.m_directory.m_remote_folder.empty(), !r.entries_kept);
        EXPECT_EQ(page.choice_texts.size(), 4u);
    }
}

TEST_F(menus, the_run_step_takes_only_a_known_installation)
{
    const std::vector<std::string> folders = register_installs({"A", "B"});
    const struct {
        const char* what;
        std::vector<std::string> known;
        std::string folder_before;
        // An empty target stands for the step itself, which does not exist yet when the table is
        // written; the loop below translates it.
        wizard_target answer;  // what go answers (launch: start at once)
        std::string folder_after;
        // True just where a folder is left after go: the single known one, or a chosen one that is
        // among the two known.
        bool next_launches;
    } rows[] = {
        {"none known: nothing to pick", {}, "", {}, "", false},
        {"a stale folder with none known is dropped", {}, "/elsewhere/", {}, "", false},
        {"one known starts at once, whatever was chosen before",
         {folders[0]},
         "/elsewhere/",
         wizard_step_launch,
         folders[0],
         true},
        {"two known, none chosen: Next waits", folders, "", {}, "", false},
        {"two known, a stale folder is no choice", folders, "/elsewhere/", {}, "", false},
        {"two known, one chosen", folders, folders[1], {}, folders[1], true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        state.engine.m_known_installs = r.known;
        state.engine.m_install_folder = r.folder_before;
        run_sim_wizard w(state, nullptr);
        wizard_func* step = w.first_step();
        EXPECT_EQ(step->get_title(), "Run Talvor");
        // Entering stays on the step in each row, even with one installation known; the choice is
        // made in go.
        EXPECT_EQ(step->enter(), wizard_target(step));
        wizard_page page;
        const wizard_target answer = step->go(page);
        EXPECT_EQ(answer, r.answer.is_none() ? wizard_target(step) : r.answer);
        EXPECT_EQ(state.engine.m_install_folder, r.folder_after);
        EXPECT_EQ(page.next_step, r.next_launches ? wizard_step_launch : wizard_step_none);
        EXPECT_EQ(page.title, "Run Talvor");
    }
}

TEST_F(menus, run_from_the_menu_starts_once_and_after_a_failure_stays_until_the_user_asks_again)
{
    const std::vector<std::string> folders = register_installs({"Only"});
    main_menu_existing_install_wizard w(state);
    std::vector<std::string> launched;
    std::string failure = "Permission denied";
    // The second callback stands in for starting the simulator: it notes the path and returns the
    // error text, which the driver treats as a failed start. No program is run.
    ins_step_driver d(w.first_step(), {[] {},
                                       [&](const std::string& path) {
                                           launched.push_back(path);
                                           return failure;
                                       },
                                       nullptr});
    d.start();
    d.per_frame();
    ASSERT_EQ(d.page().choice_texts.at(0), "Run Talvor Now");
    d.press_choice(0);
    // With one known installation the step answers go with a launch, so several frames are run to
    // check that the driver does not start the program once per frame.
    for (int frame = 0; frame < 5; ++frame) d.per_frame();
    ASSERT_EQ(launched.size(), 1u);
    // The program's name ends in the machine type, such as Talvor-x86_64. Asking uname for it
    // keeps the expectation right on other machines.
    struct utsname u {};
    ASSERT_EQ(uname(&u), 0);
    EXPECT_EQ(launched[0], folders[0] + "Talvor-" + u.machine) << "this machine's simulator";
    EXPECT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(d.current(), w.run_wizard()->first_step()) << "a failed start stays on the page";
    EXPECT_EQ(d.page().next_step, wizard_step_launch) << "Continue tries again";

    // Next starts the program at once: the second launch is counted before another frame has run,
    // and the frame after it adds none.
    d.press_next();
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_EQ(alerts.alerts().size(), 2u);
    d.per_frame();
    EXPECT_EQ(launched.size(), 2u);

    // Back to the menu and Run again: one more start.
    d.press_back();
    EXPECT_EQ(d.current(), w.menu_step());
    d.per_frame();
    // Choosing the wizard again allows one more start, and the two frames after it check that it
    // remains one.
    d.press_choice(0);
    d.per_frame();
    d.per_frame();
    EXPECT_EQ(launched.size(), 3u);
}

TEST_F(menus, a_simulator_that_is_missing_a_folder_or_not_executable_is_not_started)
{
    // The file exists but has only read and write permission, which has to give EACCES; the
    // temporary folder itself gives EISDIR.
    const std::string program = installs.file("Talvor.exe");
    write_file(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    const std::string runnable = installs.file("runnable");
    write_file(runnable, "#!/bin/sh\n");
    fs::permissions(runnable, fs::perms::owner_all);
    const struct {
        std::string path;
        int error;  // 0: can be started
    } rows[] = {
        {installs.file("missing.exe"), ENOENT},
        {installs.str(), EISDIR},
        {program, EACCES},
        {runnable, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        // The expected text comes from strerror, so the test does not depend on the system's
        // wording. Error 0 stands for an empty answer, meaning that the program can be started.
        EXPECT_EQ(INS_launch_problem(r.path), r.error ? std::string(std::strerror(r.error)) : std::string());
    }
}

TEST_F(menus, an_installed_program_gets_its_execute_bits_and_other_files_do_not)
{
    const struct {
        const char* name;
        // The elf row gives its length, 6, and splits the literal after \x7f: a hex escape takes
        // in the hex digits that follow, so the E would otherwise become part of it.
        std::string bytes;
        // The first bytes decide, not the name. "#!" and the ELF mark earn the bit; "#" followed
        // by a space does not, and the one-byte file has no second byte to look at.
        bool executable;
    } rows[] = {
        {"script", "#!/bin/sh\necho ran\n", true},
        {"elf",
         std::string("\x7f"
                     "ELF\x02\x01",
                     6),
         true},
        {"text", "# a comment, not a program\n", false},
        {"short", "#", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = installs.file(r.name);
        std::string source;
        int line = 0;
        // A result of 0 means the file was written. The check is fatal because the lines below
        // read the file back.
        ASSERT_EQ(INS_write_installed_file(FILE_root::open(installs.str()), r.name,
                                           ins_bytes(r.bytes.begin(), r.bytes.end()), &source, &line),
                  0u);
        EXPECT_EQ(read_file(path), r.bytes);
        const fs::perms p = fs::status(path).permissions();
        // Looks at the owner's bit alone, so the test says nothing about group and others.
        EXPECT_EQ((p & fs::perms::owner_exec) != fs::perms::none, r.executable);
    }
}
