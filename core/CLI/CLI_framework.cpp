#include "core/CLI/CLI_framework.h"

#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_shell_capture.h"
#include "core/CLI/CLI_testing.h"
#include "core/GUI/GUI_frame.h"
#include "core/types/UTL_options.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_startup.h"

namespace {

MACIBM_framework& framework_of(void* context) { return *static_cast<MACIBM_framework*>(context); }

// The test shell exists only when the command line asks for it.
bool init_test_shell(void* context)
{
    if (!framework_of(context).m_crash_report_run && CLI_allowed()) {
        CLI_init();
        CLI_install_shell_capture();
        // Queued now, run from the first frame on.
        if (g_command_line.has_option("--ui_script")) CLI_queue_ui_scripts(g_command_line.get_option("--ui_script"));
    }
    return true;
}

void shutdown_test_shell(void* context)
{
    if (framework_of(context).m_crash_report_run || !CLI_allowed()) return;
    CLI_shutdown();
    // Its running command may hold a window open (a label's banner): it lets go while the
    // window manager still exists.
    CLI_delete_script_session();
}

void frame_test_shell(void* context)
{
    MACIBM_framework& fw = framework_of(context);
    if (fw.m_crash_report_run || !CLI_allowed()) return;
    CLI_per_frame();
    // A modal frame holds the idle pass back; a click's release travels as a deferred call, so
    // the dialog's frame delivers them here, as a modal loop of the program's own does.
    if (MACIBM_in_modal_frame()) GUI_run_deferred_calls();
    if (cli_test_context::get().m_failures > 0) fw.m_exit_status = 1;
}

}  // namespace

void CLI_add_to_framework(MACIBM_framework& fw)
{
    fw.m_scripting_steps.push_back({"test shell", &init_test_shell, &shutdown_test_shell, &fw});
    fw.m_frame.add({"test shell", UTL_FRAME_TEST_SHELL, &frame_test_shell, &fw});
}
