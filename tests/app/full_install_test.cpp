// A new installation without a window: the menu that offers it, the destination step (its page
// for every validation result, the folder it follows, the test shell's command), the bounded
// scan, the agreement and the opt-in, the result page, and the new folder's preference files.
#include "analytics/INS_analytics.h"
#include "app/Installer-f/screens/ins_ui_eula.h"
#include "app/Installer-f/screens/INS_pickers.h"
#include "app/Installer-f/steps/INS_checksum_to_end.h"
#include "app/Installer-f/steps/INS_new_install_prefs.h"
#include "app/Installer-f/steps/any_pick_install.h"
#include "app/Installer-f/steps/see_eula.h"
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/utils/INS_network_update.h"
#include "app/Installer-f/wizard/ins_step_driver.h"
#include "app/Installer-f/wizards/INS_first_wizard.h"
#include "app/Installer-f/wizards/full_install_wizard.h"
#include "app/Installer-f/wizards/main_menu_brand_new.h"
#include "app/Installer-f/wizards/main_menu_existing_install.h"
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_session.h"
#include "core/GUI/GUI_controller.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_poll.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/sockets/UTL_http.h"
#include "core/ui/wmgr_windows.h"
#include "core/thread/UTL_clock.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/installer/data_test_util.h"
#include "tests/app/wizard_test_support.h"
#include "tests/support/file_faults.h"
#include "tests/support/test_support.h"
#include "tools/sample_release/sample_release.h"
#include "translation/TRN_languages.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using talvor_test::count_of;
using talvor_test::step_names;

// Drives the installer's wizards without a window: a test builds a wizard over a state of its own,
// calls a step's enter, go and leave by hand, and reads the page that go fills in. Most tests walk
// a table of cases and compare whole sentences, so a changed word or quotation mark fails. The
// opt-in, the proxy, the mounts file and the GUI environment live outside that state, and a test
// that changes one sets it back or clears it. The pipe here gathers command output as text for
// comparison.
class string_pipe : public CLI_output_pipe {
public:
    void printf(const char* format, ...) override
    {
        // Each call is formatted by itself and cut at 511 characters plus the terminator, then
        // appended; a longer message would be compared without its tail.
        char buf[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        text += buf;
    }
    // Redrawn lines, bells and flushes leave no trace, so text holds just what printf was given,
    // in order.
    void replace_line(const std::string&, const std::string&) override {}
    void bell() override {}
    void flush() override {}
    std::string text;
};

// The installer's state of the test's own, and the opt-in kept as the test found it.
class full_install : public testing::Test {
protected:
    void SetUp() override
    {
        // The opt-in is a global that outlives a test. Starting at 0 lets a test show that a later
        // 1 came from its own steps.
        m_send = g_send_analytics;
        g_send_analytics = 0;
    }
    // GoogleTest runs this even after a failed ASSERT has left the test body early, so the next
    // test still finds the old value.
    void TearDown() override { g_send_analytics = m_send; }

    // GoogleTest makes a new fixture object for each test, so folders, error totals and known
    // installations set here do not reach the next one. The wizards work on this same object,
    // which is how a test changes what they see between frames.
    talvor_test::test_state state;

private:
    int m_send = 0;
};

// Handed to the destination step that the last test builds. That test looks at the status and at
// Next, not at this wording.
const INS_install_texts k_texts{"Talvor 11", "Name it, please.", "Pick a folder.", "Enough.", "Too little."};

}  // namespace

TEST_F(full_install, the_menu_offers_one_choice_into_the_full_install_and_no_back_or_next)
{
    main_menu_brand_new_wizard menu(state);
    ASSERT_EQ(menu.steps().size(), 1u);
    wizard_func* step = menu.first_step();
    EXPECT_EQ(step->get_name(), "Main Menu - No Existing Installation");
    EXPECT_EQ(step->get_title(), "Welcome");
    wizard_page page;
    // go returns the step that is to be current. A step that returns itself stays on its page,
    // which is what the menu must do until a choice is pressed.
    EXPECT_EQ(step->go(page), wizard_target(step));
    EXPECT_EQ(page.title, "Talvor 11 Installer");
    EXPECT_EQ(page.subtitle,
              "Welcome to Talvor 11. This installer will guide you through the process of installing "
              "Talvor.\n\nWhat would you like to install?");
    EXPECT_TRUE(page.back_step.is_none());
    EXPECT_TRUE(page.next_step.is_none());
    EXPECT_EQ(page.show_settings, 1);
    ASSERT_EQ(page.choice_texts, std::vector<std::string>{"Install a Talvor Product Purchase"});
    ASSERT_EQ(page.choice_steps.size(), 1u);
    // The choice enters at the wizard's first step, the fetch, and not at the destination page.
    // Back from the destination page, checked next, must pass over that fetch and land on the
    // menu.
    EXPECT_EQ(page.choice_steps[0], wizard_target(menu.full_install()->first_step()));
    // Back from the full install's first page that stops leads to the menu.
    EXPECT_EQ(menu.full_install()->previous_step(menu.full_install()->pick_step()), wizard_target(step));
}

TEST_F(full_install, its_steps_with_and_without_the_welcome_page)
{
    const std::vector<std::string> common{"Get Installation Info from Internet",
                                          "Pick Installation",
                                          "EULA",
                                          "DVD Scenery Selection",
                                          "Run Install",
                                          "DVD Installation Complete"};
    // The last argument says whether the wizard hangs below a menu. With true there is no welcome
    // page and the list has six steps; with false the welcome comes first and there are seven, so
    // the same step sits one index later. Tests that use steps()[n] depend on this.
    full_install_wizard from_menu(state, nullptr, true);
    EXPECT_EQ(step_names(from_menu), common);
    full_install_wizard at_start(state, nullptr, false);
    std::vector<std::string> with_welcome{"Main Menu - DVD"};
    with_welcome.insert(with_welcome.end(), common.begin(), common.end());
    EXPECT_EQ(step_names(at_start), with_welcome);
    // Entering the welcome forgets any folder: a new installation gets a new one.
    state.engine.m_install_folder = "/old/Talvor 11/";
    at_start.first_step()->enter();
    EXPECT_EQ(state.engine.m_install_folder, "");
}

