// The wizard machinery without a window: the installation argument, the choice of the first
// wizard, the Back and Next walks, the step driver's moves and launches, and the texts and
// answers the update's steps and dialogs give.
#include "app/Installer-f/dialogs/abort_dialog.h"
#include "app/Installer-f/dialogs/file_modified_dialog.h"
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/texts/INS_failure_advice.h"
#include "app/Installer-f/texts/INS_sentences.h"
#include "app/Installer-f/steps/any_get_install_info_net.h"
#include "app/Installer-f/steps/any_run_install.h"
#include "app/Installer-f/steps/result_step.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/utils/download_directory.h"
#include "app/Installer-f/wizard/INS_installer_state.h"
#include "app/Installer-f/wizard/INS_progress_log.h"
#include "app/Installer-f/wizard/declared_step.h"
#include "app/Installer-f/wizard/ins_step_driver.h"
#include "app/Installer-f/wizards/INS_first_wizard.h"
#include "app/Installer-f/wizards/full_install_wizard.h"
#include "app/Installer-f/wizards/net_update_wizard.h"
#include "core/GUI/GUI_controller.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_folder_check.h"
#include "core/installer/INS_hooks.h"
#include "core/installer/INS_installation_folder.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_runtime.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/app/wizard_test_support.h"
#include "tests/installer/data_test_util.h"
#include "tests/installer/path_adversary.h"
#include "tests/support/test_support.h"
#include "tools/http_server/test_http_server.h"
#include "tools/sample_release/sample_release.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// A step whose answers the test sets.
class fake_step : public wizard_func {
public:
    fake_step(wizard_collection* w, const std::string& title, bool skips = false)
        : wizard_func(w, title, title), m_skips(skips)
    {
    }
    wizard_target go(wizard_page& page) override
    {
        page.title = get_title();
        page.back_step = previous();
        page.next_step = next();
        page.choice_steps = choices;
        ++gone;
        return go_answer.is_none() ? wizard_target(this) : go_answer;
    }
    wizard_target enter() override
    {
        ++entered;
        return enter_answer.is_none() && !enter_none ? wizard_target(this) : enter_answer;
    }
    void leave() override { ++left; }
    bool can_leave(wizard_move_reason) override
    {
        ++asked;
        return may_leave;
    }
    wizard_target on_cancel() override { return cancel_answer; }
    bool skip_on_back() override { return m_skips; }

    wizard_target go_answer, enter_answer, cancel_answer = wizard_step_quit;
    std::vector<wizard_target> choices;
    bool enter_none = false;
    bool may_leave = true;
    int gone = 0, entered = 0, left = 0, asked = 0;

private:
    bool m_skips;
};

struct fake_wizard : wizard_collection {
    explicit fake_wizard(INS_state& state, wizard_func* owner = nullptr) : wizard_collection(state, owner) {}
    fake_step* add(const std::string& title, bool skips = false)
    {
        return add_step(std::make_unique<fake_step>(this, title, skips));
    }
};

// A run step and its result page, on a driver started on the run that counts its quits.
struct run_then_result {
    run_then_result() { d.start(); }
    struct parts_of {
        fake_step* run;
        fake_step* result;
        int& quits;
        ins_step_driver& d;
    };
    parts_of parts() { return {run, result, quits, d}; }

    INS_state state;
    fake_wizard w{state};
    fake_step* run = w.add("Run");
    fake_step* result = w.add("Result");
    int quits = 0;
    ins_step_driver d{run, {[this] { ++quits; }, nullptr, nullptr}};
};

std::vector<std::string> s_alerts;
void record_alert(const std::string& l1, const std::string& l2, const std::string& l3, const std::string&, int,
                  const char*, int)
{
    s_alerts.push_back(l1 + "|" + l2 + "|" + l3);
}

}  // namespace

