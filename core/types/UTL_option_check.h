#pragma once
// Which options of a command line the program does not know, or gives a value it cannot use.
// The usage text of "--help" is the one list of the known options: every line of it that begins
// with "-" names one ("--pref:<key>=..." a family of them), and the value it shows there is the
// form a value must have where that form can be checked: "<width>x<height>", "n" or "N" (a whole
// number of at least 1), "SECONDS" (a number above 0) and "<A|B|...>" (one of the words).
#include "core/types/UTL_options.h"

#include <string>
#include <vector>

struct UTL_option_problem {
    std::string option;  // as given: "--bogus", "--window=abc"
    std::string form;    // the form --help shows ("--window=<width>x<height>"); empty for an unknown option
};

// The problems in the order of the options' names; arguments that are not options (the
// installation folder) are none.
std::vector<UTL_option_problem> UTL_check_options(const command_line_options& options);