// The status and the place are passed in as plain values, so each sentence can be checked without
// a disk that is read-only or forbidden. The place alters the text in the rows with status 0,
// where it adds the note on the desktop or the home folder.
TEST(pick_install_page, each_validation_result_explains_itself_and_only_a_valid_place_allows_next)
{
    using enum INS_parent_place;
    // Ends the sentences for statuses 2, 3, 4 and 6, where another location is the cure. Status 1
    // asks for another name instead, and status 5 for either.
    const std::string n = "Please pick a new installation location.";
    const struct {
        int status;
        INS_parent_place place;
        std::string subtitle;
        bool next;
    } rows[] = {
        {0, k_elsewhere, "The installer will create the folder “T 11” inside the folder “/d/p/.”", true},
        {0, k_desktop,
         "The installer will create the folder “T 11” inside the folder “/d/p/.”\n\n(The folder T 11 will appear on "
         "your desktop.)",
         true},
        {0, k_home,
         "The installer will create the folder “T 11” inside the folder “/d/p/.”\n\n(The folder T 11 will appear in "
         "your home folder.)",
         true},
        {1, k_elsewhere,
         "Please pick a name for your Talvor folder that does not contain slashes or the ‘:’ character.", false},
        {2, k_elsewhere,
         "Talvor cannot be installed to the location “/d/p/,” because this location is known to cause problems with "
         "Talvor.\n\n" +
             n,
         false},
        {3, k_elsewhere, "You do not have permission to install Talvor to the location “/d/p/.” " + n, false},
        {4, k_elsewhere, "The location “/d/p/” is on a read-only DVD-ROM or drive. " + n, false},
        {5, k_elsewhere,
         "The folder “T 11” already exists inside the folder “/d/p/.” Please change the install name or destination.",
         false},
        {6, k_elsewhere, "Talvor cannot be installed to the location “/d/p/.” " + n, false},
    };
    for (const auto& r : rows) {
        // The parent is given with its trailing slash and is quoted with it. The sentence's own
        // full stop or comma goes inside the closing quotation mark, as in “/d/p/.” and “/d/p/,”.
        const INS_pick_install_verdict v = INS_pick_install_subtitle(r.status, "T 11", "/d/p/", r.place);
        EXPECT_EQ(v.subtitle, r.subtitle) << r.status;
        EXPECT_EQ(v.next_allowed, r.next) << r.status;
    }
}

