#pragma once
// The folder named on the command line passes the checks of a picked one before any work starts:
// "/" and the home folder are refused; a folder that holds files but neither an installation nor
// an interrupted installation of ours is refused when nobody watches, and asked about in a window.
#include <string>

enum class INS_cmdline_folder_verdict { use, refuse, ask };

struct INS_cmdline_folder_check {
    INS_cmdline_folder_verdict verdict = INS_cmdline_folder_verdict::use;
    std::string message;  // translated; names the folder; empty for use
};

// The verdict on the folder (absolute, ending with "/"): use a new, empty, installation or
// interrupted folder; refuse "/", home and a folder that cannot be read; ask about one of the
// user's own files (refused when unattended).
INS_cmdline_folder_check INS_check_cmdline_folder(const std::string& folder, bool unattended);

// Applies the verdict: true when the run may work on the folder. A refusal says why on the
// standard error or in an alert (the caller's say); a question is asked in the window.
using INS_refusal_sink = void (*)(const std::string& message, void* context);
bool INS_accept_cmdline_folder(const std::string& folder, bool unattended, INS_refusal_sink refuse, void* context);
