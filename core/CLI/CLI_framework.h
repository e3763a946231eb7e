#pragma once
// The test shell on the framework, for every program that runs through it (the installer, the
// gallery): a start-up step and a frame participant, added before MACIBM_init.
//
//   step "test shell"          right after the shell's step (so that a script can answer the
//                              first-start language question), when the command line allows the shell (--testing, --script,
//                              --ui_script): CLI_init (commands, widget kinds, scripts), the
//                              shell's screenshot capture, the --ui_script files queued; its
//                              shutdown ends the shell
//   participant "test shell"   CLI_per_frame, in modal frames too (a script answers the
//                              framework's dialogs; there the frame also delivers the deferred
//                              calls, which carry a click's release); a failed expectation makes
//                              the framework's exit status 1, so that scripts serve as tests
struct MACIBM_framework;

void CLI_add_to_framework(MACIBM_framework& fw);