TEST_F(full_install, the_destination_step_follows_its_strings_and_validates_each_change_once)
{
    talvor_test::temp_dir dir;
    // Gives the row named "taken" a folder to collide with, which must yield status 5.
    std::filesystem::create_directory(dir.path() / "taken");
    full_install_wizard w(state, nullptr, true);
    any_pick_install* pick = w.pick_step();
    // This wizard has the agreement after the destination, so Next pointing here is the sign that
    // the destination was accepted.
    const wizard_target eula(w.eula_step());
    const struct {
        const char* name;
        std::string install_name;
        int status;  // -1: not validated (no name)
        std::string folder;
        bool next;
    } rows[] = {
        {"a valid name", "Talvor 11", 0, dir.str() + "Talvor 11/", true},
        {"no name: the prompt, the parent as folder", "", -1, dir.str(), false},
        {"a colon", "a:b", 1, dir.str() + "a:b/", false},
        {"a backslash", "a\\b", 1, dir.str() + "a\\b/", false},
        {"a folder already there", "taken", 5, dir.str() + "taken/", false},
        {"a line end: it could never be registered", "a\nb", 6, dir.str() + "a\nb/", false},
    };
    for (const auto& r : rows) {
        talvor_test::log_capture log;
        // Both accessors return references, so these lines write straight into the step's own
        // strings, as a text field would. The enter that follows starts the row as a new visit to
        // the page.
        pick->parent_folder() = dir.str();
        pick->install_name() = r.install_name;
        EXPECT_EQ(pick->enter(), wizard_target(pick));
        wizard_page page;
        // The input stays the same for three frames. The page is emptied before each go, so what
        // is checked afterwards was written by the third frame alone, while the log shows how
        // often the validation ran over all three.
        for (int frame = 0; frame < 3; ++frame) {
            page.reset();
            EXPECT_EQ(pick->go(page), wizard_target(pick)) << r.name;
        }
        EXPECT_EQ(state.engine.m_install_folder, r.folder) << r.name;
        EXPECT_EQ(page.next_step == eula, r.next) << r.name;
        EXPECT_FALSE(page.back_step.is_step()) << "the fetch passes on Back: it leads out of the wizard";
        // Without a name there is nothing to validate: the page shows the wizard's prompt, and the
        // folder is the bare parent. The change is still logged once, like the others.
        if (r.status < 0) {
            EXPECT_EQ(page.subtitle, "Please pick a name for your Talvor 11 installation.") << r.name;
        } else {
            EXPECT_EQ(pick->location_status(), r.status) << r.name;
        }
        // One line for the change, none for the frames that follow.
        EXPECT_EQ(count_of(log.text(), "Set installation destination to " + r.folder + "\n"), 1u) << r.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Talvor 11")) << "validation leaves no folder behind";

    // A folder that cannot be made: the page and the log give the system's reason.
    std::ofstream(dir.path() / "plain") << "a file, not a folder";
    talvor_test::log_capture log;
    // The parent is now a regular file. Making a folder below it fails with ENOTDIR, whose system
    // text is the "Not a directory" expected on the page and in the log.
    pick->parent_folder() = dir.str() + "plain/";
    pick->install_name() = "Talvor 11";
    // Asks for a new check without entering the step a second time; the go below carries it out
    // and fills the page.
    pick->request_validation();
    wizard_page page;
    pick->go(page);
    EXPECT_EQ(pick->location_status(), INS_PATH_OTHER_FAILURE);
    EXPECT_FALSE(page.next_step == eula);
    EXPECT_EQ(page.subtitle, "Talvor cannot be installed to the location “" + dir.str() +
                                 "plain/.” The system says: Not a directory. Please pick a new installation location.");
    EXPECT_NE(log.text().find("Not a directory"), std::string::npos) << log.text();
}

// The step starts on the desktop; a home without a desktop folder gives the home folder instead,
// and the page must say so rather than promise the desktop.
TEST_F(full_install, the_destination_page_says_where_the_folder_appears_with_or_without_a_desktop)
{
    // The values are copied into strings at once, because a later setenv may invalidate the
    // pointer that getenv returned.
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string old_config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    for (const bool has_desktop : {false, true}) {
        SCOPED_TRACE(has_desktop ? "a desktop folder" : "no desktop folder");
        talvor_test::temp_dir home;
        if (has_desktop) std::filesystem::create_directory(home.path() / "Desktop");
        setenv("HOME", home.str().c_str(), 1);
        // The XDG folder settings can name a desktop anywhere. Pointing the configuration folder
        // into the temporary home, and dropping XDG_DESKTOP_DIR below, keeps the account's real
        // desktop out of the result.
        setenv("XDG_CONFIG_HOME", (home.str() + ".config").c_str(), 1);
        unsetenv("XDG_DESKTOP_DIR");
        // The wizard is built after the environment is ready, because the step takes its starting
        // parent folder from it.
        full_install_wizard w(state, nullptr, true);
        any_pick_install* pick = w.pick_step();
        pick->enter();
        wizard_page page;
        for (int frame = 0; frame < 2; ++frame) {
            page.reset();
            pick->go(page);
        }
        const std::string name = pick->install_name();
        EXPECT_EQ(pick->parent_folder(), home.str() + (has_desktop ? "Desktop/" : "")) << page.subtitle;
        // Comparing with has_desktop checks both directions: the word must be there with a desktop
        // and missing without one. The search is case-sensitive, so "Desktop/" in the quoted path
        // does not count as the note.
        EXPECT_EQ(page.subtitle.find("desktop") != std::string::npos, has_desktop) << page.subtitle;
        EXPECT_EQ(page.subtitle.find("(The folder " + name + " will appear in your home folder.)") != std::string::npos,
                  !has_desktop)
            << page.subtitle;
    }
    setenv("HOME", old_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
}

TEST_F(full_install, the_shell_command_sets_the_live_steps_folder_and_adds_its_slash)
{
    // Commands are registered in a list shared by the whole program. Emptying it first makes the
    // count of one below mean these two wizards and not an earlier test's.
    CLI_reset();
    {
        string_pipe out;
        // The words are those of the typed line: the command's own name first, then its argument.
        // No destination step exists yet, so the command has nothing to write to and must answer
        // with an error.
        std::vector<std::string> words{"set_installer_destination", "/tmp/x"};
        INS_set_installer_destination(state.installer, &out, &words);
        EXPECT_EQ(out.text, "ERROR: destination being set but there is no live pick-destination wizard.\n");
    }
    full_install_wizard first(state, nullptr, true);
    full_install_wizard second(state, nullptr, false);
    std::size_t registered = 0;
    // The whole syntax is compared, the name and the "<string>" argument. Each match adds 1, so a
    // second registration by the second wizard would give 2.
    for (const CLI_command_entry& e : CLI_list_commands())
        registered += e.syntax == std::vector<std::string>{"set_installer_destination", "<string>"};
    EXPECT_EQ(registered, 1u) << "two wizards with the step register the command once";

    // Both wizards hold a destination step. After this one is entered the command must write to
    // it, which the rows below read back through its parent folder.
    any_pick_install* pick = second.pick_step();
    pick->enter();
    // Relative arguments are taken from the current directory: "inside" becomes here/inside/, and
    // "." becomes here/ rather than here/./. A slash is added only when the argument lacks one, so
    // "/tmp/x" and "/tmp/x/" give the same parent.
    const std::string here = std::filesystem::current_path().string();
    const struct {
        std::string argument, parent;
    } rows[] = {
        {"/tmp/x", "/tmp/x/"},
        {"/tmp/x/", "/tmp/x/"},
        {"inside", here + "/inside/"},
        {".", here + "/"},
    };
    for (const auto& r : rows) {
        string_pipe out;
        std::vector<std::string> words{"set_installer_destination", r.argument};
        INS_set_installer_destination(state.installer, &out, &words);
        EXPECT_EQ(out.text, "") << r.argument;
        EXPECT_EQ(pick->parent_folder(), r.parent) << r.argument;
    }
    // The capture begins after the table, which left the parent at the current directory. The line
    // looked for can therefore come only from the command below and the go that follows it, which
    // joins the new parent with the name the step already has.
    talvor_test::log_capture log;
    std::vector<std::string> words{"set_installer_destination", "/tmp/x"};
    string_pipe out;
    INS_set_installer_destination(state.installer, &out, &words);
    wizard_page page;
    pick->go(page);
    EXPECT_NE(log.text().find("Set installation destination to /tmp/x/Talvor 11/\n"), std::string::npos) << log.text();
    // The step that goes away takes the command's target with it.
    EXPECT_EQ(state.installer.live_pick_step, pick);
    CLI_reset();
}

// Only INS_POLL_DONE ends the scan with true. A failed poll is treated like a busy one and polled
// again, so a single unreadable file cannot cut the pass short, and the time limit is what stops a
// pass that never finishes.
TEST(checksum_to_end, the_scan_ends_when_done_goes_on_after_a_read_error_and_gives_up_in_time)
{
    const struct {
        const char* name;
        std::vector<int> answers;  // the poll's answers in turn; the last repeats
        bool ended;
    } rows[] = {
        {"done at once", {INS_POLL_DONE}, true},
        {"busy, then done", {INS_POLL_BUSY, INS_POLL_BUSY, INS_POLL_DONE}, true},
        {"a file's read error does not stop it", {INS_POLL_FAILED, INS_POLL_DONE}, true},
        {"never done", {INS_POLL_BUSY}, false},
        {"failing for ever", {INS_POLL_FAILED}, false},
    };
    INS_engine_state engine;  // the poll below stands in for the engine's pass over it
    for (const auto& r : rows) {
        std::size_t polls = 0;
        const std::uint64_t start = UTL_usec_now();
        // The callback takes the engine's place, so the loop's own rule is tested without files.
        // The loop passes the cursor by reference and must hand over 0 on the first call; later
        // values are left unchecked.
        const bool ended = INS_run_checksum_to_end(engine, 0, 0.2, [&](int& cursor, int exists_only, float&) {
            EXPECT_EQ(exists_only, 0);
            if (polls == 0) {
                EXPECT_EQ(cursor, 0) << "a pass starts at the first entry";
            }
            // The index stops at the last answer. With three answers, polls 0, 1 and 2 take them
            // in turn; with the single answer "busy", poll 5 takes index min(5, 0) = 0 and hears
            // "busy" again.
            const int answer = r.answers[std::min(polls, r.answers.size() - 1)];
            ++polls;
            return answer;
        });
        EXPECT_EQ(ended, r.ended) << r.name;
        // Bounded by its 0.2 s, not by an endless poll; the limit leaves room for any load.
        EXPECT_LT(UTL_usec_now() - start,
                  static_cast<std::uint64_t>(std::chrono::microseconds(talvor_test::k_prompt_limit).count()))
            << r.name << ": the loop is bounded";
        // A scan that ends must stop right at the "done": three answers mean exactly three polls.
        // A scan that runs out of time makes as many polls as the machine manages, so its count is
        // not checked.
        if (r.ended) {
            EXPECT_EQ(polls, r.answers.size()) << r.name;
        }
    }
}

TEST_F(full_install, the_agreement_gates_next_and_only_continue_on_its_page_turns_the_opt_in_on)
{
    // Building every wizard that holds the agreement leaves the opt-in off.
    main_menu_brand_new_wizard menu(state);
    full_install_wizard at_start(state, nullptr, false);
    EXPECT_EQ(g_send_analytics, 0);

    // The agreement's state lives in the step, not in its screen. That is why the step can be
    // driven first without a screen, through accepted(), and then with two screens in turn.
    see_eula* eula = menu.full_install()->eula_step();
    wizard_page page;
    eula->go(page);
    EXPECT_EQ(page.title, "End User License Agreement");
    EXPECT_TRUE(page.next_step.is_none());
    EXPECT_EQ(page.back_step, wizard_target(menu.full_install()->pick_step()));
    // Writes the acceptance directly, in place of the tick on the page. Next was closed before
    // this and must open on the next go.
    eula->accepted() = true;
    page.reset();
    eula->go(page);
    // This wizard hangs below the menu and has no welcome page, so index 3 is the scenery
    // selection: fetch 0, destination 1, agreement 2, scenery 3.
    EXPECT_EQ(page.next_step, wizard_target(menu.full_install()->steps()[3].get()));
    EXPECT_EQ(g_send_analytics, 0) << "the page was never shown";

    // The screen's widgets need a GUI environment, so the GUI's state is cleared and the fake one
    // set before the first create_ui.
    GUI_reset_state();
    gui_test::fake_env env;
    GUI_set_env(&env);
    std::unique_ptr<gui_widget_controller> screen(eula->create_ui());
    EXPECT_EQ(screen->get_value(ins_ui_eula::k_opt_in), 1.0f) << "shown: the usage box starts ticked";
    EXPECT_EQ(g_send_analytics, 0) << "showing it is no opt-in";
    // Going forward is the moment at which the box's value reaches the global. Neither building
    // the screen nor its ticked start may do that.
    eula->on_forward();
    EXPECT_EQ(g_send_analytics, 1) << "Continue with the box ticked";
    // The user's choice stands when the page is shown again.
    screen->set_value(ins_ui_eula::k_opt_in, 0);
    // The second screen is made while the first still exists and must show 0, not the ticked start
    // of a first showing. The choice therefore has to be kept by the step. Going forward then
    // takes the global from 1 back to 0.
    std::unique_ptr<gui_widget_controller> again(eula->create_ui());
    EXPECT_EQ(again->get_value(ins_ui_eula::k_opt_in), 0.0f);
    eula->on_forward();
    EXPECT_EQ(g_send_analytics, 0);
    // Order matters: the screens are destroyed while the environment is still set, and the pointer
    // to it is cleared before the local object goes out of scope.
    screen.reset();
    again.reset();
    GUI_set_env(nullptr);
    GUI_reset_state();
}

TEST_F(full_install, the_result_page_offers_the_simulator_after_success_and_help_after_failure)
{
    full_install_wizard w(state, nullptr, true);
    // The last step is the result page. The test enters it directly and plants the outcome in the
    // wizard, so no installation has to run.
    wizard_func* done = w.steps().back().get();
    std::vector<UTL_err_code> told;
    w.on_result = [&](const wizard_collection& outcome) { told.push_back(outcome.error_code); };
    const struct {
        const char* name;
        // The mode says where the files came from. A disc gives two choices after a success, with
        // the update check in front; the network gives only the launch.
        int mode;
        UTL_err_code code;
        std::vector<std::string> choices;
    } rows[] = {
        {"network, success", INS_MODE_NETWORK, 0, {"Run Talvor Now"}},
        {"disc, success: updates first", INS_MODE_DISC, 0, {"Check for Updates", "Run Talvor Now"}},
        {"failure", INS_MODE_NETWORK, INS_ERR_NO_PROGRESS, {}},
    };
    for (const auto& r : rows) {
        state.engine.m_directory.m_mode = r.mode;
        w.error_code = r.code;
        w.error_message = "it broke";
        state.engine.m_install_folder = "/inst/Talvor 11/";
        told.clear();
        // Entering the page is what reports the outcome. The code, the message and the mode must
        // be in place before it, and the callback must have run exactly once when it returns.
        done->enter();
        EXPECT_EQ(told, std::vector<UTL_err_code>{r.code}) << r.name << ": the program is told once";
        wizard_page page;
        EXPECT_EQ(done->go(page), wizard_target(done)) << r.name;
        EXPECT_EQ(page.title, "Finished Installing Talvor") << r.name;
        EXPECT_EQ(page.next_step, wizard_step_quit) << r.name;
        EXPECT_EQ(page.back_step, wizard_target(w.first_step())) << r.name;
        EXPECT_EQ(page.choice_texts, r.choices) << r.name;
        if (r.code == 0) {
            EXPECT_EQ(page.subtitle, "Installation was successful.") << r.name;
            EXPECT_EQ(page.choice_steps.back(), wizard_step_launch) << r.name;
            // With two choices the first leads to a step, the update check. With one, front() is
            // the launch itself, which is a special target and no step.
            EXPECT_EQ(page.choice_steps.front().is_step(), r.choices.size() == 2) << r.name;
        } else {
            // Only the link between the page and the sentence is checked here; the sentence's
            // wording has its own test below. The last argument is empty because no request's URL
            // was recorded.
            EXPECT_EQ(page.subtitle, INS_full_install_failure_text(r.code, "it broke", "")) << r.name;
        }
        // Back leads to the wizard's first step, so an error left in place would follow the user
        // into the next attempt.
        done->leave();
        EXPECT_EQ(w.error_code, 0u) << "leaving the result clears the error";
        EXPECT_EQ(w.error_message, "");
    }
}

TEST_F(full_install, every_wizard_ends_on_the_one_result_page_which_tells_the_wizards_own_callback)
{
    GUI_reset_state();
    gui_test::fake_env env;
    GUI_set_env(&env);
    main_menu_existing_install_wizard menu(state);
    using outcome = wizard_collection::outcome;
    struct wizard_case {
        const char* name;
        wizard_collection* wizard;
        outcome reports;
        const char* title;
    };
    // Each row states what the wizard reports to the program and the title of its result page. The
    // run wizard has no title, because it is checked for its outcome kind only.
    const wizard_case cases[] = {
        {"update", menu.update_wizard(), outcome::update, "Finished Web Update"},
        {"second copy", menu.second_copy_wizard(), outcome::install, "Finished Installing Talvor"},
        {"scenery", menu.scenery_wizard(), outcome::none, "Finished Adding/Removing Scenery"},
        {"run", menu.run_wizard(), outcome::none, nullptr},
    };
    std::vector<const wizard_collection*> visited;
    menu.for_each_wizard([&](wizard_collection& w) { visited.push_back(&w); });
    // The comparison includes the order: the menu itself first, then update, run, scenery and
    // second copy. The table above has another order, so a row's index says nothing about the
    // visit.
    EXPECT_EQ(visited, (std::vector<const wizard_collection*>{&menu, menu.update_wizard(), menu.run_wizard(),
                                                              menu.scenery_wizard(), menu.second_copy_wizard()}))
        << "the menu hands over each wizard it offers";
    state.engine.m_install_folder = "/inst/Talvor 11/";
    for (const wizard_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.wizard->reports(), c.reports);
        // Without a title there is no result page to enter, and the rest of the loop would not
        // apply.
        if (!c.title) continue;
        std::vector<const wizard_collection*> told;
        // Keeps the wizard's address rather than its error, since the point is that the shared
        // page calls back for the wizard it ended and not for the menu or a neighbour.
        c.wizard->on_result = [&](const wizard_collection& w) { told.push_back(&w); };
        wizard_func* done = c.wizard->last_step().step;
        for (const UTL_err_code code : {UTL_err_code(0), INS_ERR_NO_PROGRESS}) {
            told.clear();
            c.wizard->error_code = code;
            done->enter();
            EXPECT_EQ(told, std::vector<const wizard_collection*>{c.wizard}) << "told once, with its own wizard";
            wizard_page page;
            done->go(page);
            EXPECT_EQ(page.title, c.title);
            EXPECT_EQ(page.next_step, wizard_step_quit);
            // The empty check comes first because back() on an empty vector is undefined. The
            // comparison then demands the launch for code 0 and its absence for the failure.
            EXPECT_EQ(!page.choice_steps.empty() && page.choice_steps.back() == wizard_step_launch, code == 0)
                << "the simulator after a success only";
            EXPECT_EQ(done->create_ui() != nullptr, code != 0) << "the support button after a failure only";
            done->leave();
            EXPECT_EQ(c.wizard->error_code, 0u);
        }
    }
    GUI_set_env(nullptr);
    GUI_reset_state();
}

TEST(full_install_failure, the_sentence_follows_the_kind_of_error_and_ends_with_its_message)
{
    // Error kind 1 is the connection's here, so the text asks the user to check the connection.
    // The same function given INS_ERR_NO_PROGRESS below advises a later try instead and says
    // nothing of a proxy.
    const std::string connection = INS_full_install_failure_text(UTL_make_err(1, 7), "no route",
                                                                 "http://mirror.example/");
    // rfind with position 0 is a test of the beginning. The expected part stops before the support
    // contact, so that detail can change without failing this test.
    EXPECT_EQ(connection.rfind("There was a problem installing Talvor 11. Please check your internet connection and "
                               "try again, or contact Brindel tech support at ",
                               0),
              0u)
        << connection;
    const std::string other = INS_full_install_failure_text(INS_ERR_NO_PROGRESS, "stuck", "");
    EXPECT_EQ(other.rfind("There was a problem installing Talvor 11. Please try the installer again later or contact "
                          "Brindel tech support at ",
                          0),
              0u)
        << other;
    // A server out of reach may be a proxy that is not set: the page names the setting.
    EXPECT_NE(connection.find(" for help. If you connect through a proxy, enter it as “Network proxy host” in the "
                              "installer settings.\n\n"),
              std::string::npos)
        << connection;
    EXPECT_NE(other.find(" for help.\n\n"), std::string::npos) << other;
    EXPECT_EQ(other.find("proxy"), std::string::npos) << other;
    // A proxy that the failed request went through (set, or named by the environment for a host
    // that "no_proxy" does not name) and that is out of reach or never answers is the one to
    // check, or to change in its setting; one that asks for a sign-in is to be changed. Either may
    // be done without, and the page says how by where the proxy came from: the setting cleared,
    // and the environment variable that named it unset, with every later one that names one for
    // the URL (the next proxy otherwise), and the installer started again to read the environment
    // anew. A server that "no_proxy" names was asked directly, past any proxy: its failure is no
    // proxy's, and naming one would not change it.
    const std::string check =
        " Please check that the proxy is running, or change “Network proxy host” in the installer "
        "settings, or use none: ";
    // Used when the proxy came from the environment. The installer's setting is empty then, so the
    // text says to enter another proxy there, where the sentence above says to change the one that
    // is set.
    const std::string check_named =
        " Please check that the proxy is running, or enter another as “Network proxy host” "
        "in the installer settings, or use none: ";
    const std::string sign_in =
        " The proxy asks for a sign-in, which the installer cannot give. Please enter another "
        "proxy as “Network proxy host” in the installer settings, or use none: ";
    const std::string clear = "clear “Network proxy host”.\n\n";
    // Builds the ending for proxies from the environment. The caller supplies "variable" or
    // "variables" with the names, because the wording depends on how many there are.
    const auto unset = [](const std::string& variables) {
        return "unset " + variables + " and start the installer again.\n\n";
    };
    // No proxy advice: the sentence about support is followed at once by the blank line. With
    // advice, the extra sentence stands between the two.
    const std::string direct = " for help.\n\n";
    // The rows hold references to these strings, so they must live as long as the table. The
    // scheme decides which variable counts: the https row also has http_proxy set, yet names
    // https_proxy alone.
    const std::string http = "http://mirror.example/x.zip", https = "https://mirror.example/x.zip";
    using vars = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        // The pairs go with the row names: (1, 7) is a refused connection, (1, 28) one that stays
        // silent, and (2, 407) a proxy that wants a sign-in, which is what HTTP status 407 means.
        UTL_err_code code;
        const char* set;  // in the installer
        // With http_proxy, all_proxy and ALL_PROXY set, removing the first would only bring the
        // next into use, so the text must name all three. In the no_proxy rows "other.example"
        // does not cover mirror.example, while ".example" matches it as a suffix and "*" matches
        // any host.
        vars environment;
        const std::string& url;
        std::string says;
    } rows[] = {
        {"set, refused", UTL_make_err(1, 7), "127.0.0.1:3128", {}, http, check + clear},
        {"set, silent", UTL_make_err(1, 28), "127.0.0.1:3128", {}, http, check + clear},
        {"set, sign-in", UTL_make_err(2, 407), "127.0.0.1:3128", {}, http, sign_in + clear},
        {"set over http_proxy, sign-in",
         UTL_make_err(2, 407),
         "127.0.0.1:3128",
         {{"http_proxy", "127.0.0.1:3129"}},
         http,
         sign_in + "clear “Network proxy host”, " + unset("the environment variable http_proxy")},
        {"set over all_proxy, refused",
         UTL_make_err(1, 7),
         "127.0.0.1:3128",
         {{"all_proxy", "127.0.0.1:3129"}},
         http,
         check + "clear “Network proxy host”, " + unset("the environment variable all_proxy")},
        {"http_proxy, sign-in",
         UTL_make_err(2, 407),
         "",
         {{"http_proxy", "127.0.0.1:3128"}, {"no_proxy", "other.example"}},
         http,
         sign_in + unset("the environment variable http_proxy")},
        {"all_proxy, sign-in",
         UTL_make_err(2, 407),
         "",
         {{"all_proxy", "127.0.0.1:3128"}},
         http,
         sign_in + unset("the environment variable all_proxy")},
        {"https_proxy, sign-in",
         UTL_make_err(2, 407),
         "",
         {{"https_proxy", "127.0.0.1:3128"}, {"http_proxy", "127.0.0.1:1"}},
         https,
         sign_in + unset("the environment variable https_proxy")},
        {"http_proxy before both all_proxy, sign-in",
         UTL_make_err(2, 407),
         "",
         {{"http_proxy", "127.0.0.1:3128"}, {"all_proxy", "127.0.0.1:3129"}, {"ALL_PROXY", "127.0.0.1:3130"}},
         http,
         sign_in + unset("the environment variables http_proxy, all_proxy and ALL_PROXY")},
        {"http_proxy, refused",
         UTL_make_err(1, 7),
         "",
         {{"http_proxy", "127.0.0.1:3128"}},
         http,
         check_named + unset("the environment variable http_proxy")},
        {"HTTPS_PROXY, silent",
         UTL_make_err(1, 28),
         "",
         {{"HTTPS_PROXY", "127.0.0.1:3128"}},
         https,
         check_named + unset("the environment variable HTTPS_PROXY")},
        {"no_proxy past http_proxy",
         UTL_make_err(1, 7),
         "",
         {{"http_proxy", "127.0.0.1:3128"}, {"no_proxy", "other.example,.example"}},
         http,
         direct},
        {"no_proxy past http_proxy, silent",
         UTL_make_err(1, 28),
         "",
         {{"http_proxy", "127.0.0.1:3128"}, {"no_proxy", "mirror.example"}},
         http,
         direct},
        {"NO_PROXY past the setting", UTL_make_err(1, 7), "127.0.0.1:3128", {{"NO_PROXY", "*"}}, http, direct},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        UTL_http_set_proxy(row.set);
        // All eight names are set, the unused ones to empty, so that a proxy configured on the
        // machine running the test cannot alter the advice. The row's own values then replace
        // theirs.
        std::map<std::string, std::string> values;
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            values[name] = "";  // empty reads as unset
        for (const auto& [name, value] : row.environment) values[name] = value;
        // The guards must outlive the call that builds the text, since it reads the environment.
        // They go at the end of each iteration, which keeps one row's variables out of the next.
        std::vector<std::unique_ptr<talvor_test::env_guard>> environment;
        for (const auto& [name, value] : values)
            environment.push_back(std::make_unique<talvor_test::env_guard>(name.c_str(), value));
        const std::string text = INS_full_install_failure_text(row.code, "no route", row.url);
        EXPECT_NE(text.find(row.says), std::string::npos) << text;
        // Finding the short ending is not enough for a direct connection, so the word "proxy" must
        // also be missing from the whole text.
        if (row.says == direct) {
            EXPECT_EQ(text.find("proxy"), std::string::npos) << text;
        }
        UTL_http_set_proxy("");
    }
    // The message came without a full stop, so one is added inside the bracket.
    EXPECT_NE(connection.find("(The technical problem was: no route.)"), std::string::npos);
    // A message that ends its own sentence gets no second full stop.
    EXPECT_TRUE(INS_full_install_failure_text(INS_ERR_NO_PROGRESS, "It has a path outside the installation folder.", "")
                    .ends_with("(The technical problem was: It has a path outside the installation folder.)"));
}