TEST(installer_wizard, the_installation_argument_takes_prefixes_in_order_and_names_a_folder_or_the_executable)
{
    talvor_test::temp_dir dir;
    const std::string existing = dir.str() + "existing";
    std::filesystem::create_directory(existing);
    const std::string exe = existing + "/Talvor.exe";
    talvor_test::write_file(exe, "#!/bin/sh\n");
    const struct {
        std::string text;
        bool scenery;
        int betas;
        std::string folder, exe;
    } cases[] = {
        {"", false, -1, "", ""},
        {"SCNBTA/home/u/T 11/", true, 1, "/home/u/T 11/", ""},
        {"BTASCN/x/", false, 1, std::filesystem::current_path().string() + "/SCN/x/", ""},
        // Three characters take no prefix, and a prefix alone names no folder.
        {"SCN", false, 0, "", ""},
        // Only an existing file is the executable; any other path is the folder itself, so a new
        // installation's folder never turns into its parent.
        {exe, false, 0, existing + "/", "Talvor.exe"},
        {"SCNBTA" + exe, true, 1, existing + "/", "Talvor.exe"},
        {"/home/u/T 11/Talvor.exe", false, 0, "/home/u/T 11/Talvor.exe/", ""},
        {"/home/u/T 11", false, 0, "/home/u/T 11/", ""},
        {"Games/Talvor", false, 0, std::filesystem::current_path().string() + "/Games/Talvor/", ""},
        {existing, false, 0, existing + "/", ""},
        {"/tmp/a b/", false, 0, "/tmp/a b/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const INS_installation_argument a = INS_parse_installation_argument(c.text);
        EXPECT_EQ(a.scenery, c.scenery);
        EXPECT_EQ(a.betas, c.betas);
        EXPECT_EQ(a.folder, c.folder);
        EXPECT_EQ(a.exe_name, c.exe);
    }
    // A saved beta choice is cleared by an argument without the prefix, kept without an argument.
    g_get_beta = true;
    INS_installer_state state;
    INS_apply_installation_argument(state, INS_parse_installation_argument(""));
    EXPECT_TRUE(g_get_beta);
    INS_apply_installation_argument(state, INS_parse_installation_argument("/x/"));
    EXPECT_FALSE(g_get_beta);
}

TEST(installer_wizard, the_first_wizard_follows_argument_disc_and_known_installations)
{
    using k = INS_first_wizard_kind;
    const struct {
        const char* folder;
        bool scenery, disc, known;
        k expected;
    } cases[] = {
        {"/x/", true, true, true, k::scenery},        {"/x/", false, true, true, k::network_update},
        {"", true, true, false, k::full_install},     {"", false, true, true, k::menu_existing},
        {"", false, false, false, k::menu_brand_new}, {"", false, false, true, k::menu_existing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(INS_choose_first_wizard(c.folder, c.scenery, c.disc, c.known), c.expected)
            << c.folder << c.scenery << c.disc << c.known;
}

TEST(installer_wizard, next_and_back_walk_the_steps_passing_over_work_steps)
{
    INS_state state;
    fake_wizard menu(state);
    fake_step* menu_step = menu.add("Menu");
    fake_wizard w(state, menu_step);
    fake_step* a = w.add("A");
    fake_step* b = w.add("B", true);
    fake_step* c = w.add("C", true);
    fake_step* d = w.add("D");
    fake_wizard other(state);
    fake_step* stranger = other.add("X");
    const struct {
        const wizard_func* from;
        wizard_target next, back;
    } cases[] = {
        {a, b, menu_step},
        {b, c, a},
        {c, d, a},
        {d, wizard_step_quit, a},
        {stranger, wizard_step_none, wizard_step_none},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.from->get_title());
        EXPECT_TRUE(w.next_step(t.from) == t.next);
        EXPECT_TRUE(w.previous_step(t.from) == t.back);
    }
    // Every earlier step skips: Back leads out to the owner.
    fake_wizard skipping(state, menu_step);
    skipping.add("S1", true);
    fake_step* last = skipping.add("S2");
    EXPECT_TRUE(skipping.previous_step(last) == wizard_target(menu_step));
}

TEST(installer_wizard, a_declared_step_fills_its_page_from_its_declaration)
{
    INS_state state;
    wizard_collection w(state, nullptr);
    auto* first = w.add_step(std::make_unique<fake_step>(&w, "First"));
    bool ready = false;
    int entered = 0, screens = 0;
    std::vector<std::string> order;
    wizard_func* step = INS_declare_step(w, {.name = "Declared",
                                             .title = "Pick",
                                             .subtitle =
                                                 [&] {
                                                     order.push_back("subtitle");
                                                     return std::string("Say");
                                                 },
                                             .can_go_next =
                                                 [&] {
                                                     order.push_back("rule");
                                                     return ready;
                                                 },
                                             .screen =
                                                 [&] {
                                                     ++screens;
                                                     return std::unique_ptr<gui_widget_controller>();
                                                 },
                                             .on_enter = [&] { ++entered; },
                                             .before_page = [&] { order.push_back("work"); }});
    auto* last = w.add_step(std::make_unique<fake_step>(&w, "Last"));
    EXPECT_EQ(step->get_name(), "Declared");
    EXPECT_EQ(step->get_title(), "Pick");
    EXPECT_EQ(step->enter(), wizard_target(step));
    EXPECT_EQ(entered, 1);
    wizard_page page;
    EXPECT_EQ(step->go(page), wizard_target(step));
    EXPECT_EQ(order, (std::vector<std::string>{"work", "subtitle", "rule"})) << "the frame's work comes first";
    EXPECT_EQ(page.title, "Pick") << "the title stands in for a missing heading";
    EXPECT_EQ(page.subtitle, "Say");
    EXPECT_EQ(page.back_step, wizard_target(first));
    EXPECT_TRUE(page.next_step.is_none()) << "the rule holds Next";
    EXPECT_EQ(page.show_settings, 0);
    ready = true;
    page.reset();
    step->go(page);
    EXPECT_EQ(page.next_step, wizard_target(last));
    EXPECT_EQ(step->create_ui(), nullptr);
    EXPECT_EQ(screens, 1);

    wizard_func* bare = INS_declare_step(
        w, {.name = "Bare", .title = "Bare", .page_title = "Heading", .show_settings = true});
    page.reset();
    bare->go(page);
    EXPECT_EQ(page.title, "Heading");
    EXPECT_EQ(page.subtitle, "");
    EXPECT_EQ(page.show_settings, 1);
    EXPECT_EQ(page.next_step, wizard_step_quit) << "no rule: Next always goes on";
    EXPECT_EQ(bare->create_ui(), nullptr);
}

TEST(installer_wizard, the_driver_follows_redirects_to_real_steps_only_and_asks_before_the_users_moves)
{
    INS_state state;
    fake_wizard w(state);
    fake_step* a = w.add("A");
    fake_step* b = w.add("B");
    fake_step* c = w.add("C");
    int quits = 0;
    ins_step_driver d(a, {[&] { ++quits; }, nullptr, nullptr});
    d.start();
    EXPECT_EQ(d.current(), a);

    // B redirects to C on entry: C becomes current, B never does.
    b->enter_answer = c;
    d.go_to_step(b, reason_forward);
    EXPECT_EQ(d.current(), c);
    EXPECT_EQ(a->left, 1);

    // An entry that answers none keeps the step entered: none never becomes current.
    a->enter_none = true;
    d.go_to_step(a, reason_back);
    EXPECT_EQ(d.current(), a);

    // A refusal keeps the step; the step's own move is not asked.
    a->may_leave = false;
    d.go_to_step(c, reason_back);
    EXPECT_EQ(d.current(), a);
    a->go_answer = b;
    b->enter_answer = {};
    d.per_frame();
    EXPECT_EQ(d.current(), b);

    // The step list and the page follow the current step; Next on the last step quits unasked.
    d.per_frame();
    EXPECT_EQ(d.step_titles().size(), 3u);
    EXPECT_EQ(d.current_index(), 1);
    d.go_to_step(c, reason_forward);
    c->may_leave = false;
    d.per_frame();
    EXPECT_TRUE(d.page().next_step == wizard_step_quit);
    d.press_next();
    EXPECT_EQ(quits, 1);
    d.press_cancel();
    EXPECT_EQ(quits, 1) << "Cancel asks the step, which refuses";
}

// The step list ticks the steps that ran and were passed: a failure's jump to the result leaves
// the steps it jumped over, and the failed step, unticked.
TEST(installer_wizard, the_step_list_ticks_only_the_steps_that_ran)
{
    INS_state state;
    fake_wizard w(state);
    fake_step* welcome = w.add("Welcome");
    fake_step* servers = w.add("Check Servers", true);
    w.add("Scan Existing Files", true);
    fake_step* disk = w.add("Check Disk Space");
    w.add("Install");
    fake_step* finish = w.add("Finish");
    ins_step_driver d(welcome);
    d.start();
    const auto ticks = [&] {
        std::string out;
        for (std::size_t i = 0; i < w.steps().size(); ++i) out += d.step_done(i) ? 'x' : '.';
        return out;
    };
    EXPECT_EQ(ticks(), "......");
    d.per_frame();
    d.press_next();
    ASSERT_EQ(d.current(), servers);
    // The fetch fails: the wizard holds its error and jumps to the result.
    w.error_code = 0x10000007u;
    servers->go_answer = finish;
    d.per_frame();
    ASSERT_EQ(d.current(), finish);
    d.per_frame();  // the frame the window draws the list in
    EXPECT_EQ(ticks(), "x.....");

    // Run again from the start: every step runs, the disk check finds nothing to do and jumps
    // past the install.
    w.error_code = 0;
    d.go_to_step(welcome, reason_back);
    d.per_frame();
    EXPECT_EQ(ticks(), "......") << "the steps after the current one run again";
    servers->go_answer = {};
    d.press_next();
    for (wizard_func* s : {w.steps()[1].get(), w.steps()[2].get()}) {
        static_cast<fake_step*>(s)->go_answer = w.next_step(s);
        d.per_frame();
    }
    ASSERT_EQ(d.current(), disk);
    disk->go_answer = finish;
    d.per_frame();
    ASSERT_EQ(d.current(), finish);
    d.per_frame();
    EXPECT_EQ(ticks(), "xxxx..");
}

TEST(installer_wizard, a_step_left_for_quit_is_never_driven_again_nor_moved_on)
{
    // Cancel, the window's close, and a move to quit that the page offers. The step's own answer
    // would move on to the next step, as a run that finished does.
    const struct {
        const char* name;
        std::function<void(ins_step_driver&)> leave;
    } ways[] = {
        {"cancel", [](ins_step_driver& d) { d.press_cancel(); }},
        {"quit command", [](ins_step_driver& d) { d.press_quit(); }},
        {"choice of quit", [](ins_step_driver& d) { d.press_choice(0); }},
        {"move to quit", [](ins_step_driver& d) { d.go_to_step(wizard_step_quit, reason_forward); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        run_then_result r;
        auto [run, result, quits, d] = r.parts();
        run->choices = {wizard_step_quit};
        d.per_frame();
        // Were the step driven again, its answer would move on: a stopped run's next poll answers done.
        run->go_answer = result;
        way.leave(d);
        EXPECT_EQ(run->left, 1);
        EXPECT_EQ(quits, 1);
        const int gone = run->gone;
        for (int frame = 0; frame < 3; ++frame) d.per_frame();
        d.press_next();
        d.press_back();
        d.press_choice(0);
        EXPECT_EQ(run->gone, gone) << "a left step was driven again";
        EXPECT_EQ(d.current(), run);
        EXPECT_EQ(result->entered, 0);
        // Asked to end again, the program ends without asking the step a second time.
        run->may_leave = false;
        d.press_cancel();
        EXPECT_EQ(quits, 2);
        EXPECT_EQ(run->left, 1);
    }
}

// Cancel Installation leads where its step says once the step agreed (an update's run: its
// result page, which says what the stop left), asking the step once; the quit command (the
// window's close) ends the installer whatever the step would lead to.
TEST(installer_wizard, cancel_leads_to_the_page_its_step_names_and_the_quit_command_ends_the_installer)
{
    for (const bool button : {true, false}) {
        SCOPED_TRACE(button ? "Cancel Installation" : "the quit command");
        run_then_result r;
        auto [run, result, quits, d] = r.parts();
        run->cancel_answer = result;
        run->may_leave = false;
        button ? d.press_cancel() : d.press_quit();
        EXPECT_EQ(d.current(), run) << "the step refused";
        EXPECT_EQ(run->left + result->entered + quits, 0);
        run->may_leave = true;
        button ? d.press_cancel() : d.press_quit();
        EXPECT_EQ(run->asked, 2);
        EXPECT_EQ(run->left, 1);
        EXPECT_EQ(d.current(), button ? result : run);
        EXPECT_EQ(result->entered, button ? 1 : 0);
        EXPECT_EQ(quits, button ? 0 : 1);
    }
}

TEST(installer_wizard, a_failed_launch_raises_one_alert_naming_the_path_and_is_not_retried_by_itself)
{
    s_alerts.clear();
    const MACIBM_alert_fn previous = MACIBM_set_alert_hook(&record_alert);
    INS_state state;
    fake_wizard w(state);
    fake_step* a = w.add("A");
    int launches = 0;
    ins_step_driver d(a, {[] {},
                          [&](const std::string&) {
                              ++launches;
                              return std::string("No such file or directory");
                          },
                          nullptr});
    d.start();
    state.engine.m_install_folder = "/nowhere/";
    a->go_answer = wizard_step_launch;
    for (int frame = 0; frame < 5; ++frame) d.per_frame();
    EXPECT_EQ(launches, 1);
    ASSERT_EQ(s_alerts.size(), 1u);
    EXPECT_NE(s_alerts[0].find("/nowhere/Talvor-"), std::string::npos) << s_alerts[0];
    EXPECT_NE(s_alerts[0].find("No such file or directory"), std::string::npos) << s_alerts[0];
    EXPECT_EQ(d.current(), a);
    // The user asks again: one more try.
    a->go_answer = {};
    d.per_frame();
    d.go_to_step(wizard_step_launch, reason_forward);
    EXPECT_EQ(launches, 2);
    MACIBM_set_alert_hook(previous);
}

// The update's welcome page waits for the user while the frames go on: the log names it once, not
// once a second. A change is logged a second after the last line at the earliest, and once.
TEST(installer_wizard, a_waiting_page_logs_its_progress_line_once_and_each_change_once)
{
    talvor_test::temp_dir dir;
    talvor_test::log_capture log;
    talvor_test::test_state state;
    net_update_wizard update(state, dir.str(), nullptr);
    ins_step_driver driver(update.first_step());
    driver.start();
    const std::string welcome = INS_progress_shown(driver, false);
    ASSERT_FALSE(welcome.empty());
    INS_progress_log progress;
    // Two minutes of frames, half a second apart on the run's clock.
    std::uint64_t now = 1000000;
    for (int frame = 0; frame < 240; ++frame, now += 500000) progress.frame(now, 20, INS_progress_shown(driver, false));
    EXPECT_EQ(talvor_test::count_of(log.text(), "Update progress: "), 1u) << log.text();
    EXPECT_EQ(talvor_test::count_of(log.text(), "Update progress: 20%, " + welcome), 1u) << log.text();

    struct step {
        double seconds;
        int percent;
        const char* shown;
        bool logged;
    };
    const step steps[] = {
        {1.0, 20, "Welcome", true},   {1.5, 20, "Welcome", false},  {60.0, 20, "Welcome", false},
        {60.2, 21, "Welcome", true},  {60.5, 22, "Welcome", false}, {61.3, 22, "Welcome", true},
        {75.0, 22, "Welcome", false}, {75.1, 22, "Fetch", true},    {76.5, 22, "Fetch", false},
    };
    INS_progress_log fresh;
    for (const step& s : steps)
        EXPECT_EQ(fresh.frame(static_cast<std::uint64_t>(s.seconds * 1e6), s.percent, s.shown), s.logged)
            << s.seconds << " " << s.percent << " " << s.shown;
}

// The update as the program runs it, Continue pressed on every page that offers it: scenery it
// cannot list ends the wizard at its result with that error and the folder, before anything is
// deleted (it would otherwise remove every installed tile and report the update complete).
namespace {
// The sample release on a local server, and an installation of it in a folder of its own.
struct installed_release {
    installed_release()
    {
        talvor_sample::release_options how;
        how.output_folder = release.str();
        how.host = server.host();
        how.make_discs = false;
        std::string error;
        talvor_sample::release_result built;
        const auto files = talvor_sample::sample_release_demo_files(false);
        EXPECT_TRUE(talvor_sample::sample_release_build(how, files, files, &built, &error)) << error;
        for (const auto& f : files)
            if (!f.gone && ((f.flags & 3) == 0 || (f.flags & 3) == state.engine.m_target_platform))
                talvor_test::write_file(inst.file(f.path), f.bytes);
    }
    ~installed_release() { server.stop(); }
    std::map<std::string, std::string> files_under() const
    {
        std::map<std::string, std::string> found;
        std::error_code unreadable;  // a link that loops is no file
        for (const auto& e : std::filesystem::recursive_directory_iterator(inst.path()))
            if (e.is_regular_file(unreadable)) found[e.path().string()] = talvor_test::read_file(e.path());
        return found;
    }
    // Runs the network update of the installation on the driver, pressing Next wherever a page
    // offers it, until the wizard holds an error.
    static void update_until_error(net_update_wizard& update, ins_step_driver& driver)
    {
        driver.start();
        const wizard_func* seen = nullptr;
        for (int frame = 0; frame < 60000 && update.error_code == 0; ++frame) {
            driver.per_frame();
            if (driver.current() == seen && driver.page().next_step.is_step()) driver.press_next();
            seen = driver.current();
            usleep(1000);
        }
    }
    // Runs the network update of the installation, pressing Next wherever a page offers it, until
    // it reaches its result page.
    void update(net_update_wizard& update, std::string* result_text = nullptr)
    {
        ins_step_driver driver(update.first_step());
        driver.start();
        const wizard_func* result = update.last_step().step;
        const wizard_func* seen = nullptr;
        for (int frame = 0; frame < 60000 && driver.current() != result; ++frame) {
            driver.per_frame();
            if (driver.current() == seen && driver.page().next_step.is_step()) driver.press_next();
            seen = driver.current();
            usleep(1000);
        }
        EXPECT_EQ(driver.current(), result);
        // The result page's text, as its first frame shows it.
        driver.per_frame();
        if (result_text) *result_text = driver.page().subtitle;
    }

    talvor_test::temp_dir release, inst;
    talvor_test::test_http_server server{release.str()};
    const talvor_test::options_guard options{"--pref:_lookup_host=" + server.host()};
    talvor_test::test_state state;
};
}  // namespace

TEST(installer_wizard, an_update_whose_scenery_cannot_be_listed_ends_with_its_error_and_deletes_nothing)
{
    installed_release installed;
    const auto before = installed.files_under();
    static std::string s_refused;
    s_refused = installed.inst.str() + "Global Scenery/";
    // Listed in the folder the update holds since its scan, by the folder's own name.
    FILE_set_fault_hook([](FILE_operation op, const char* path) {
        return op == FILE_OP_LIST && std::string_view(path).ends_with("/Global Scenery/") ? EACCES : 0;
    });
    net_update_wizard update(installed.state, installed.inst.str(), nullptr);
    installed.update(update);
    FILE_reset_hooks();
    EXPECT_EQ(update.error_code, UTL_err_from_errno_system(EACCES)) << update.error_message;
    EXPECT_NE(update.error_message.find(s_refused), std::string::npos) << update.error_message;
    EXPECT_EQ(installed.files_under(), before);
}

// A folder of the installation that cannot be read stops the update before it deletes anything,
// and the result names the folder with a readable reason: here one that loops back on itself.
TEST(installer_wizard, an_update_that_cannot_read_a_folder_names_it)
{
    installed_release installed;
    const std::string folder = installed.inst.str() + "Resources";
    std::filesystem::remove_all(folder);
    std::filesystem::create_symlink("Resources", folder);
    const auto before = installed.files_under();
    net_update_wizard update(installed.state, installed.inst.str(), nullptr);
    installed.update(update);
    EXPECT_EQ(update.error_code, UTL_err_from_errno(ELOOP)) << update.error_message;
    EXPECT_EQ(update.error_message, "Too many levels of symbolic links (" + folder + "/)");
    EXPECT_EQ(installed.files_under(), before);
}

// A list of known installations that cannot be written does not stop the update, but its user
// is told, naming the list, and the run is marked to end non-zero.
TEST(installer_wizard, an_installation_that_cannot_be_registered_is_updated_and_the_user_told)
{
    installed_release installed;
    const talvor_test::temp_dir data;
    const talvor_test::env_guard xdg("XDG_DATA_HOME", data.path().string());
    const std::string list = data.file("talvor_install_11.txt");
    std::filesystem::create_directories(list);  // a folder where the list belongs
    // A file to bring back, so that the update runs its install.
    const auto before = installed.files_under();
    std::filesystem::remove(before.begin()->first);
    s_alerts.clear();
    const MACIBM_alert_fn saved = MACIBM_set_alert_hook(&record_alert);
    net_update_wizard update(installed.state, installed.inst.str(), nullptr);
    installed.update(update);
    MACIBM_set_alert_hook(saved);
    EXPECT_EQ(update.error_code, 0u) << update.error_message;
    EXPECT_TRUE(update.registration_failed);
    ASSERT_EQ(s_alerts.size(), 1u);
    EXPECT_EQ(s_alerts[0].find("This copy of Talvor could not be added to the list of installations"), 0u)
        << s_alerts[0];
    EXPECT_NE(s_alerts[0].find(list), std::string::npos) << s_alerts[0];
    EXPECT_TRUE(std::filesystem::is_directory(list));
    EXPECT_EQ(installed.files_under(), before);
}

// The update that finishes a killed new installation fails at one of its last writes: the disk
// fills as the last preference file goes into place, or the mark of the unfinished installation
// cannot be removed. The run fails naming the file, its result page says that the installation
// is not complete and how to finish it, no preference file is left empty, and the mark stays, so
// the next start offers to finish the installation; its update, with nothing left to fetch,
// finishes it.
TEST(installer_wizard, an_update_whose_last_write_fails_fails_and_leaves_its_installation_marked_unfinished)
{
    static std::string s_failing, s_below;
    static FILE_operation s_operation;
    static int s_error;
    const struct {
        const char* name;
        FILE_operation operation;
        std::string file;
        int error;
    } rows[] = {
        {"the last preference file", FILE_OP_RENAME, "Output/preferences/Talvor.prf", ENOSPC},
        {"the mark's removal", FILE_OP_DELETE, INS_install_marker_file, EACCES},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        installed_release installed;
        const std::string folder = installed.inst.str();
        // Killed after it installed all but one file: the usage choice is in its mark.
        const auto files = installed.files_under();
        std::filesystem::remove(files.begin()->first);
        INS_install_marker marker;
        marker.usage_choice = 1;
        marker.tiles = {{9, 12}, {10, 13}, {18, 14}};
        ASSERT_TRUE(INS_mark_install_in_progress(folder, marker));
        s_failing = folder + row.file;
        // The run writes in the folder it holds, by the folder's own name: the file is known by
        // its place in the folder.
        s_below = "/" + row.file;
        s_operation = row.operation;
        s_error = row.error;
        FILE_set_fault_hook([](FILE_operation op, const char* path) {
            return op == s_operation && std::string_view(path).ends_with(s_below) ? s_error : 0;
        });
        net_update_wizard update(installed.state, folder, nullptr);
        std::string page;
        installed.update(update, &page);
        FILE_reset_hooks();
        EXPECT_NE(update.error_code, 0u);
        EXPECT_NE(update.error_message.find(s_failing), std::string::npos) << update.error_message;
        EXPECT_NE(page.find("Talvor 11 is not completely installed in " + folder +
                            ". To finish the installation, "
                            "start the installer again and choose “Update Talvor”."),
                  std::string::npos)
            << page;
        EXPECT_TRUE(INS_folder_is_interrupted_install(folder));
        EXPECT_EQ(installed.files_under().size(), files.size() + (row.operation == FILE_OP_DELETE ? 3 : 2));
        for (const auto& [path, bytes] : installed.files_under()) {
            if (path.find("/Output/preferences/") == std::string::npos) continue;
            EXPECT_EQ(talvor_test::pref_lines_of(path, {"_send_analytics", "_lang"}).size(), 3u) << path;
        }

        net_update_wizard again(installed.state, folder, nullptr);
        installed.update(again);
        EXPECT_EQ(again.error_code, 0u) << again.error_message;
        EXPECT_FALSE(INS_folder_is_interrupted_install(folder));
        EXPECT_EQ(installed.files_under().size(), files.size() + 2);
        EXPECT_EQ(talvor_test::pref_lines_of(folder + "Output/preferences/Talvor.prf", {"_lang"}).size(), 3u);
    }
}

// The mark of an unfinished installation that cannot be put on disk (a disk error as the file
// system syncs) stops the run before its first file, and whoever runs it reads the mark's file
// and the system's words for the reason: in an alert when someone watches the window, and in the
// error that a run nobody watches ends with on the standard error. Never a bare code.
TEST(installer_wizard, a_mark_that_cannot_reach_the_disk_is_told_with_its_file_and_reason)
{
    static std::string s_failing;
    const struct {
        const char* name;
        bool watched;
    } rows[] = {{"in the window", true}, {"nobody watching", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        installed_release installed;
        const std::string folder = installed.inst.str();
        // A run began it and was killed: the update finishes it, marking it again first.
        std::filesystem::remove(installed.files_under().begin()->first);
        ASSERT_TRUE(INS_mark_install_in_progress(folder, INS_install_marker{}));
        s_failing = folder + INS_install_marker_file;
        // Written in the folder the run holds, by the folder's own name.
        FILE_set_fault_hook([](FILE_operation op, const char* path) {
            return op == FILE_OP_SYNC_FILE_SYSTEM &&
                           std::string_view(path).ends_with(std::string("/") + INS_install_marker_file)
                       ? EIO
                       : 0;
        });
        INS_set_run_give_up_seconds(row.watched ? 0 : 600);
        s_alerts.clear();
        const MACIBM_alert_fn saved = MACIBM_set_alert_hook(&record_alert);
        net_update_wizard update(installed.state, folder, nullptr);
        ins_step_driver driver(update.first_step());
        installed.update_until_error(update, driver);
        MACIBM_set_alert_hook(saved);
        INS_set_run_give_up_seconds(0);
        FILE_reset_hooks();
        const std::string told = s_failing + " could not be written: Input/output error";
        EXPECT_EQ(update.error_message, told);
        EXPECT_EQ(s_alerts, row.watched ? std::vector<std::string>{told + "||"} : std::vector<std::string>{});
        EXPECT_NE(driver.current(), update.last_step().step) << "the run went back, not on to its result";
        EXPECT_TRUE(INS_folder_is_interrupted_install(folder));
    }
}

// A folder of the user's where the release has a file: the update names the folder and says to
// move it away, before it changes anything, and the folder keeps what it holds.
TEST(installer_wizard, a_folder_of_the_users_in_a_files_place_is_named_before_anything_changes)
{
    installed_release installed;
    const std::string folder = installed.inst.str(), place = folder + "Resources/settings.txt";
    std::filesystem::remove(place);
    std::filesystem::create_directories(place);
    talvor_test::write_file(place + "/mine.txt", "mine");
    const auto before = installed.files_under();
    INS_set_run_give_up_seconds(600);
    net_update_wizard update(installed.state, folder, nullptr);
    ins_step_driver driver(update.first_step());
    installed.update_until_error(update, driver);
    INS_set_run_give_up_seconds(0);
    EXPECT_EQ(update.error_code, UTL_err_from_errno_system(EISDIR));
    EXPECT_EQ(update.error_message, INS_folder_in_file_place_text(place));
    EXPECT_EQ(installed.files_under(), before);
    EXPECT_FALSE(INS_folder_is_interrupted_install(folder));
}

// A window's update holds the folder it scanned while its pages wait for the user. Another process
// renames the folder away and puts a folder of the user's at its path, or points a link on the way
// at the user's other folder, while the update waits on "Welcome" (before its scan) or on "Check
// Disk Space" (after it); Continue then writes nothing into the user's folder, even with the
// changed-file question answered "Overwrite" for the user's file of a release file's name, nor
// into the installation moved away: the run refuses, says so in an alert and ends with an error.
TEST(installer_wizard, a_window_update_writes_nothing_into_a_folder_put_at_its_path_while_a_page_waits)
{
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        const char* page;  // the title of the page the update waits on when the other process acts
        bool swap;         // the folder renamed away, else the link re-pointed
        const char* says;
    } rows[] = {
        {"renamed away on Welcome", "Welcome", true, "changed after it was chosen"},
        {"a link re-pointed on Welcome", "Welcome", false, "changed after it was chosen"},
        {"renamed away on Check Disk Space", "Check Disk Space", true, "no longer leads to the folder"},
        {"a link re-pointed on Check Disk Space", "Check Disk Space", false, "no longer leads to the folder"},
    };
    const auto files_of = [](const std::string& folder) {
        std::map<std::string, std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) found[e.path().string()] = talvor_test::read_file(e.path());
        return found;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        installed_release installed;
        const talvor_test::temp_dir place;
        const std::string parent = place.str();
        fs::create_directories(parent + "A");
        fs::copy(installed.inst.path(), parent + "A/inst", fs::copy_options::recursive);
        // A file to fetch: the update has something to write.
        fs::remove(parent + "A/inst/Talvor-x86_64");
        const auto users = [](const std::string& folder) {
            talvor_test::write_file(folder + "letter.txt", "Dear Sir");
            talvor_test::write_file(folder + "Resources/settings.txt", "mine");
        };
        users(parent + "B/inst/");
        fs::create_directory_symlink("A", parent + "L");
        const std::string folder = parent + (row.swap ? "A/inst/" : "L/inst/");
        const std::string users_folder = parent + (row.swap ? "A/inst/" : "B/inst/");
        const std::string installation = parent + (row.swap ? "A/away/" : "A/inst/");
        const talvor_test::path_adversary adversary(parent, row.swap, 0, users);
        const INS_file_modified_fn kept = INS_set_file_modified_hook([](const std::string&, int) { return 0; });
        s_alerts.clear();
        const MACIBM_alert_fn saved = MACIBM_set_alert_hook(&record_alert);
        net_update_wizard update(installed.state, folder, nullptr);
        ins_step_driver driver(update.first_step());
        driver.start();
        const wizard_func* result = update.last_step().step;
        const wizard_func* seen = nullptr;
        std::map<std::string, std::string> users_files, installed_files;
        for (int frame = 0; frame < 60000 && driver.current() != result && update.error_code == 0; ++frame) {
            driver.per_frame();
            if (!talvor_test::path_adversary::acted && driver.current()->get_title() == row.page) {
                talvor_test::path_adversary::act_now();
                users_files = files_of(users_folder);
                installed_files = files_of(installation);
            }
            if (driver.current() == seen && driver.page().next_step.is_step()) driver.press_next();
            seen = driver.current();
            usleep(1000);
        }
        MACIBM_set_alert_hook(saved);
        INS_set_file_modified_hook(kept);
        ASSERT_TRUE(talvor_test::path_adversary::acted);
        EXPECT_NE(update.error_code, 0u) << "the run went on into " << users_folder;
        EXPECT_NE(update.error_message.find(row.says), std::string::npos) << update.error_message;
        EXPECT_NE(update.error_message.find(folder), std::string::npos) << update.error_message;
        EXPECT_TRUE(files_of(users_folder) == users_files) << "written into the user's " << users_folder;
        EXPECT_TRUE(files_of(installation) == installed_files) << "written into " << installation;
        EXPECT_FALSE(INS_folder_is_interrupted_install(users_folder));
        EXPECT_EQ(s_alerts.size(), 1u);
        for (const std::string& alert : s_alerts) EXPECT_NE(alert.find(row.says), std::string::npos) << alert;
    }
}

// Cancel Installation during an update, answered with a stop (nobody is asked without a window):
// the run stops and the wizard ends on its result page, which says what the stop left, with no
// technical detail nor support, instead of ending the installer. An update that wrote a file is
// left marked, to be continued; one stopped before its first file leaves the installation as it
// was; an update into a folder that its run made is a new installation, which goes. The servers
// hold the simulator's unit, so the run is still under way when Cancel comes.
TEST(installer_wizard, an_update_stopped_with_cancel_ends_on_a_page_that_says_what_the_stop_left)
{
    const struct {
        const char* name;
        bool new_folder;
        std::string written;  // a file the run writes before Cancel ("": none)
        std::string says;
        bool marked;
    } cases[] = {
        {"files written", false, "Resources/settings.txt",
         "before it was finished. Talvor 11 is not usable until the update is finished: start the installer again "
         "and choose “Update Talvor”, and the update continues where it stopped.",
         true},
        {"nothing written", false, "", "before it changed anything. The installation is as it was before.", false},
        {"a folder the run made", true, "",
         "You stopped the installation before it was finished. The new installation in ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installed_release installed;
        const std::string folder = c.new_folder ? installed.inst.str() + "new/" : installed.inst.str();
        std::filesystem::remove(installed.inst.file("Talvor-x86_64"));
        if (!c.written.empty()) std::filesystem::remove(installed.inst.file(c.written));
        for (const char* mirror : {"/mirror1", "/mirror2"})
            installed.server.set_fault(std::string(mirror) + "/talvor11_final/Talvor-x86_64.zip",
                                       talvor_test::http_fault::held());
        const auto asked_for_the_unit = [&] {
            for (const auto& request : installed.server.requests())
                if (request.path.ends_with("/Talvor-x86_64.zip")) return true;
            return false;
        };
        net_update_wizard update(installed.state, folder, nullptr);
        ins_step_driver driver(update.first_step());
        driver.start();
        const wizard_func* seen = nullptr;
        for (int frame = 0; frame < 60000 && update.error_code == 0; ++frame) {
            driver.per_frame();
            if (asked_for_the_unit() && (c.written.empty() || std::filesystem::exists(folder + c.written))) break;
            if (driver.current() == seen && driver.page().next_step.is_step()) driver.press_next();
            seen = driver.current();
            usleep(1000);
        }
        ASSERT_TRUE(driver.current()->runs_install()) << driver.current()->get_name() << ": " << update.error_message;
        driver.press_cancel();
        EXPECT_EQ(driver.current(), update.last_step().step) << "the installer stays on the page that says it";
        driver.per_frame();
        const std::string page = driver.page().subtitle;
        EXPECT_NE(page.find(c.says), std::string::npos) << page;
        EXPECT_EQ(page.rfind(c.new_folder ? "You stopped the installation" : "You stopped the update", 0), 0u) << page;
        EXPECT_EQ(page.find("technical problem"), std::string::npos) << page;
        EXPECT_EQ(driver.current()->create_ui(), nullptr) << "a stop without an error offers no support";
        EXPECT_TRUE(driver.page().next_step == wizard_step_quit);
        EXPECT_NE(update.error_code, 0u) << "a stopped update ends non-zero";
        EXPECT_EQ(INS_update_outcome(update), "Update stopped");
        EXPECT_EQ(INS_folder_is_interrupted_install(folder), c.marked);
        EXPECT_EQ(std::filesystem::exists(folder), !c.new_folder);
        installed.server.release_held(2);
    }
}

// A stop pressed as the last unit arrives: the unit is written and the transfer would end with
// its next poll, but the user stopped first, with Cancel Installation or with Back (which goes to
// the page before the run, from a new scan that now finds nothing to install). Either way the run
// ends as stopped, whatever arrived meanwhile: the stopped page, an error (status 1), and the
// window's title says so.
TEST(installer_wizard, a_stop_pressed_as_the_last_unit_arrives_ends_the_run_as_stopped)
{
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "Back" : "Cancel Installation");
        installed_release installed;
        const std::string last = "Talvor-x86_64";
        std::filesystem::remove(installed.inst.file(last));
        for (const char* mirror : {"/mirror1", "/mirror2"})
            installed.server.set_fault(std::string(mirror) + "/talvor11_final/" + last + ".zip",
                                       talvor_test::http_fault::held());
        const auto asked_for_the_unit = [&] {
            for (const auto& request : installed.server.requests())
                if (request.path.ends_with("/" + last + ".zip")) return true;
            return false;
        };
        net_update_wizard update(installed.state, installed.inst.str(), nullptr);
        ins_step_driver driver(update.first_step());
        driver.start();
        const wizard_func* seen = nullptr;
        for (int frame = 0; frame < 60000 && update.error_code == 0 && !asked_for_the_unit(); ++frame) {
            driver.per_frame();
            if (driver.current() == seen && driver.page().next_step.is_step()) driver.press_next();
            seen = driver.current();
            usleep(1000);
        }
        ASSERT_TRUE(driver.current()->runs_install()) << driver.current()->get_name() << ": " << update.error_message;
        // Every other unit is in before the last one arrives.
        for (int frame = 0; frame < 60000; ++frame) {
            INS_transfer_progress progress;
            INS_get_transfer_progress(progress);
            if (progress.files_done + 1 >= progress.files_total) break;
            driver.per_frame();
            usleep(1000);
        }
        installed.server.clear_faults();
        installed.server.release_held(2);
        // The last unit arrives and is written; the step has not polled since.
        for (int i = 0; i < 20000 && !std::filesystem::exists(installed.inst.file(last)); ++i) usleep(1000);
        ASSERT_TRUE(std::filesystem::exists(installed.inst.file(last)));
        if (back) driver.press_back();
        else driver.press_cancel();
        for (int frame = 0; frame < 20000 && driver.current() != update.last_step().step; ++frame) {
            driver.per_frame();
            usleep(1000);
        }
        ASSERT_EQ(driver.current(), update.last_step().step) << driver.current()->get_name();
        driver.per_frame();
        const std::string page = driver.page().subtitle;
        EXPECT_EQ(page.rfind("You stopped the update", 0), 0u) << page;
        EXPECT_NE(update.error_code, 0u) << "a stopped update ends non-zero";
        EXPECT_EQ(INS_update_outcome(update), "Update stopped");
        EXPECT_EQ(driver.current()->create_ui(), nullptr) << "a stop without an error offers no support";
    }
}

// The error question answered with a stop (nobody is asked without a window): the result page
// says that the user stopped the run and what the stop left, with the error below it as the
// technical detail, never the failure's "There was a problem updating Talvor". An update into a
// folder that its run made is a new installation: its question speaks of the installation, and
// its stop removes the folder.
TEST(installer_wizard, an_error_question_answered_with_a_stop_ends_on_a_page_that_says_what_the_stop_left)
{
    const struct {
        const char* name;
        bool new_folder;
        std::string says, asked;
    } cases[] = {
        {"an update", false, "You stopped the update of ", "An error occurred during update:"},
        {"a folder the run made", true, "You stopped the installation before it was finished. The new installation in ",
         "An error occurred during installation:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installed_release installed;
        const std::string folder = c.new_folder ? installed.inst.str() + "new/" : installed.inst.str();
        std::filesystem::remove(installed.inst.file("Talvor-x86_64"));
        for (const char* mirror : {"/mirror1", "/mirror2"})
            installed.server.set_fault(std::string(mirror) + "/talvor11_final/Talvor-x86_64.zip",
                                       talvor_test::http_fault::answer_status(404));
        talvor_test::log_capture log;
        net_update_wizard update(installed.state, folder, nullptr);
        std::string page;
        installed.update(update, &page);
        EXPECT_EQ(page.rfind(c.says, 0), 0u) << page;
        EXPECT_NE(page.find("\n\n(The technical problem was: " + FILE_get_error_text(0x20000000u | 404u)),
                  std::string::npos)
            << page;
        EXPECT_EQ(page.find("There was a problem"), std::string::npos) << page;
        EXPECT_NE(log.text().find(c.asked), std::string::npos) << "the question asked";
        EXPECT_EQ(std::filesystem::exists(folder), !c.new_folder);
        EXPECT_EQ(INS_update_outcome(update), "Update stopped") << "the window's title: the stop, not the error";
    }
}

// A new installation that ended with files missing wrote its preference files and kept its mark.
// The update that finishes the installation removes the mark and leaves the preference files as
// they are when the simulator changed them since; when a later run answered the usage question
// (its answer is in the mark, written after the files), the usage choice follows that answer and
// the rest stays.
TEST(installer_wizard, the_update_that_finishes_an_installation_keeps_the_preference_files_but_the_latest_usage_answer)
{
    const std::string sim = "I\n10 Version\n_lang 3\n_window_size 1280 1024\n";
    const struct {
        const char* name;
        bool mark_later;
        std::string usage_after;
    } rows[] = {
        {"the simulator changed the files after the mark", false, "I\n10 Version\n_send_analytics 1\n_sim_key 4\n"},
        {"a later run answered in the mark", true, "I\n10 Version\n_send_analytics 2\n_sim_key 4\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        installed_release installed;
        const std::string folder = installed.inst.str();
        std::filesystem::remove(installed.files_under().begin()->first);
        const std::string prefs = folder + "Output/preferences/";
        talvor_test::write_file(prefs + "Talvor Analytics.prf", "I\n10 Version\n_send_analytics 1\n_sim_key 4\n");
        talvor_test::write_file(prefs + "Talvor.prf", sim);
        INS_install_marker marker;
        marker.usage_choice = 1;
        ASSERT_TRUE(INS_mark_install_in_progress(folder, marker));
        // Which came later is told by the files' times, set here an hour apart.
        const auto now = std::filesystem::file_time_type::clock::now();
        for (const char* name : {"Talvor Analytics.prf", "Talvor.prf"})
            std::filesystem::last_write_time(prefs + name, row.mark_later ? now - std::chrono::hours(1) : now);
        std::filesystem::last_write_time(folder + INS_install_marker_file,
                                         row.mark_later ? now : now - std::chrono::hours(1));
        net_update_wizard update(installed.state, folder, nullptr);
        installed.update(update);
        EXPECT_EQ(update.error_code, 0u) << update.error_message;
        EXPECT_FALSE(INS_folder_is_interrupted_install(folder));
        EXPECT_EQ(talvor_test::read_file(prefs + "Talvor Analytics.prf"), row.usage_after);
        EXPECT_EQ(talvor_test::read_file(prefs + "Talvor.prf"), sim);
    }
}

TEST(installer_wizard, the_fetch_shows_a_quarter_for_the_server_list_and_the_rest_for_the_directory)
{
    const struct {
        int state;
        float list, dir, percent;
    } cases[] = {
        {download_directory::k_fetching_server_list, -1, -1, 0},
        {download_directory::k_fetching_server_list, 40, -1, 10},
        {download_directory::k_fetching_server_list, 180, -1, 25},
        {download_directory::k_fetching_directory, 100, -1, 25},
        {download_directory::k_fetching_directory, 100, 40, 55},
        {download_directory::k_done, 100, 100, 0},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(any_get_install_info_net::fetch_progress(c.state, c.list, c.dir), c.percent)
            << c.state << " " << c.list << " " << c.dir;
}

TEST(installer_wizard, the_install_page_names_the_time_left_the_rate_and_each_server)
{
    // A full disk, under the question, after going on while the next try waits, and while it is on
    // its way.
    const INS_room_status full{.open = true, .full = true, .disk = "/home (/dev/sda2)", .needed_kib = 300 * 1024};
    const INS_room_status waiting{
        .open = true, .still_full = true, .retry_seconds = 19.2, .disk = "/data", .needed_kib = 2048};
    const INS_room_status trying{.open = true, .still_full = true, .refetching = 1, .disk = "/data"};
    constexpr std::time_t k_asked_until = 1797251520;
    const struct {
        std::vector<INS_rate_row> rows;
        double done, total;
        std::vector<std::string> parts;  // in this order, the first at the start
        INS_room_status room{};
        std::vector<std::string> absent{};
        INS_asked_wait asked{};
    } cases[] = {
        // Only the servers that serve are counted: not one that sits out a penalty.
        {{{"A", 100}, {"B", -1}, {"C", 0}},
         0,
         1000,
         {"About 10 seconds left", "at 100 kilobytes/second from 2 download servers.",
          "Downloading at 100 kilobytes/second from A.", "Unable to download from server B.", "Contacting C."}},
        {{{"A", 1}},
         1000,
         1000,
         {"About 0 seconds left", "from 1 download server.", "Downloading at 1 kilobyte/second from A."}},
        {{{"A", -1}, {"B", -1}},
         0,
         1000,
         {"Unable to download. Please check your internet connection.\nThe installer will try to download again "
          "shortly.\nPress the Back button to cancel installation.",
          "Unable to download from server A.", "Unable to download from server B."}},
        {{}, 0, 1000, {"Installing files from DVD."}},
        // Nothing arrives (not yet, or a transfer hangs): no time is told from a rate of zero.
        {{{"A", 0}}, 0, 1000, {"Waiting for data from 1 download server.", "Contacting A."}},
        {{{"A", 0}, {"B", -1}},
         0,
         1000,
         {"Waiting for data from 1 download server.", "Contacting A.", "Unable to download from server B."}},
        {{{"A", 0}, {"B", 0}, {"C", -1}},
         0,
         1000,
         {"Waiting for data from 2 download servers.", "Contacting A.", "Contacting B.",
          "Unable to download from server C."}},
        // A server that cannot be reached: its row says so, once, and it is not counted, whether
        // it sits out a penalty yet or not.
        {{{"A", 100}, {"B", -1, true}},
         0,
         1000,
         {"About 10 seconds left", "at 100 kilobytes/second from 1 download server.",
          "Downloading at 100 kilobytes/second from A.", "The download server B cannot be reached."},
         {},
         {"Unable to download from server", "2 download servers"}},
        {{{"A", 100}, {"B", 0, true}, {"C", 50}},
         0,
         1000,
         {"About 6 seconds left", "at 150 kilobytes/second from 2 download servers.",
          "Downloading at 100 kilobytes/second from A.", "The download server B cannot be reached.",
          "Downloading at 50 kilobytes/second from C."},
         {},
         {"Contacting", "3 download servers"}},
        {{{"A", 0}, {"B", -1, true}},
         0,
         1000,
         {"Waiting for data from 1 download server.", "Contacting A.", "The download server B cannot be reached."},
         {},
         {"Unable to download from server", "2 download servers"}},
        // A server that has sent nothing yet is being contacted: not counted, and while no other
        // serves, the servers are awaited.
        {{{"A", 100}, {"B", 0, false, true}},
         0,
         1000,
         {"About 10 seconds left", "at 100 kilobytes/second from 1 download server.",
          "Downloading at 100 kilobytes/second from A.", "Contacting B."},
         INS_room_status{},
         {"2 download servers"}},
        {{{"A", 0, false, true}, {"B", 0, false, true}},
         0,
         1000,
         {"Waiting for the download servers to answer.", "Contacting A.", "Contacting B."},
         {},
         {"Unable to download", "download servers."}},
        {{{"A", -1, true}, {"B", -1, true}},
         0,
         1000,
         {"Unable to download. Please check your internet connection.\nThe installer will try to download again "
          "shortly.\nPress the Back button to cancel installation.",
          "The download server A cannot be reached.", "The download server B cannot be reached."},
         {},
         {"Unable to download from server", "download servers."}},
        {{{"A", -1}, {"B", 0, true}},
         0,
         1000,
         {"Unable to download. Please check your internet connection.", "Unable to download from server A.",
          "The download server B cannot be reached."},
         {},
         {"Contacting", "download server."}},
        // After a full disk: what the transfer does instead of a time left that the files downloaded
        // once already would make next to nothing.
        {{{"A", 100}},
         1000,
         1000,
         {"Installing again 3 files that found no room on the disk.", "Downloading at 100 kilobytes/second from A."},
         {.refetching = 3}},
        {{}, 1000, 1000, {"Installing again 1 file that found no room on the disk."}, {.refetching = 1}},
        // A full disk: what the disk is, when the next try comes and what is still to be written, and
        // no rate (what arrives cannot be written), under the question and after going on.
        {{{"A", 999}},
         0,
         1000,
         {"The disk /home (/dev/sda2) is full. No more files can be installed until there is room on it.\n"
          "300 MB of files still have to be written to this disk."},
         full,
         {"kilobyte", "left", "A."}},
        {{{"A", 999}, {"B", 0}},
         0,
         1000,
         {"The disk /data is still full. The installer tries again in 20 seconds.\n"
          "2 MB of files still have to be written to this disk."},
         waiting,
         {"kilobyte", "left", "A.", "B."}},
        {{{"A", 999}},
         0,
         1000,
         {"The disk /data is still full. The installer is trying again now."},
         trying,
         {"kilobyte", "of files", "Installing again"}},
        // Every reader waits as its server asked: until when, on the user's clock, and nothing of
        // servers out of reach.
        {{{"A", -1}, {"B", 0}},
         0,
         1000,
         {"The download servers asked to wait until 14:32.\nThe installation will go on by itself then."},
         {},
         {},
         {.every_reader = true, .until = k_asked_until, .servers = 2}},
        {{{"A", 0}},
         0,
         1000,
         {"The download server asked to wait until 14:32.\nThe installation will go on by itself then."},
         {},
         {},
         {.every_reader = true, .until = k_asked_until, .servers = 1}},
        // A wait that ends within a minute: that minute's end, never a time before the wait is over.
        {{{"A", 0}},
         0,
         1000,
         {"The download server asked to wait until 14:33.\nThe installation will go on by itself then."},
         {},
         {},
         {.every_reader = true, .until = k_asked_until + 55, .servers = 1}},
        {{{"A", 0}},
         0,
         1000,
         {"The download server asked to wait until 15:00.\nThe installation will go on by itself then."},
         {},
         {},
         {.every_reader = true, .until = k_asked_until + 27 * 60 + 1, .servers = 1}},
    };
    // 12:32 UTC on the user's clock, two hours ahead.
    struct zone_guard {
        explicit zone_guard(const char* zone)
        {
            const char* old = std::getenv("TZ");
            had = old != nullptr;
            if (had) kept = old;
            setenv("TZ", zone, 1);
            tzset();
        }
        ~zone_guard()
        {
            if (had) setenv("TZ", kept.c_str(), 1);
            else unsetenv("TZ");
            tzset();
        }
        bool had = false;
        std::string kept;
    } zone("XYZ-2");
    for (const auto& c : cases) {
        const std::string text = INS_install_rates_text(c.rows, c.done, c.total, c.room, c.asked);
        if (c.asked.every_reader) {
            EXPECT_EQ(text, c.parts.front());
        }
        std::size_t at = 0;
        for (const std::string& part : c.parts) {
            const std::size_t found = text.find(part, at);
            ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\nin: " << text;
            if (at == 0) {
                EXPECT_EQ(found, 0u) << text;
            }
            at = found + part.size();
        }
        for (const std::string& part : c.absent)
            EXPECT_EQ(text.find(part), std::string::npos) << part << "\nin: " << text;
    }
}

// Above the rates, a line for each server whose host keeps turning the installer away, in the order
// of the list; nothing while none does. A server that cannot be reached is said so in its row alone.
TEST(installer_wizard, the_page_names_each_server_that_keeps_turning_the_installer_away)
{
    std::vector<INS_server_figures> servers(3);
    servers[0].name = "A";
    servers[1].name = "B";
    servers[2].name = "C";
    EXPECT_EQ(INS_turned_away_text(servers), "");
    servers[2].turned_away = servers[1].turned_away = true;
    EXPECT_EQ(INS_turned_away_text(servers),
              "The download server B keeps turning the installer away.\n"
              "The download server C keeps turning the installer away.\n");
    servers[1].turned_away = false;
    servers[0].out_of_reach = servers[1].out_of_reach = true;
    servers[0].benched = true;
    EXPECT_EQ(INS_turned_away_text(servers), "The download server C keeps turning the installer away.\n");
    const std::string page = INS_turned_away_text(servers) + INS_install_rates_text(INS_rate_rows(servers), 0, 1000);
    EXPECT_EQ(page,
              "The download server C keeps turning the installer away.\n"
              "Waiting for data from 1 download server.\n\n"
              "The download server A cannot be reached.\n\n"
              "The download server B cannot be reached.\n\n"
              "Contacting C.");
}

// A listed server that has sent nothing since the transfer began (its connections refused, never
// taken up, or never tried) is not counted among the servers that serve; it is being contacted for
// the first seconds, and then cannot be reached, as its row says once for the rest of the run.
TEST(installer_wizard, a_server_that_never_answers_is_not_counted_and_then_cannot_be_reached)
{
    std::vector<INS_server_figures> servers(2);
    servers[0].name = "mirror 1";
    servers[0].rate = 200;
    servers[0].bytes_received = 400000;
    servers[1].name = "mirror 2";
    servers[1].silent = true;
    const struct {
        double seconds;
        std::string row;
    } cases[] = {
        {0, "Contacting mirror 2."},
        {INS_contact_seconds - 0.5, "Contacting mirror 2."},
        {INS_contact_seconds, "The download server mirror 2 cannot be reached."},
        {600, "The download server mirror 2 cannot be reached."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::string page = INS_install_rates_text(INS_rate_rows(servers, c.seconds), 0, 4000);
        EXPECT_NE(page.find("from 1 download server."), std::string::npos) << page;
        EXPECT_EQ(page.find("2 download servers"), std::string::npos) << page;
        EXPECT_EQ(talvor_test::count_of(page, "mirror 2"), 1u) << page;
        EXPECT_NE(page.find("\n\n" + c.row), std::string::npos) << page;
    }
    // Once it has sent anything, it is a server like the others.
    servers[1].silent = false;
    EXPECT_NE(INS_install_rates_text(INS_rate_rows(servers, 600), 0, 4000).find("from 2 download servers."),
              std::string::npos);
}

TEST(installer_wizard, durations_clamp_what_no_clock_can_show)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{119.9, "119 seconds"},    {120, "2 minutes"},          {7199, "119 minutes"},
                 {7200, "2 hours"},         {std::nan(""), "0 seconds"}, {-5, "0 seconds"},
                 {inf, "2147483647 hours"}, {1e300, "2147483647 hours"}};
    for (const auto& c : cases) EXPECT_EQ(INS_format_duration(c.seconds), c.text) << c.seconds;
}

TEST(installer_wizard, the_file_question_answers_by_button_and_box)
{
    const struct {
        int command;
        bool all;
        int answer;
    } cases[] = {{0, false, 0}, {1, false, 1}, {4, false, 4}, {0, true, 2}, {1, true, 3}, {4, true, 4}};
    bool all_in_folder = false;  // the box, kept by the installer's state for the whole run
    for (const auto& c : cases) {
        all_in_folder = c.all;
        file_modified_dialog dialog("/x/file.txt", false, all_in_folder);
        EXPECT_EQ(dialog.answer(), 5);
        dialog.execute(c.command);
        EXPECT_TRUE(dialog.is_finished());
        EXPECT_EQ(dialog.answer(), c.answer) << c.command << " " << c.all;
        // The box is the process's: a later dialog finds it as the user left it.
        EXPECT_EQ(all_in_folder, c.all);
    }
    abort_dialog stop("T", "M", "Stop", "s", "Go on", "g", INS_abort_close{});
    stop.execute(0);
    EXPECT_TRUE(stop.abort_chosen());
    abort_dialog go_on("T", "M", "Stop", "s", "Go on", "g", INS_abort_close{});
    go_on.execute(1);
    EXPECT_FALSE(go_on.abort_chosen());
    abort_dialog stray("T", "M", "Stop", "s", "Go on", "g", INS_abort_close{});
    gui_test::unknown_id_record record;
    stray.execute(7);
    EXPECT_FALSE(stray.is_finished()) << "a command of neither button answers nothing";
    EXPECT_EQ(record.reports, std::vector<std::string>{"execute 7"});
    EXPECT_EQ(INS_install_error_message("General.", "disk full", "Options."), "General.\n\ndisk full.\n\nOptions.");
    EXPECT_EQ(INS_install_error_message("General.", "Disk full.", "Options."), "General.\n\nDisk full.\n\nOptions.");
}

TEST(installer_wizard, closing_a_question_gives_the_answer_that_loses_nothing)
{
    // The stop question goes on (and a close while it is up needs nothing more); the long
    // installation warning starts nothing; the file question cancels, changing no file.
    abort_dialog stop_question("T", "M", "Stop", "s", "Go on", "g", INS_abort_close{.asked_by_close = true});
    EXPECT_EQ(stop_question.answer_close(), gui_close_taken::settled);
    EXPECT_TRUE(stop_question.is_finished());
    EXPECT_FALSE(stop_question.abort_chosen());
    abort_dialog long_install("T", "M", "Stop", "s", "Go on", "g", INS_abort_close{.stops = true});
    EXPECT_EQ(long_install.answer_close(), gui_close_taken::answered);
    EXPECT_TRUE(long_install.abort_chosen());
    bool all_in_folder = true;
    file_modified_dialog file_question("/x/file.txt", false, all_in_folder);
    EXPECT_EQ(file_question.answer_close(), gui_close_taken::answered);
    EXPECT_EQ(file_question.answer(), 4);
    // An answered question takes no second close.
    EXPECT_EQ(file_question.answer_close(), gui_close_taken::not_taken);
}

TEST(installer_wizard, an_abandoned_new_installation_is_removed_only_when_this_run_made_its_real_folder)
{
    talvor_test::temp_dir dir;
    const std::string made = dir.str() + "made/";
    std::filesystem::create_directory(made);
    const std::string link = dir.str() + "link";
    ASSERT_EQ(symlink(made.c_str(), link.c_str()), 0);
    const char* home = std::getenv("HOME");
    const struct {
        std::string folder;
        bool created, allowed;
    } cases[] = {
        {made, true, true},
        {made, false, false},
        {link + "/", true, false},
        {"/", true, false},
        {"", true, false},
        {"relative/", true, false},
        {std::string(home ? home : "/") + "/", true, false},
        {dir.str() + "missing/", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(INS_may_delete_abandoned_install(c.folder, c.created), c.allowed) << c.folder << " " << c.created;
}

TEST(installer_wizard, the_result_page_tells_connection_failures_from_others)
{
    const std::string path = "/home/u/T 11/";
    EXPECT_EQ(INS_net_update_result_text(0, "", "", true, path), "Finished updating /home/u/T 11/.");
    EXPECT_EQ(INS_net_update_result_text(0, "", "", false, path),
              "This copy of Talvor (/home/u/T 11/) is already up to date.");
    // A refused connection (family 1, code 7) and a 404 (family 2).
    const std::string refused = INS_net_update_result_text(0x10000007u, "Couldn't connect", "http://s/", false, path);
    EXPECT_NE(refused.find("Please check your internet connection and try again"), std::string::npos) << refused;
    EXPECT_NE(refused.find("(The technical problem was: Couldn't connect.)"), std::string::npos) << refused;
    const std::string other = INS_net_update_result_text(0x20000000u | 500u, "Internal error", "http://s/", false,
                                                         path);
    EXPECT_NE(other.find("Please try the updater again later"), std::string::npos) << other;
}

// A download server's file that failed the run (damaged, missing, larger than the release lists)
// fails again from that server at once: the failure page gives the one advice that helps, before
// the technical detail and never inside its bracket, in the update's and the new installation's
// words alike. The same failure of a file read from a disc gives no server advice.
TEST(installer_wizard, a_servers_failed_file_gives_one_advice_outside_the_technical_detail)
{
    const std::string mirror = "http://s.example/mirror1/talvor11_final/";
    const std::string unit = mirror + "Resources/fonts.zip";
    const struct {
        const char* name;
        UTL_err_code code;
        std::string message, url, advice;
    } cases[] = {
        {"a damaged directory archive", INS_ERR_ARCHIVE_OPEN,
         "The directory from s.example could not be opened: " + FILE_get_error_text(INS_ERR_ARCHIVE_OPEN),
         mirror + "directory.txt.zip", "The files on the download server are damaged: try again later, or with"},
        {"a unit that lacks a member", INS_ERR_MEMBER_MISSING,
         FILE_get_error_text(INS_ERR_MEMBER_MISSING) + " (" + unit + ": mono.fnt)", unit + ": mono.fnt",
         "The files on the download server are damaged: try again later, or with"},
        {"a unit the servers do not have", 0x20000000u | 404u,
         FILE_get_error_text(0x20000000u | 404u) + " (" + unit + ")", unit,
         "A file of this release is missing on the download server: try again later, or with"},
        {"a unit larger than its listed size", INS_ERR_TOO_LONG,
         FILE_get_error_text(INS_ERR_TOO_LONG) + " (" + unit + ")", unit,
         "The download server sends a file larger than the release lists: try again later, or with"},
        {"a damaged archive on a disc", INS_ERR_ARCHIVE_OPEN,
         FILE_get_error_text(INS_ERR_ARCHIVE_OPEN) + " (/media/disc/fonts.zip)", "/media/disc/fonts.zip",
         "again later or contact Brindel tech support"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& page : {INS_net_update_result_text(c.code, c.message, c.url, false, "/t/"),
                                        INS_full_install_failure_text(c.code, c.message, c.url)}) {
            const std::size_t detail = page.find("\n\n(The technical problem was: " + INS_as_clause(c.message) + ".)");
            ASSERT_NE(detail, std::string::npos) << page;
            EXPECT_EQ(talvor_test::count_of(page, "again"), 1u) << page;
            EXPECT_LT(page.find(c.advice), detail) << page;
        }
    }
}

// A failure with an advice of its own gets it on the failure page, before the technical detail,
// and in the error of a run without a window: a proxy's own gateway answer (502, 503, 504) is the
// proxy's to mend; a file where the release has a folder, and a disk mounted read-only, say what
// to do. The same status from a server reached directly, and a failure without an advice of its
// own, keep the general advice.
TEST(installer_wizard, failures_of_a_proxy_or_the_disk_give_the_advice_that_mends_them)
{
    const std::string unit = "http://s.example/mirror1/talvor11_final/Resources/fonts.zip";
    const std::string general = "Please try the updater again later";
    const std::string proxy = "Please check that the proxy is running";
    const std::string file_there = "A file stands where the release needs a folder of the same name: move that file";
    const std::string read_only = "The installation folder is on a disk that can only be read: mount that disk";
    const struct {
        const char* name;
        UTL_err_code code;
        std::string proxy, advice;
    } cases[] = {
        {"a proxy's 502", 0x20000000u | 502u, "127.0.0.1:3128", proxy},
        {"a proxy's 503", 0x20000000u | 503u, "127.0.0.1:3128", proxy},
        {"a proxy's 504", 0x20000000u | 504u, "127.0.0.1:3128", proxy},
        {"a server's own 503", 0x20000000u | 503u, "", general},
        {"a proxy that passes on a 404", 0x20000000u | 404u, "127.0.0.1:3128", "A file of this release is missing"},
        {"a file where a folder goes", UTL_err_from_errno_system(ENOTDIR), "", file_there},
        {"a file where a folder goes, as the runtime says it", UTL_err_from_errno(ENOTDIR), "", file_there},
        {"a read-only disk", UTL_err_from_errno_system(EROFS), "", read_only},
        {"a read-only disk, as the runtime says it", UTL_err_from_errno(EROFS), "", read_only},
        {"a file that is gone", UTL_err_from_errno_system(ENOENT), "", general},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UTL_http_set_proxy(c.proxy);
        const std::string message = FILE_get_error_text(c.code) + " (/home/u/T 11/Resources)";
        const std::string page = INS_net_update_result_text(c.code, message, unit, false, "/home/u/T 11/");
        const std::size_t detail = page.find("\n\n(The technical problem was: ");
        ASSERT_NE(detail, std::string::npos) << page;
        EXPECT_LT(page.find(c.advice), detail) << page;
        if (c.advice != general) {
            EXPECT_EQ(page.find(general), std::string::npos) << "one advice: " << page;
        }
        const std::string own = INS_failure_advice(INS_advice_reader::command_line, c.code, unit);
        if (c.advice == general) {
            EXPECT_EQ(own, "");
        } else {
            EXPECT_EQ(own.rfind(c.advice.substr(0, 24), 0), 0u) << own;
        }
    }
    UTL_http_set_proxy("");
}

// A problem and its advice, and the sentences of a failure page, are joined as the run's language
// joins sentences: after a full stop and a blank in the languages of Europe, after "。" and no
// blank in Japanese and Chinese, and never with a second full stop.
TEST(installer_wizard, a_problem_and_its_advice_join_as_the_language_joins_sentences)
{
    const std::string advice_en = "Please check your internet connection and try again.";
    const struct {
        const char* code;
        const char* stop;  // between the problem and the advice
        const char* gap;   // between two sentences of the page
    } languages[] = {{"en", ". ", " "}, {"de", ". ", " "}, {"fr", ". ", " "}, {"ja", "。", ""}, {"zh", "。", ""}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.code);
        int index = 0;
        for (int i = 1; i < TRN_language_count; ++i)
            if (TRN_language_code(i) == l.code) index = i;
        if (index > 0) TRN_load_language(index);
        const std::string problem = TRN_format2(TRN_translate("%1:server% could not be reached: %2:cryptic error "
                                                              "message%"),
                                                "s.example", "No route (Couldn't connect to server)");
        const std::string advice = TRN_translate(advice_en);
        for (const std::string& ended : {problem, problem + ".", problem + "。"})
            EXPECT_EQ(INS_problem_and_advice(ended, advice), problem + l.stop + advice);
        // The page: the problem, the advice, each a sentence of its own.
        const std::string page = INS_net_update_result_text(UTL_make_err(UTL_ERR_SYSTEM, 3), "x", "", false,
                                                            "/home/u/T 11/");
        const std::string first = TRN_translate("There was a problem updating Talvor.");
        const std::string file_there = TRN_translate(
            "A file stands where the release needs a folder of the same name: move that file elsewhere or remove it, "
            "then try again.");
        EXPECT_EQ(page.rfind(first + l.gap + file_there + "\n\n", 0), 0u) << page;
        TRN_use_english();
    }
}

// How an update ended, as the window's title says it: a stop of the user's says so whatever
// failed before it (stopped at the question of an error or of a full disk).
TEST(installer_wizard, the_title_says_a_stop_whatever_failed_before_it)
{
    INS_state state;
    net_update_wizard update(state, "/home/u/T 11/", nullptr);
    const struct {
        UTL_err_code code;
        bool unlisted;
        wizard_collection::user_stop stop;
        const char* title;
    } cases[] = {
        {0, false, wizard_collection::user_stop::none, "Update complete"},
        {0, true, wizard_collection::user_stop::none, "Update failed"},
        {UTL_make_err(UTL_ERR_HTTP, 404), false, wizard_collection::user_stop::none, "Update failed"},
        {INS_ERR_CANCELLED, false, wizard_collection::user_stop::update, "Update stopped"},
        {UTL_make_err(UTL_ERR_HTTP, 404), false, wizard_collection::user_stop::update, "Update stopped"},
        {UTL_err_from_errno_system(ENOSPC), false, wizard_collection::user_stop::update, "Update stopped"},
        {UTL_err_from_errno_system(ENOSPC), false, wizard_collection::user_stop::installation, "Update stopped"},
    };
    for (const auto& c : cases) {
        update.error_code = c.code;
        update.registration_failed = c.unlisted;
        update.stopped_by_user = c.stop;
        EXPECT_EQ(INS_update_outcome(update), c.title) << std::hex << c.code;
    }
    update.stopped_by_user = wizard_collection::user_stop::none;
}

TEST(installer_wizard, a_disc_wait_without_a_drive_never_looks_in_the_working_folder)
{
    talvor_test::temp_dir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.str());
    UTL_installer_file file;
    file.m_path = "Resources/a.txt";
    file.m_disc_number = 1;
    INS_engine_state engine;
    engine.m_directory.m_entries = {{file}};
    engine.m_directory.m_remote_folder = "rel";
    engine.m_disc_request_entry = 0;
    // The file the disc would hold, placed where a relative probe would find it.
    const std::string archive = INS_archive_name_for_file(engine.m_directory, file.m_path, 0);
    std::filesystem::create_directories((std::filesystem::path("rel") / archive).parent_path());
    talvor_test::write_file("rel/" + archive, "x");
    EXPECT_FALSE(INS_find_needed_disc(engine));
    EXPECT_EQ(INS_eject_for_next_disc(engine, false), 1) << "asked as DVD number 2";
    // The drive search looks for that file under the engine's one marker name.
    EXPECT_EQ(UTL_disc_marker_name, "rel/" + archive);
    std::filesystem::current_path(before);
    UTL_disc_marker_name.clear();
}
