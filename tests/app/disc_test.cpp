// Discs without a window: an install from two fake discs through the run step, where the second
// disc is "inserted" by a line added to the mount table that both readers watch; the move off a
// disc the installer was started from; the start-up warning about a known bad graphics driver.
#include "app/Installer-f/steps/any_run_install.h"
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/utils/INS_disk_name.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/wizard/wizard_func.h"
#include "app/Installer-f/wizards/INS_disc_start.h"
#include "app/Installer-f/wizards/INS_first_wizard.h"
#include "app/Installer-f/wizards/INS_gpu_driver_check.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_installation_folder.h"
#include "tests/app/wizard_test_support.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"
#include "tests/installer/data_test_util.h"
#include "tests/support/test_support.h"
#include "tools/sample_release/sample_release.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using talvor_test::options_guard;
using talvor_test::read_file;
using talvor_test::temp_dir;
using talvor_test::write_file;

namespace {

// One line of a mountinfo table: an iso9660 mount of the folder (blanks escaped as the kernel
// does). fstype decides whether the drive search takes it as an optical drive.
std::string mount_line(int id, const std::string& folder, const std::string& fstype = "iso9660")
{
    std::string point;
    for (char c : folder) point += c == ' ' ? std::string("\\040") : std::string(1, c);
    if (point.size() > 1 && point.back() == '/') point.pop_back();
    return std::to_string(id) + " 1 11:" + std::to_string(id) + " / " + point +
           " ro,relatime shared:" + std::to_string(id) + " - " + fstype + " fakedisc" + std::to_string(id) + " ro\n";
}

void append(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::app);
    out << text;
}

