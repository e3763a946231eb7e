// What the program puts on the framework: the test shell (a layer the shell must not know) and
// the installer's draw step.
#include "app/Installer-f/INS_app.h"

#include "app/Installer-f/INS_window.h"
#include "app/Installer-f/steps/any_pick_install.h"
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_framework.h"
#include "core/ui/MACIBM_modal.h"

namespace {

// A modal screen has drawn the frame already.
void frame_draw(void*)
{
    if (!MACIBM_in_modal_frame()) INS_window_draw();
}

// The installer's own test-shell commands, known before the shell reads the --ui_script files
// (which it parses whole when it queues them, before any wizard exists).
bool register_installer_commands(void*)
{
    if (CLI_allowed()) INS_register_installer_commands();
    return true;
}

}  // namespace

bool INS_init(INS_app& app)
{
    app.m_scripting_steps.push_back({"installer commands", &register_installer_commands, nullptr, &app});
    CLI_add_to_framework(app);
    app.m_frame.add({"draw", UTL_FRAME_DRAW, &frame_draw, &app});
    return MACIBM_init(app);
}

void INS_shutdown(INS_app& app) { MACIBM_shutdown(app); }