TEST_F(full_install, a_new_installation_gets_its_two_preference_files)
{
    using lines = std::vector<std::string>;
    const struct {
        const char* name;
        int send;
        std::string proxy;
        // The file holds the opt-in plus one: 0 is written as 1 and 1 as 2. The proxy line appears
        // only for a proxy that is set and carries no password; otherwise the key is left out
        // altogether.
        lines analytics;
    } rows[] = {
        {"opted out", 0, "", {"I", "10 Version", "_send_analytics 1"}},
        {"opted in", 1, "", {"I", "10 Version", "_send_analytics 2"}},
        {"opted in, behind a proxy",
         1,
         "proxy.example:3128",
         {"I", "10 Version", "_send_analytics 2", "_proxy_host proxy.example:3128"}},
        // A password never lands in a file of the simulator's.
        {"opted in, behind a proxy with a password",
         1,
         "ann:secret@proxy.example:3128",
         {"I", "10 Version", "_send_analytics 2"}},
    };
    std::string proxy_before;
    // The proxy is a setting of the whole program and each row replaces it, so the value found is
    // kept for the end.
    UTL_http_get_proxy(proxy_before);
    for (const auto& r : rows) {
        talvor_test::temp_dir dir;
        g_send_analytics = r.send;
        UTL_http_set_proxy(r.proxy);
        EXPECT_EQ(INS_write_new_install_prefs(dir.str()), 0u) << r.name;
        const std::string folder = dir.str() + "Output/preferences/";
        // This call uses no explicit answer, so the usage choice comes from the global set above.
        EXPECT_EQ(talvor_test::pref_lines_of(folder + "Talvor Analytics.prf", {"_send_analytics", "_proxy_host"}),
                  r.analytics)
            << r.name;
        // Searches the raw file as well, because the comparison above looks only at the selected
        // keys and would miss a password under another one.
        EXPECT_EQ(talvor_test::read_file(folder + "Talvor Analytics.prf").find("secret"), std::string::npos) << r.name;
        // A shell language below 0 means no number that can be stored, so max turns -1 into 0
        // before it is written as _lang.
        EXPECT_EQ(talvor_test::pref_lines_of(folder + "Talvor.prf", {"_lang"}),
                  (lines{"I", "10 Version", "_lang " + std::to_string(std::max(0, TRN_shell_language()))}))
            << r.name;
    }
    UTL_http_set_proxy(proxy_before);
}

