#pragma once
// The toolkit's button kinds as the test shell's widget queries see them.

// Installs the table: every button is a button (its text is the current look's), check boxes
// are the toggle buttons, and check boxes and radio buttons report whether they are on.
void CLI_install_widget_kinds();
