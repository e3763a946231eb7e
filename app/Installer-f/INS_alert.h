#pragma once
// The program's error reporter and the hand-over of errors that worker threads raised.

// Installs the reporter. Unattended runs (automated runs, "--exit_when_done", no window) only
// log the report and print it to the console; otherwise a message box shows it as well.
// A fatal report of kind 4 ends the program in order: orderly_end(context) runs first.
void INS_install_alert_hook(bool unattended, void (*orderly_end)(void* context) = nullptr, void* context = nullptr);

// Shows every error record that worker threads queued (kinds 1 to 3). False when a worker
// queued a fatal one (kinds 4 and 5): it is logged and the program must end with status 1.
bool INS_drain_thread_errors();
