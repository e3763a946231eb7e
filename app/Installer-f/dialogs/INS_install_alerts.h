#pragma once
// Notices of the installer that go through the program's alert.

// The server list asks for a newer installer: the alert, then the page of the new installer in
// the browser, then the end of the run.
void INS_show_installer_too_old_alert();
