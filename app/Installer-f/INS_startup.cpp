// The installer's own start-up steps and its shutdown: what it learns about the machine, the
// folder it was given and the work it starts on it.
#include "app/Installer-f/INS_startup.h"

#include "app/Installer-f/INS_app.h"
#include "app/Installer-f/INS_window.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/wizards/INS_disc_start.h"
#include "core/files/FILE_paths.h"
#include "core/files/FILE_ofstream.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_temp.h"
#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_known_installs.h"
#include "core/installer/INS_platform.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_option_check.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_settings.h"
#include "analytics/GA_environment.h"
#include "analytics/INS_analytics.h"
#include "core/ui/MACIBM_alert.h"
#include "core/ui/MACIBM_startup.h"
#include "core/ui/pref_groups.h"
#include "core/ui/wmgr_windows.h"
#include "messaging/UTL_notifiable.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <cstdio>
#include <vector>

namespace {

// The hits' window size: the main window's layout bounds and the interface scale.
class installer_environment final : public analytics_environment {
public:
    bool get_main_window_bounds(int& left, int& bottom, int& right, int& top) const override
    {
        talvor_window* main = wmgr_get_main_window();
        if (!main) return false;
        int b[4] = {};
        wmgr_get_main_window_bounds(main, b);
        left = b[0];
        bottom = b[1];
        right = b[2];
        top = b[3];
        return true;
    }
    float get_ui_scale() const override { return wmgr_get_ui_scale(); }
};
// It holds nothing of its own: it only asks the window layer.
const installer_environment s_environment{};

// The end of a download is queued in the frame that asks to quit: it gets this long to go out.
constexpr double k_analytics_grace_seconds = 2.0;

// An option that the program does not know, or whose value it cannot use, is ignored: the user
// hears which one on the standard error and in the log, and the run goes on.
void report_problem(const std::string& text)
{
    UTL_log(UTL_LOG_WARNING, "INS", "%s", text.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
}

// "--lang" names a language by the code of one this program has.
void check_language_option(std::vector<UTL_option_problem>& problems)
{
    if (!g_command_line.has_option("--lang") || TRN_forced_language() >= 0) return;
    std::string codes;
    for (const int language : TRN_available_languages()) {
        if (!codes.empty()) codes += '|';
        codes += TRN_language_code(language);
    }
    problems.push_back({"--lang=" + g_command_line.get_option("--lang"), "--lang=<" + codes + ">", ""});
}

void report_option_problems()
{
    std::vector<UTL_option_problem> problems = UTL_check_options(g_command_line);
    check_language_option(problems);
    for (const UTL_option_problem& p : problems) {
        const std::string text =
            !p.pref_key.empty()
                ? TRN_format2(TRN_translate("No setting has the key %1:key%: the option %2:option% changes nothing."),
                              p.pref_key, p.option)
            : p.form.empty()
                ? TRN_format1(TRN_translate("Unknown option %1:option% is ignored; --help lists the options."),
                              p.option)
                : TRN_format2(TRN_translate("The option %1:option% is ignored: its value must have the form %2:form%."),
                              p.option, p.form);
        report_problem(text);
    }
}

// Usage data only with the user's opt-in: "1", the value the licence page's box sets. Any other
// value is refused and named, as a bad option is ("--pref:" ones are named with the options).
void read_usage_consent()
{
    const std::string value = UTL_get_setting("_send_analytics");
    const UTL_setting_row* row = UTL_find_setting("_send_analytics");
    if (row && !value.empty() && !UTL_setting_value_fits(*row, value))
        report_problem(TRN_format2(TRN_translate("The preference %1:setting% is ignored: its value must have the form "
                                                 "%2:form%."),
                                   std::string(row->key) + " " + value, UTL_setting_form(*row)));
    g_send_analytics = value == "1" ? 1 : 0;
}

// What the entry learns about the machine and the engine's start state, after the framework.
void read_installer_environment(INS_engine_state& engine)
{
    // The machine's folders, straight into the log stream without a time stamp.
    g_log_file << "os_dir_this_app\t\t=" << FILE_get_special_folder(FILE_FOLDER_EXE_DIR) << "\n"
               << "os_dir_desktop\t\t=" << FILE_get_special_folder(FILE_FOLDER_DESKTOP) << "\n"
               << "os_dir_default_apps\t=" << FILE_get_special_folder(FILE_FOLDER_DESKTOP_ALL) << "\n"
               << "os_dir_temp\t\t\t=" << FILE_get_special_folder(FILE_FOLDER_TEMP) << "\n"
               << "os_dir_prefs\t\t\t=" << FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA) << "\n\n";
    g_log_file.flush();
    engine.m_temp_folder = FILE_get_special_folder(FILE_FOLDER_TEMP);
    UTL_log(UTL_LOG_INFO, "INS", "Temporary folder: %s", engine.m_temp_folder.c_str());
    if (const int stale = FILE_remove_stale_run_folders())
        UTL_log(UTL_LOG_INFO, "INS", "Removed %d temporary folders of earlier runs.", stale);
    UTL_log(UTL_LOG_INFO, "INS", "Executable: %s", FILE_get_special_folder(FILE_FOLDER_EXE).c_str());

    // A program started from the disc has already moved to a copy of itself (the entry does it
    // before anything else), so that the disc can be swapped: here the disc is only noted.
    const std::string disc = INS_find_disc(INS_disc_marker_file);
    if (disc.empty()) UTL_log(UTL_LOG_INFO, "INS", "No disc holds %s.", INS_disc_marker_file);
    else UTL_log(UTL_LOG_INFO, "INS", "Disc with %s found at %s", INS_disc_marker_file, disc.c_str());

    const std::string os = g_command_line.get_option("--os");
    engine.m_target_platform = INS_target_platform_from_text(os);
    if (g_command_line.has_option("--os") && INS_platform_from_code(os) < 0)
        UTL_log(UTL_LOG_WARNING, "INS", "Unknown --os value \"%s\"; using %s.", os.c_str(),
                INS_platform_code(engine.m_target_platform));
    UTL_log(UTL_LOG_INFO, "INS", "Download platform: %d", engine.m_target_platform);

    INS_read_known_installs_again(engine);
    UTL_log(UTL_LOG_INFO, "INS", "Known installations: %zu", engine.m_known_installs.size());
    for (const std::string& folder : engine.m_known_installs) UTL_log(UTL_LOG_INFO, "INS", "  %s", folder.c_str());
}

// A start of the simulator ends this process at once (the disc or the folder must be free for it),
// from inside a frame: what must outlive the installer is done here, the rest goes with the process.
void shutdown_for_launch(bool save)
{
    INS_abort_install_pipeline();
    INS_cancel_checksum_pass();
    INS_analytics_shut_down(k_analytics_grace_seconds);
    if (save && pref_run_saves_installer_prefs(MACIBM_run_unattended())) {
        UTL_notify_all(2, 9, 0);
        (void)pref_save_installer_prefs(false);
    }
    FILE_remove_run_temp_folder();
}

bool init_installer(void* context)
{
    INS_app& app = *static_cast<INS_app*>(context);
    if (app.m_crash_report_run) return true;
    report_option_problems();
    read_installer_environment(app.m_state.engine);
    if (app.m_has_window) INS_set_window_title(INS_window_title);
    app.m_console.set_log_path(app.m_log_path);
    // A report that ends the program reaches whoever started it as the run's other errors do.
    MACIBM_set_fatal_report([](const std::string& text, void* c) { static_cast<INS_app*>(c)->m_console.error(text); },
                            &app);
    app.m_state.installer.print_lines = [&console = app.m_console](const std::string& text) { console.lines(text); };
    read_usage_consent();
    GA_set_environment(&s_environment);
    INS_analytics_start_up();
    FILE_set_shutdown_hook(&shutdown_for_launch);
    return true;
}

void shutdown_installer(void* context)
{
    INS_app& app = *static_cast<INS_app*>(context);
    app.m_update.reset();
    INS_abort_install_pipeline();
    INS_cancel_checksum_pass();
    INS_analytics_shut_down(k_analytics_grace_seconds);
    GA_set_environment(nullptr);
    FILE_set_shutdown_hook(nullptr);
    MACIBM_set_fatal_report(nullptr, nullptr);
    // Nothing of this run uses its private folder any more.
    FILE_remove_run_temp_folder();
}

}  // namespace

int INS_target_platform_from_text(const std::string& os)
{
    const int platform = INS_platform_from_code(os);
    return platform >= 0 ? platform : INS_own_platform;
}

bool INS_application_init(INS_app& app)
{
    app.m_startup.add({"installer", &init_installer, &shutdown_installer, &app});
    // A lost display stops the update as SIGTERM does.
    app.m_abort_work = [](MACIBM_framework& fw) { shutdown_installer(&static_cast<INS_app&>(fw)); };
    INS_add_installer_frame(app);
    if (app.m_startup.run_init()) return true;
    app.m_exit_status = 1;
    return false;
}
