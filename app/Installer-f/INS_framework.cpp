// What the program puts on the framework: the test shell (a layer the shell must not know) and
// the installer's draw step.
#include "app/Installer-f/INS_app.h"

#include "app/Installer-f/INS_window.h"
#include "app/Installer-f/steps/any_pick_install.h"
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_framework.h"
#include "core/OGL/OGL_frame_skip.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_settings.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/wmgr_windows.h"

namespace {

// A modal screen has drawn the frame already.
void frame_draw(void*)
{
    if (!MACIBM_in_modal_frame()) INS_window_draw();
}

// The installer's own test-shell commands, known before the shell reads the --ui_script files
// (which it parses whole when it queues them, before any wizard exists).
bool register_installer_commands(void* context)
{
    if (CLI_allowed()) INS_register_installer_commands(static_cast<INS_app*>(context)->m_state.installer);
    return true;
}

// A page held open shows the same picture frame after frame; drawing it again is most of what
// an idle window costs on a software renderer. "_draw_every_frame 1" in the preferences draws
// every frame anyway (for a window system that loses pictures without saying so).
bool start_frame_skip(void*)
{
    if (wmgr_get_main_window() && UTL_get_setting_int("_draw_every_frame") == 0) OGL_set_skip_unchanged_frames(true);
    return true;
}

void stop_frame_skip(void*)
{
    if (!OGL_skipping_unchanged_frames()) return;
    const OGL_frame_skip_counts counts = OGL_frame_skip_stats();
    if (!UTL_log_is_closed())
        UTL_log(UTL_LOG_INFO, "INS", "Drew %ld frames; %ld showed no change and were not drawn.", counts.drawn,
                counts.skipped);
    OGL_set_skip_unchanged_frames(false);
}

}  // namespace

bool INS_init(INS_app& app)
{
    app.m_scripting_steps.push_back({"installer commands", &register_installer_commands, nullptr, &app});
    app.m_upper_steps.push_back({"unchanged frames", &start_frame_skip, &stop_frame_skip, &app});
    CLI_add_to_framework(app);
    app.m_frame.add({"draw", UTL_FRAME_DRAW, &frame_draw, &app});
    return MACIBM_init(app);
}

void INS_shutdown(INS_app& app) { MACIBM_shutdown(app); }
