#pragma once
// Installs the makers of the UI test commands (queries, clicks, waits, expectations, dumps,
// screenshots, named commands), the label banner and the frame-rate file writer. CLI_init calls it.
void CLI_install_ui_commands();
