#pragma once
// Modal screens: the flag that says a modal screen is drawing its frame, and the frame such a
// screen draws. While the flag is set, key bindings and command begins and continues do
// nothing, and the per-frame driver skips the test shell, the installer's frame, the help tips
// and the interaction recorder. Main thread only.
struct MACIBM_framework;

bool MACIBM_in_modal_frame();
void MACIBM_set_in_modal_frame(bool on);

// The framework whose frame callbacks a modal step runs: MACIBM_init sets it, MACIBM_shutdown
// clears it (tests set their own). Null: a modal step only pumps the window messages.
void MACIBM_set_modal_framework(MACIBM_framework* fw);
MACIBM_framework* MACIBM_modal_framework();

// One pass of the main loop without waiting for input: the pre-frame callback, every pending
// window message, the per-frame callback (which ends with the frame's one buffer swap and the
// frame limiter's wait, so a modal loop never spins a core).
void MACIBM_modal_step();

// Draws the root controller's tree over the main window, presents it through one modal step,
// and clears and presents the other windows. The pointer is visible while it runs.
void MACIBM_draw_modal_frame();
