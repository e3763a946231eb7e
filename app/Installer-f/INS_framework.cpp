// What the program puts on the framework: the test shell (a layer the shell must not know) and
// the installer's draw step.
#include "app/Installer-f/INS_app.h"

#include "app/Installer-f/INS_window.h"
#include "core/CLI/CLI_framework.h"
#include "core/ui/MACIBM_modal.h"

namespace {

// A modal screen has drawn the frame already.
void frame_draw(void*)
{
    if (!MACIBM_in_modal_frame()) INS_window_draw();
}

}  // namespace

bool INS_init(INS_app& app)
{
    CLI_add_to_framework(app);
    app.m_frame.add({"draw", UTL_FRAME_DRAW, &frame_draw, &app});
    return MACIBM_init(app);
}

void INS_shutdown(INS_app& app) { MACIBM_shutdown(app); }