// Preference files that an earlier run wrote (and the simulator may have changed since): kept
// whole, or kept but for the usage choice, which becomes the one given wherever the file holds it.
TEST_F(full_install, preference_files_found_are_kept_or_take_only_the_latest_usage_answer)
{
    // Has a language of its own, so a rewrite of the simulator's file would show. It must stay the
    // same in each row, even where the usage line of the other file changes.
    const std::string sim = "I\n10 Version\n_lang 3\n";
    const struct {
        const char* name;
        INS_prefs_present present;
        bool send;
        // Only the value of the usage line may differ. The line keeps its place among the others
        // and gets a line end if it lacked one. The key must match as a whole: "_send_analytics_x
        // 1" is another key, so it stays and a new line is appended.
        std::string before, after;
    } rows[] = {
        {"kept", INS_prefs_present::keep, false, "I\n10 Version\n_send_analytics 2\n",
         "I\n10 Version\n_send_analytics 2\n"},
        {"opted out since", INS_prefs_present::keep_but_usage, false,
         "I\n10 Version\n_send_analytics 2\n_proxy_host p.example:3128\n_sim_key 4\n",
         "I\n10 Version\n_send_analytics 1\n_proxy_host p.example:3128\n_sim_key 4\n"},
        {"opted in since, at the end without a line end", INS_prefs_present::keep_but_usage, true,
         "I\n10 Version\n_sim_key 4\n_send_analytics 1", "I\n10 Version\n_sim_key 4\n_send_analytics 2\n"},
        {"no usage line", INS_prefs_present::keep_but_usage, true, "I\n10 Version\n_send_analytics_x 1\n",
         "I\n10 Version\n_send_analytics_x 1\n_send_analytics 2\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        talvor_test::temp_dir dir;
        const std::string folder = dir.str() + "Output/preferences/";
        talvor_test::write_file(folder + "Talvor Analytics.prf", r.before);
        talvor_test::write_file(folder + "Talvor.prf", sim);
        // The answer is passed in here and does not come from the global. The null pointer says
        // that the name of a failed file is not wanted.
        EXPECT_EQ(INS_write_new_install_prefs(dir.str(), r.send, nullptr, r.present), 0u);
        EXPECT_EQ(talvor_test::read_file(folder + "Talvor Analytics.prf"), r.after);
        EXPECT_EQ(talvor_test::read_file(folder + "Talvor.prf"), sim);
    }
}

// The disk fills at any step of writing the preference files (each file's own temporary file, its
// bytes, the sync, the rename, the sync at the end): the writer says which file failed, and
// neither file is ever left empty or cut short under its name. It holds the earlier file whole,
// or the new one whole, or is not there.
TEST_F(full_install, preference_files_that_fail_at_any_step_are_named_and_never_left_empty_or_cut_short)
{
    // Fixes the answer, so each run would write the same bytes and can be compared with the copy
    // taken from the successful one.
    g_send_analytics = 1;
    const std::string folder = "Output/preferences/";
    const std::vector<std::string> names = {"Talvor Analytics.prf", "Talvor.prf"};
    const std::string earlier = "I\n10 Version\n_earlier 1\n";
    // Holds the bytes of a complete new file under each name. Its keys serve also as the list of
    // names allowed in the folder afterwards.
    std::map<std::string, std::string> whole;
    for (const bool earlier_files : {false, true}) {
        const auto prepare = [&](const talvor_test::temp_dir& dir) {
            if (earlier_files)
                for (const std::string& name : names) talvor_test::write_file(dir.str() + folder + name, earlier);
        };
        int count = 0;
        {
            // A trial run in a folder of its own. The argument 0 makes no operation fail, so this
            // run just counts them and provides the complete files for comparison.
            const talvor_test::temp_dir dir;
            prepare(dir);
            const talvor_test::nth_operation_fails counting(0);
            ASSERT_EQ(INS_write_new_install_prefs(dir.str()), 0u);
            count = talvor_test::nth_operation_fails::count;
            for (const std::string& name : names) whole[name] = talvor_test::read_file(dir.str() + folder + name);
        }
        // Without a lower bound a count of 0 would let the loop below run no case at all, and the
        // test would pass having checked nothing.
        ASSERT_GE(count, 7) << "two files through files of their own, then a sync";
        // Each round starts from a new folder and fails one operation, from the first to the last
        // counted. A step added to the writer is covered without a change here, because the count
        // is taken afresh.
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE((earlier_files ? "replacing, operation " : "operation ") + std::to_string(n));
            const talvor_test::temp_dir dir;
            prepare(dir);
            std::string failed;
            UTL_err_code code = 0;
            {
                // The failure is confined to this block, so that listing the folder and reading
                // the files afterwards work normally.
                const talvor_test::nth_operation_fails fails(n);
                code = INS_write_new_install_prefs(dir.str(), &failed);
            }
            EXPECT_TRUE(FILE_is_disk_full_error(code)) << code;
            EXPECT_EQ(failed.rfind(dir.str() + folder, 0), 0u) << failed;
            for (const auto& e : std::filesystem::directory_iterator(dir.str() + folder)) {
                const std::string name = e.path().filename().string();
                // Nothing of the writer's own is left beside them.
                ASSERT_TRUE(whole.count(name)) << name;
                const std::string bytes = talvor_test::read_file(e.path());
                // The earlier bytes are a valid result only if there was an earlier file. A
                // mixture is allowed: when the second file fails, the first may be new already
                // while the second is still the old one.
                EXPECT_TRUE(bytes == whole[name] || (earlier_files && bytes == earlier)) << name << ": " << bytes;
            }
            // The listing above cannot see a file that is gone. When a file is being replaced, its
            // name must exist at every moment; when there was none before, it may be absent.
            for (const std::string& name : names)
                EXPECT_TRUE(!earlier_files || std::filesystem::exists(dir.str() + folder + name)) << name;
        }
    }
}

