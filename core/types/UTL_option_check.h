#pragma once
// Which options of a command line the program does not know, or gives a value it cannot use.
// The settings table is the one list of the known options (UTL_settings.h): an option row names
// one ("--pref:<key>=..." a family of them), and its type is the form a value must have where
// that form can be checked: "<width>x<height>", "n" or "N" (a whole number of at least 1),
// "SECONDS" (a number above 0) and "<A|B|...>" (one of the words). "--pref:<key>=<value>" must
// name a row's key, with a value of that row's type.
#include "core/types/UTL_options.h"

#include <string>
#include <vector>

struct UTL_option_problem {
    std::string option;    // as given: "--bogus", "--window=abc"
    std::string form;      // the form --help shows ("--window=<width>x<height>"); empty for an unknown option
    std::string pref_key;  // "--pref:" with a key that no setting has: that key; empty otherwise
};

// The problems in the order of the options' names; arguments that are not options (the
// installation folder) are none.
std::vector<UTL_option_problem> UTL_check_options(const command_line_options& options);
