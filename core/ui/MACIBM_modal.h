#pragma once
// The one flag that says a modal screen is drawing its frame. While it is set, key bindings and
// command begins and continues do nothing, and the per-frame driver skips the test shell and
// the installer's frame.
bool MACIBM_in_modal_frame();
void MACIBM_set_in_modal_frame(bool on);