// Without a folder on the command line, a product disc with no installation known starts the
// full install on its welcome page (which names the disc's release); no disc and no installation
// open the menu for a new installation.
TEST_F(full_install, the_first_wizard_without_an_argument_follows_the_disc_and_the_known_installations)
{
    talvor_test::temp_dir mounts, discs;
    talvor_sample::release_options options;
    options.output_folder = discs.str() + "release";
    options.host = "127.0.0.1:9";
    talvor_sample::release_result release;
    std::string error;
    const auto files = talvor_sample::sample_release_demo_files(false);
    ASSERT_TRUE(talvor_sample::sample_release_build(options, files, files, &release, &error)) << error;
    // The release gives its disc folder with a trailing slash, while a mount point in the table is
    // written without one, so the last character is dropped.
    const std::string disc = release.disc_roots.at(0).substr(0, release.disc_roots[0].size() - 1);
    UTL_set_mounts_file(mounts.file("mountinfo"));
    // A line in the format of Linux's mountinfo: the fifth field is the mount point, and the file
    // system's type and the device follow the lone dash. The disc's line differs by its iso9660
    // type and by the sample's folder as its mount point.
    const std::string system_line = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    const struct {
        const char* name;
        bool disc;
        std::vector<std::string> known;
        std::string first_step;
    } rows[] = {
        {"disc, nothing installed", true, {}, "Main Menu - DVD"},
        {"no disc, nothing installed", false, {}, "Main Menu - No Existing Installation"},
        {"no disc, an installation", false, {"/inst/"}, "Main Menu - Existing Full Installation"},
        {"disc and an installation", true, {"/inst/"}, "Main Menu - Existing Full Installation"},
    };
    for (const auto& r : rows) {
        // Forgets the directory that the row before may have read from the disc; otherwise the row
        // without a disc could still see one.
        state.engine.m_directory.clear();
        talvor_test::write_file(mounts.file("mountinfo"),
                                system_line + (r.disc ? "30 1 11:0 / " + disc + " ro - iso9660 /dev/sr0 ro\n" : ""));
        state.installer.cmdline_install_path.clear();
        state.engine.m_known_installs = r.known;
        // Known installations are decisive: the last two rows give the same menu with and without
        // the disc. The disc matters only when nothing is installed.
        const std::unique_ptr<wizard_collection> w = INS_make_first_wizard(state);
        ASSERT_TRUE(w && w->first_step()) << r.name;
        EXPECT_EQ(w->first_step()->get_name(), r.first_step) << r.name;
        // The other rows end at a menu, whose page is not this test's subject.
        if (r.first_step != "Main Menu - DVD") continue;
        // The wizard is the program's first, so no menu step stands behind it.
        EXPECT_EQ(w->owner_step(), nullptr) << r.name;
        wizard_page page;
        w->first_step()->go(page);
        EXPECT_EQ(page.subtitle,
                  "Welcome to the Talvor 11 Installer. This installer will guide you through the "
                  "process of installing Talvor_11_DVD.")
            << r.name;
        // The welcome has index 0 in this form of the wizard, so index 1 is the fetch.
        EXPECT_EQ(page.next_step, wizard_target(w->steps()[1].get())) << r.name;
    }

    // A disc inserted while the welcome shows: the next frame forgets the directory read before
    // (here one from the network) and reads the disc.
    state.engine.m_known_installs.clear();
    talvor_test::write_file(mounts.file("mountinfo"), system_line);
    state.engine.m_directory.clear();
    full_install_wizard w(state, nullptr, false);
    wizard_func* welcome = w.first_step();
    welcome->enter();
    wizard_page page;
    welcome->go(page);
    EXPECT_EQ(page.subtitle,
              "Welcome to the Talvor 11 Installer. This installer will guide you through the process "
              "of installing Talvor 11.");
    // Plants a directory as if it had been read from the network. If the step did not clear it,
    // the mode would stay on the network and the welcome would not name the disc.
    state.engine.m_directory.m_mode = INS_MODE_NETWORK;
    state.engine.m_directory.m_remote_folder = "talvor11_final";
    talvor_test::write_file(mounts.file("mountinfo"),
                            system_line + "30 1 11:0 / " + disc + " ro - iso9660 /dev/sr0 ro\n");
    // The flag is raised by hand after the table has changed, because the step reads the table
    // when it sees the flag. It must also lower the flag, or each later frame would read the disc
    // again.
    wmgr_disc_inserted = 1;
    page.reset();
    welcome->go(page);
    EXPECT_EQ(wmgr_disc_inserted, 0);
    EXPECT_EQ(state.engine.m_directory.m_mode, INS_MODE_DISC);
    EXPECT_EQ(page.subtitle,
              "Welcome to the Talvor 11 Installer. This installer will guide you through the process "
              "of installing Talvor_11_DVD.");
    // The table lies in a temporary folder that goes with this test, so the path must not stay
    // behind. The marker name and the languages are cleared too, since they are held outside the
    // fixture's state.
    UTL_set_mounts_file("");
    UTL_disc_marker_name.clear();
    TRN_set_shell_language(0);
    TRN_use_english();
}