std::size_t count_of(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

any_run_install::options run_options()
{
    return {.new_install = true,
            .install_type = any_run_install::k_new_install,
            .texts = {.title = "Installing",
                      .disc_title = "Installing Scenery: Please Change DVDs",
                      .cancel_question = "text 0",
                      .cancel = {"text 1", "text 2", "text 3", "text 4"},
                      .halted = {.error_line = "text 7",
                                 .error_options = "text 8",
                                 .error = {"text 9", "text 10", "text 11", "text 12"},
                                 .disk_full_options = "Room, then %1:go on% or %2:stop%.",
                                 .disk_full = {"Stop it", "It stops.", "Go on", "It goes on."}}}};
}

// The mount table both readers take from a file of the test's own, and the media watch's
// arrivals raise the flag the run step looks at, as the window manager's callbacks do.
class disc_install : public ::testing::Test {
protected:
    disc_install()
    {
        talvor_sample::release_options options;
        options.output_folder = m_release.str() + "root";
        options.host = "127.0.0.1:1";  // nothing may be fetched
        std::string error;
        m_files = talvor_sample::sample_release_demo_files(false);
        EXPECT_TRUE(talvor_sample::sample_release_build(options, m_files, m_files, &m_published, &error)) << error;
        m_mounts = m_release.file("mountinfo");
        // Other file systems come first, as on a real machine.
        write_file(m_mounts, mount_line(20, "/", "ext4") + mount_line(21, "/home", "ext4"));
        const char* argv[] = {"talvor", "--mounts_file=dummy"};
        EXPECT_EQ(INS_use_mounts_file_option(2, argv), "dummy");
        UTL_set_mounts_file(m_mounts);
        QORVIS_set_mounts_file(m_mounts);
        QORVIS_set_device_callbacks(&m_callbacks);
        wmgr_disc_inserted = 0;
        m_engine.m_install_folder = m_install_parent.str() + "Talvor 11/";
        m_engine.m_target_platform = 3;
        INS_set_file_filter(m_engine, 1, 1, 1);
        for (auto& column : m_engine.m_selected_tiles)
            for (int& tile : column) tile = 1;
    }
    ~disc_install() override
    {
        INS_abort_install_pipeline();
        INS_cancel_checksum_pass();
        INS_clear_selected_tiles(m_engine);
        QORVIS_set_device_callbacks(nullptr);
        QORVIS_set_mounts_file("");
        UTL_set_mounts_file("");
        UTL_disc_marker_name.clear();
        wmgr_disc_inserted = 0;
        m_engine.m_disc_request_entry = 0;
    }

    std::string disc_root(int n) const { return m_published.disc_roots.at(static_cast<std::size_t>(n - 1)); }

    void scan_new_install()
    {
        int cursor = 0;
        INS_poll_result result = INS_POLL_BUSY;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (result == INS_POLL_BUSY && std::chrono::steady_clock::now() < limit) {
            float progress = 0;
            result = INS_poll_checksum_pass(m_engine, cursor, 0, progress);
            if (result == INS_POLL_BUSY) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(result, INS_POLL_DONE);
    }

    // Exactly the release's files for the platform (by their MD5), besides the preferences that
    // a new installation writes for itself.
    void expect_installed()
    {
        std::map<std::string, std::string> expected, actual;
        for (const auto& f : m_files) {
            const int platform = f.flags & 3;
            if (!f.gone && (platform == 0 || platform == m_engine.m_target_platform))
                expected[f.path] = talvor_sample::sample_release_md5(f.bytes);
        }
        for (const auto& e : fs::recursive_directory_iterator(m_engine.m_install_folder)) {
            const std::string path = fs::relative(e.path(), m_engine.m_install_folder).generic_string();
            if (e.is_regular_file() && path.rfind("Output/preferences/", 0) != 0)
                actual[path] = talvor_sample::sample_release_md5(read_file(e.path()));
        }
        EXPECT_EQ(actual, expected);
    }

    // Disc 1 in the drive, its directory read, and a new install's run step entered; nullptr when
    // the step could not be entered.
    any_run_install* enter_run_from_disc_1(wizard_collection& wizard)
    {
        append(m_mounts, mount_line(30, disc_root(1)));
        INS_discover_disc(m_engine);
        scan_new_install();
        any_run_install* run = wizard.add_step(std::make_unique<any_run_install>(&wizard, run_options()));
        if (run->enter() != wizard_target(run)) return nullptr;
        (void)QORVIS_handle_device_change();  // disc 1's arrival, before the run asks for anything
        wmgr_disc_inserted = 0;
        return run;
    }

    talvor_test::log_capture m_log;
    options_guard m_options{"--no_known_installs"};
    talvor_test::test_state m_state;
    INS_engine_state& m_engine = m_state.engine;
    temp_dir m_release, m_install_parent;
    std::vector<talvor_sample::sample_file> m_files;
    talvor_sample::release_result m_published;
    std::string m_mounts;
    QORVIS_device_callbacks m_callbacks{nullptr, &wmgr_on_media_inserted, nullptr};
};

// Works in the folder for its lifetime.
class working_folder_guard {
public:
    explicit working_folder_guard(const fs::path& folder) : m_before(fs::current_path()) { fs::current_path(folder); }
    ~working_folder_guard() { fs::current_path(m_before); }
    working_folder_guard(const working_folder_guard&) = delete;
    working_folder_guard& operator=(const working_folder_guard&) = delete;

private:
    fs::path m_before;
};

struct one_step_wizard : wizard_collection {
    explicit one_step_wizard(INS_state& state) : wizard_collection(state, nullptr) {}
};

}  // namespace

TEST_F(disc_install, an_install_waits_for_the_second_disc_and_completes_once_its_mount_line_appears)
{
    ASSERT_EQ(m_published.disc_roots.size(), 2u);
    // Disc 1 in the drive: discovery reads its directory and says so once, however often it runs.
    append(m_mounts, mount_line(30, disc_root(1)));
    INS_discover_disc(m_engine);
    INS_discover_disc(m_engine);
    ASSERT_EQ(m_engine.m_directory.m_disc_root, disc_root(1));
    EXPECT_EQ(m_engine.m_current_disc, 0);
    EXPECT_EQ(count_of(m_log.text(), "Found Talvor DVD at path " + disc_root(1)), 1u) << m_log.text();
    scan_new_install();

    one_step_wizard wizard(m_state);
    any_run_install* run = wizard.add_step(std::make_unique<any_run_install>(&wizard, run_options()));
    ASSERT_EQ(run->enter(), wizard_target(run));
    (void)QORVIS_handle_device_change();  // disc 1's arrival, before the run asks for anything
    wmgr_disc_inserted = 0;

    // The disc's files where a probe relative to the working folder would find them.
    temp_dir work;
    const working_folder_guard in_work(work.path());
    fs::copy(disc_root(2) + "Talvor_11_DVD", "Talvor_11_DVD", fs::copy_options::recursive);

    wizard_page page;
    wizard_target answer = run;
    int frames_waiting = 0, frames_after_insert = 0;
    bool unrelated_mount = false, inserted = false;
    temp_dir other;
    // Another disc: it has a marker, so its arrival is a media insertion, but not disc 2's files.
    write_file(other.file("dvd_version.txt"), "I\n1100 Version\nDVD\n\nVERSION Other_DVD\n");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (answer == wizard_target(run) && std::chrono::steady_clock::now() < limit) {
        (void)QORVIS_handle_device_change();
        page.reset();
        answer = run->go(page);
        if (page.subtitle.find("Please insert DVD number") == std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        EXPECT_NE(page.subtitle.find("Please insert DVD number 2,"), std::string::npos) << page.subtitle;
        EXPECT_EQ(page.title, "Installing Scenery: Please Change DVDs");
        // The frame that notices the disc still shows the request.
        if (inserted) {
            ASSERT_LE(++frames_after_insert, 1) << "still waiting after disc 2 was mounted";
        }
        ++frames_waiting;
        if (frames_waiting == 20) {
            // A disc that is not the one asked for resumes nothing, and the files in the
            // working folder are never taken for it.
            append(m_mounts, mount_line(31, other.str()));
            unrelated_mount = true;
        } else if (frames_waiting == 60) {
            append(m_mounts, mount_line(32, disc_root(2)));
            inserted = true;
        }
    }
    EXPECT_EQ(answer, wizard_step_quit) << "the run ended on its last step";
    EXPECT_TRUE(unrelated_mount);
    EXPECT_TRUE(inserted) << "the run never asked for disc 2";
    EXPECT_GE(frames_waiting, 60) << "with no drive holding disc 2 the run kept waiting";
    EXPECT_EQ(wizard.error_code, 0u) << wizard.error_message;
    EXPECT_EQ(m_engine.m_directory.m_disc_root, disc_root(2));
    expect_installed();
    const std::string log = m_log.text();
    EXPECT_EQ(count_of(log, "Waiting for DVD number 2"), 1u) << log;
    EXPECT_NE(log.find("DVD number 2 found at " + disc_root(2)), std::string::npos) << log;
    EXPECT_NE(log.find("Not ejecting " + disc_root(1)), std::string::npos) << "a folder is never ejected";
}

// A disc taken out of the drive: its mount line goes and its files with it.
void take_out(const std::string& mounts, const std::string& root, int id)
{
    std::string kept, line;
    std::istringstream in(read_file(mounts));
    while (std::getline(in, line))
        if (line + "\n" != mount_line(id, root)) kept += line + "\n";
    write_file(mounts, kept);
    fs::rename(root, root.substr(0, root.size() - 1) + ".out");
}

void put_back(const std::string& mounts, const std::string& root, int id)
{
    fs::rename(root.substr(0, root.size() - 1) + ".out", root);
    append(mounts, mount_line(id, root));
}

// Disc 1 is taken out after its directory was read and before any file of it was: the run asks for
// it once, as for any other disc, instead of one error question per file, and goes on when it is
// back.
TEST_F(disc_install, a_disc_taken_out_is_asked_for_again_and_the_run_goes_on_when_it_is_back)
{
    one_step_wizard wizard(m_state);
    any_run_install* run = enter_run_from_disc_1(wizard);
    ASSERT_NE(run, nullptr);
    take_out(m_mounts, disc_root(1), 30);

    std::map<std::string, int> frames_asked;  // "Please insert DVD number N," -> frames shown
    wizard_page page;
    wizard_target answer = run;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (answer == wizard_target(run) && std::chrono::steady_clock::now() < limit) {
        (void)QORVIS_handle_device_change();
        page.reset();
        answer = run->go(page);
        const std::size_t at = page.subtitle.find("Please insert DVD number ");
        if (at == std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const std::string asked = page.subtitle.substr(at, page.subtitle.find(',', at) + 1 - at);
        if (++frames_asked[asked] != 20) continue;
        if (asked == "Please insert DVD number 1,") put_back(m_mounts, disc_root(1), 31);
        if (asked == "Please insert DVD number 2,") append(m_mounts, mount_line(32, disc_root(2)));
    }
    EXPECT_EQ(answer, wizard_step_quit);
    EXPECT_EQ(wizard.error_code, 0u) << wizard.error_message;
    EXPECT_EQ(frames_asked.size(), 2u);
    EXPECT_GE(frames_asked["Please insert DVD number 1,"], 20) << "disc 1 was asked for while it was out";
    expect_installed();
    const std::string log = m_log.text();
    EXPECT_EQ(count_of(log, "Waiting for DVD number 1"), 1u) << log;
    EXPECT_EQ(count_of(log, "Displaying alert"), 0u) << log;
}

// A full disk is asked about once, however many files found no room, and the page under the
// question says the disk is full. With nobody to answer the run stops with that one error, naming
// the file, and the new installation is removed: without a window the question answers "stop" by
// itself; a run told to end by itself (the limit of a run nobody watches is set) does not ask at all.
// Its error names the disk, what is still to be written, and to make room and run it again.
TEST_F(disc_install, a_full_disk_asks_once_and_nobody_answering_stops_the_run_with_its_error)
{
    const struct {
        const char* name;
        double give_up_seconds;
        std::size_t questions;
    } cases[] = {{"no window", 0, 1}, {"told to end by itself", 300, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t log_from = m_log.text().size();
        INS_set_run_give_up_seconds(c.give_up_seconds);
        one_step_wizard wizard(m_state);
        any_run_install* run = enter_run_from_disc_1(wizard);
        ASSERT_NE(run, nullptr);
        double run_kib = 0;
        for (std::size_t e = 0; e < m_engine.m_directory.entry_count(); ++e)
            if (m_engine.m_directory.current(e).m_transfer) run_kib += m_engine.m_directory.current(e).m_disk_size;
        talvor_test::full_disk_after full(3);
        wizard_page page;
        wizard_target answer = run;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (answer == wizard_target(run) && std::chrono::steady_clock::now() < limit) {
            page.reset();
            answer = run->go(page);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        INS_set_run_give_up_seconds(0);
        EXPECT_EQ(answer, wizard_step_quit);
        EXPECT_EQ(wizard.error_code, UTL_err_from_errno(ENOSPC));
        EXPECT_EQ(wizard.error_message.rfind(
                      FILE_get_error_text(UTL_err_from_errno(ENOSPC)) + " (" + m_engine.m_install_folder, 0),
                  0u)
            << wizard.error_message;
        // And says, as the window's question does, which disk, what is still to be written, and what
        // to do: nobody is there to answer "Continue".
        const std::string disk = INS_disk_name(m_engine.m_install_folder);
        EXPECT_NE(wizard.error_message.find(").\nThe disk " + disk + " is full, and "), std::string::npos)
            << wizard.error_message;
        // The new installation went with the run: the next run writes all of it again.
        EXPECT_NE(wizard.error_message.find(" is full, and " + INS_format_size(run_kib) +
                                            " of files still have to be written to it.\nMake room on this disk and "
                                            "run the same command again."),
                  std::string::npos)
            << wizard.error_message;
        EXPECT_EQ(run->fatal_errors(), 1);
        EXPECT_EQ(page.subtitle.rfind(
                      "The disk " + disk + " is full. No more files can be installed until there is room on it.\n", 0),
                  0u)
            << page.subtitle;
        EXPECT_EQ(page.subtitle.find("second"), std::string::npos) << "the page under the question tells no time left";
        const std::string log = m_log.text().substr(log_from);
        EXPECT_EQ(count_of(log, "Displaying alert"), c.questions) << log;
        // The question names the disk and what is still to be written, and its own options.
        const std::string question = "\tThe disk " + INS_disk_name(m_engine.m_install_folder) + " is full, and ";
        EXPECT_EQ(count_of(log, question), c.questions) << log;
        EXPECT_EQ(count_of(log, " of files still have to be written to it.\n\nNo space left on device"), c.questions)
            << log;
        EXPECT_EQ(count_of(log, ".\n\nRoom, then Go on or Stop it."), c.questions) << log;
        EXPECT_EQ(count_of(log, "the install waits for room."), 1u) << log;
        EXPECT_FALSE(fs::exists(m_engine.m_install_folder)) << "the new installation is removed";
    }
}

TEST_F(disc_install, a_run_stopped_while_it_waits_for_a_disc_stays_stopped_and_writes_nothing)
{
    append(m_mounts, mount_line(30, disc_root(1)));
    INS_discover_disc(m_engine);
    scan_new_install();
    one_step_wizard wizard(m_state);
    any_run_install* run = wizard.add_step(std::make_unique<any_run_install>(&wizard, run_options()));
    ASSERT_EQ(run->enter(), wizard_target(run));
    wizard_page page;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (page.subtitle.find("Please insert DVD number 2") == std::string::npos &&
           std::chrono::steady_clock::now() < limit) {
        page.reset();
        ASSERT_EQ(run->go(page), wizard_target(run));
    }
    ASSERT_NE(page.subtitle.find("Please insert DVD number 2"), std::string::npos) << "the run never asked for disc 2";

    // Cancel: the pipeline stops and the new folder goes. Frames that still reach the step poll
    // nothing, even once disc 2 is in the drive: no new pipeline installs the rest and answers
    // for the stopped run.
    run->leave();
    EXPECT_FALSE(fs::exists(m_engine.m_install_folder));
    append(m_mounts, mount_line(32, disc_root(2)));
    wizard_target answer = run;
    for (int frame = 0; frame < 500 && answer == wizard_target(run); ++frame) {
        (void)QORVIS_handle_device_change();
        page.reset();
        answer = run->go(page);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(answer, wizard_target(run)) << "a stopped run moved on";
    EXPECT_FALSE(fs::exists(m_engine.m_install_folder)) << "something was written after the run stopped";
}

// A stick or a share mounted inside a new installation when it is stopped: what lies on it is
// never deleted (the fault hook stands in for its other device), everything else goes, and the
// folder keeps its mark, so that the next start offers to finish it; the user is told which
// folder stayed and where.
TEST_F(disc_install, a_stopped_installation_keeps_a_file_system_mounted_inside_it_and_its_mark)
{
    one_step_wizard wizard(m_state);
    any_run_install* run = enter_run_from_disc_1(wizard);
    ASSERT_NE(run, nullptr);
    const std::string folder = m_engine.m_install_folder;
    static std::string s_usb;
    s_usb = folder + "Custom Scenery/usb/";
    write_file(s_usb + "stick.txt", "the user's");
    wizard_page page;
    ASSERT_EQ(run->go(page), wizard_target(run));

    talvor_test::alert_recorder alerts;
    FILE_set_fault_hook(
        [](FILE_operation op, const char* path) { return op == FILE_OP_ENTER_FOLDER && path == s_usb ? EXDEV : 0; });
    run->leave();
    FILE_reset_hooks();

    std::set<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory()) left.insert(fs::relative(e.path(), folder).generic_string());
    EXPECT_EQ(left, (std::set<std::string>{"Custom Scenery/usb/stick.txt", INS_install_marker_file}));
    EXPECT_EQ(read_file(s_usb + "stick.txt"), "the user's");
    EXPECT_TRUE(INS_folder_is_interrupted_install(folder));
    const auto said = alerts.alerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].kind, 2);
    EXPECT_NE(said[0].lines[0].find(s_usb), std::string::npos) << said[0].lines[0];
    EXPECT_NE(said[0].lines[1].find(folder), std::string::npos) << said[0].lines[1];
    EXPECT_NE(m_log.text().find("Kept " + s_usb + ": it is on another file system."), std::string::npos)
        << m_log.text();
}

TEST_F(disc_install, the_disc_search_makes_the_marker_name_the_engines_and_takes_only_optical_drives)
{
    // A folder with the marker on an ordinary file system, an optical mount without it, then
    // the disc: only the last is the release's disc.
    temp_dir plain, empty_disc;
    write_file(plain.file("dvd_version.txt"), "I\n1100 Version\nDVD\n\nVERSION X\n");
    append(m_mounts, mount_line(40, plain.str(), "ext4") + mount_line(41, empty_disc.str()) +
                         mount_line(42, disc_root(1), "udf"));
    UTL_disc_marker_name = "release/some archive";
    EXPECT_EQ(INS_find_disc(INS_disc_marker_file), disc_root(1));
    EXPECT_EQ(UTL_disc_marker_name, INS_disc_marker_file) << "one marker name for the search and the scan";
    write_file(m_mounts, "");
    EXPECT_EQ(INS_find_disc(INS_disc_marker_file), "");
}

// ---- The move off the disc ----------------------------------------------------------------------

TEST(disc_start, a_program_under_the_disc_root_is_copied_privately_and_started_with_its_arguments)
{
    temp_dir disc, priv;
    const std::string exe = disc.str() + "installer";
    write_file(exe, "#!/bin/sh\nexit 0\n");
    const struct {
        std::string exe, root;
        bool under;
    } roots[] = {
        {exe, disc.str(), true},
        {exe, disc.path().string(), true},  // a root without its slash
        {"/media/cdrom/installer", "/media/cd/", false},
        {"/media/cd", "/media/cd/", false},
        {exe, "", false},
        {"", disc.str(), false},
    };
    for (const auto& r : roots) EXPECT_EQ(INS_is_under_disc_root(r.exe, r.root), r.under) << r.exe << " in " << r.root;

    std::vector<std::vector<std::string>> started;
    auto spawn = [&](const std::string& path, const std::vector<std::string>& argv) {
        started.push_back(argv);
        EXPECT_EQ(path, argv.at(0));
        return 4242L;
    };
    // Not on the disc: nothing is copied or started.
    EXPECT_FALSE(INS_relaunch_from_disc("/usr/bin/installer", disc.str(), priv.str(), {"x"}, spawn));
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(fs::is_empty(priv.path()));

    // A private folder of this run: the copy becomes its owner.
    write_file(priv.file("owner.pid"), "1 0\n");
    ASSERT_TRUE(INS_relaunch_from_disc(exe, disc.str(), priv.str(), {exe, "--log_path=/tmp/l", "SCN/x/"}, spawn));
    ASSERT_EQ(started.size(), 1u);
    const std::vector<std::string> expected = {priv.str() + "installer", "--log_path=/tmp/l", "SCN/x/"};
    EXPECT_EQ(started[0], expected);
    struct stat st {};
    ASSERT_EQ(lstat((priv.str() + "installer").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read_file(priv.str() + "installer"), read_file(exe));
    EXPECT_EQ(read_file(priv.file("owner.pid")).rfind("4242 ", 0), 0u) << read_file(priv.file("owner.pid"));
}

TEST(disc_start, a_name_taken_in_the_folder_or_a_failed_start_leaves_the_program_on_the_disc)
{
    temp_dir disc, priv, elsewhere;
    const std::string exe = disc.str() + "installer";
    write_file(exe, "#!/bin/sh\nexit 0\n");
    int spawns = 0;
    auto spawn = [&](const std::string&, const std::vector<std::string>&) { return ++spawns, 4242L; };
    // A link planted under the copy's name: never followed, never written through.
    const std::string target = elsewhere.file("victim");
    write_file(target, "theirs");
    ASSERT_EQ(symlink(target.c_str(), (priv.str() + "installer").c_str()), 0);
    EXPECT_FALSE(INS_relaunch_from_disc(exe, disc.str(), priv.str(), {exe}, spawn));
    EXPECT_EQ(read_file(target), "theirs");
    fs::remove(priv.str() + "installer");
    // A plain file already there is not replaced either.
    write_file(priv.str() + "installer", "old");
    EXPECT_FALSE(INS_relaunch_from_disc(exe, disc.str(), priv.str(), {exe}, spawn));
    EXPECT_EQ(read_file(priv.str() + "installer"), "old");
    EXPECT_EQ(spawns, 0);
    fs::remove(priv.str() + "installer");
    // The copy is made but cannot start: carry on from the disc.
    EXPECT_FALSE(INS_relaunch_from_disc(exe, disc.str(), priv.str(), {exe},
                                        [](const std::string&, const std::vector<std::string>&) { return 0L; }));
}

TEST(disc_start, the_copy_really_starts_without_a_shell_and_gets_each_argument_whole)
{
    temp_dir disc, priv, out;
    const std::string exe = disc.str() + "installer";
    // Writes its arguments one a line; a shell would have split or expanded them.
    write_file(exe, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out.file("args.tmp") +
                        "\"\nmv \"" + out.file("args.tmp") + "\" \"" + out.file("args") + "\"\n");
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    ASSERT_TRUE(INS_relaunch_from_disc(exe, disc.str(), priv.str(), {exe, "a b", "$HOME;x", "*"}));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(out.file("args")) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(out.file("args")), "a b\n$HOME;x\n*\n");
    // The missing program of a copy that could not be made fails to start.
    EXPECT_EQ(INS_spawn_program(priv.str() + "missing", {priv.str() + "missing"}), 0L);
}

// ---- The graphics driver warning ----------------------------------------------------------------

TEST(gpu_driver_check, only_the_two_models_up_to_build_4541_get_the_warning_once)
{
    const std::string v4541 = "4.5.0 - Build 21.20.16.4541", v4542 = "4.5.0 - Build 21.20.16.4542";
    const struct {
        INS_gpu_facts facts;
        bool warned;
    } cases[] = {
        {{"Intel", "Intel(R) HD Graphics 520", v4541}, true},
        {{"Intel", "Intel(R) HD Graphics 530", "4.4.0 - Build 20.19.15.4300"}, true},
        {{"Intel", "Intel(R) HD Graphics 520", v4542}, false},
        {{"Intel", "Intel(R) HD Graphics 620", v4541}, false},
        {{"Intel Inc.", "Intel(R) HD Graphics 520", v4541}, false},
        {{"Intel", "Intel(R) HD Graphics 520", "4.5.0 - Build 21.20.16"}, false},  // six numbers
        {{"Intel", "Intel(R) HD Graphics 520", "4.5.0 Mesa 22.3.6"}, false},
        {{"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa 22.3.6"}, false},
        {{"", "", ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.facts.renderer + " / " + c.facts.version);
        talvor_test::alert_recorder alerts;
        EXPECT_EQ(INS_check_intel_gpu_driver(c.facts), c.warned);
        const auto shown = alerts.alerts();
        ASSERT_EQ(shown.size(), c.warned ? 1u : 0u);
        if (!c.warned) continue;
        EXPECT_EQ(shown[0].kind, 1);
        EXPECT_EQ(shown[0].lines[0],
                  "Your computer's graphics driver is known to not work with the Talvor 11 Installer.");
        EXPECT_EQ(shown[0].lines[1], "You will probably not be able to complete the installation.");
        EXPECT_NE(shown[0].lines[3].find("/_lookup_11_/installer_intel_gpus.html"), std::string::npos);
        EXPECT_EQ(shown[0].lines[3].rfind("http://", 0), 0u) << "a link line";
    }
}

TEST(gpu_driver_check, the_facts_come_from_the_test_option_when_given)
{
    {
        options_guard options("--gl_driver=\"Intel|Intel(R) HD Graphics 520|4.5.0 - Build 21.20.16.4541\"");
        const INS_gpu_facts facts = INS_read_gpu_facts();
        EXPECT_EQ(facts.vendor, "Intel");
        EXPECT_EQ(facts.renderer, "Intel(R) HD Graphics 520");
        EXPECT_EQ(facts.version, "4.5.0 - Build 21.20.16.4541");
        EXPECT_TRUE(INS_gpu_driver_is_known_bad(facts));
    }
    options_guard malformed("--gl_driver=Intel");
    EXPECT_FALSE(INS_gpu_driver_is_known_bad(INS_read_gpu_facts()));
}
