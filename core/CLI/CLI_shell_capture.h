#pragma once
// The "screenshot" command served by the shell's frame capture: a request is written just before
// the next frame's swap, and a failed write reaches the script as an error.
void CLI_install_shell_capture();