// "Run Talvor Now" starts the simulator of the new folder through the driver's launch: the
// executable of the platform whose files were installed (this machine's unless the user chose
// another), or the one the command line named. A start that fails keeps the result page and says
// why.
TEST_F(full_install, run_now_launches_the_new_installations_simulator)
{
    struct utsname u {};
    ASSERT_EQ(uname(&u), 0);
    // The name ends in the machine type that uname reports, so on an x86_64 machine it is
    // "Talvor-x86_64".
    const std::string own = std::string("Talvor-") + u.machine;
    const struct {
        int platform;  // -1: the default
        const char* named;
        std::string started;
    } cases[] = {{-1, "", own}, {0, "", own}, {2, "", "Talvor.exe"}, {2, "Talvor-custom", "Talvor-custom"}};
    // The four cases show the order of choice: a name from the command line comes before the
    // platform, as the last case has platform 2 and still starts "Talvor-custom". Without a name,
    // platform 2 gives "Talvor.exe", while 0 and the default give this machine's own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        // The platform and the name are kept in the state, so each case gets a new one and the
        // default platform stays untouched in the first.
        talvor_test::test_state fresh;
        if (c.platform >= 0) fresh.engine.m_target_platform = c.platform;
        fresh.installer.sim_exe_name = c.named;
        full_install_wizard w(fresh, nullptr, true);
        wizard_func* done = w.steps().back().get();
        fresh.engine.m_install_folder = "/inst/Talvor 11/";
        std::vector<std::string> launched;
        int quits = 0;
        // The launch callback records the path and returns a reason. Text in the answer means that
        // the start failed, which is the case this test needs: a success would end the installer
        // and leave no page to look at.
        ins_step_driver d(done, {[&] { ++quits; },
                                 [&](const std::string& path) {
                                     launched.push_back(path);
                                     return std::string("not an executable");
                                 },
                                 nullptr});
        talvor_test::alert_recorder alerts;
        // The driver's page is filled by a frame, so start and per_frame must come before the
        // choices are read or pressed.
        d.start();
        d.per_frame();
        ASSERT_EQ(d.page().choice_texts, std::vector<std::string>{"Run Talvor Now"});
        d.press_choice(0);
        EXPECT_EQ(launched, std::vector<std::string>{"/inst/Talvor 11/" + c.started});
        // After the failed start the result step is still current and nothing asked to quit. The
        // single alert tells the user, who can then try again.
        EXPECT_EQ(d.current(), done);
        EXPECT_EQ(quits, 0);
        ASSERT_EQ(alerts.alerts().size(), 1u);
        EXPECT_EQ(alerts.alerts()[0].lines[0], "The installer could not start Talvor.");
    }
}

// Too little free space holds Next back only for a wizard that asks for it; the full install
// leaves that to its scenery page.
TEST_F(full_install, too_little_space_holds_the_destination_only_when_the_wizard_requires_space)
{
    talvor_test::temp_dir dir;
    const struct {
        const char* name;
        int require_space;
        std::uint64_t free_bytes;
        bool next;
    } rows[] = {
        {"required, too little", 1, 0, false},
        {"required, plenty", 1, 1ull << 40, true},
        {"not required, too little", 0, 0, true},
    };
    for (const auto& r : rows) {
        // A wizard with the destination as its only step. Nothing follows it, so an open Next
        // shows as wizard_step_quit, which the last check relies on. The wizard owns the step; the
        // member is a plain pointer to it.
        struct one_step : wizard_collection {
            one_step(INS_state& state, int require_space) : wizard_collection(state, nullptr)
            {
                step = add_step(std::make_unique<any_pick_install>(
                    this, any_pick_install::options{
                              .require_space = require_space != 0, .base_files_only = true, .texts = k_texts}));
            }
            any_pick_install* step;
        } w(state, r.require_space);
        // The volume reports 2 TiB in total and the row's free bytes, 0 or 1 TiB. The provider is
        // shared by the program, so the one found is kept and put back before the checks.
        const INS_disk_space_provider before = INS_set_disk_space_provider(
            INS_fixed_disk_space(1ull << 41, r.free_bytes));
        w.step->parent_folder() = dir.str();
        w.step->enter();
        wizard_page page;
        w.step->go(page);
        // Whatever the release needs, the volume must hold more than nothing.
        state.engine.m_totals.m_disk_kib = 4;
        // The release now needs 4 KiB: more than the 0 bytes of the first and third rows, and far
        // less than the 1 TiB of the second.
        page.reset();
        w.step->go(page);
        INS_set_disk_space_provider(before);
        // The location is valid in each row, so only the space rule can be what closes Next. It
        // does so in the first row and not in the third, which has the same free bytes but does
        // not require them.
        EXPECT_EQ(w.step->location_status(), INS_PATH_VALID) << r.name;
        EXPECT_EQ(page.next_step == wizard_step_quit, r.next) << r.name;
    }
}
