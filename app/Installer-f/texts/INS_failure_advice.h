#pragma once
// The one advice a failure of a run has of its own, wherever it is read (the failure page, the
// error of a run without a window): a proxy that failed (not reached, silent, asking for a
// sign-in, or answering a gateway's status of its own), a download server's file that fails again
// from that server, and a disk that refuses what the release needs (a file of the user's where
// the release has a folder, a file system mounted read-only). A server out of reach and any
// other failure take their reader's general advice instead.
#include "app/Installer-f/texts/INS_sentences.h"
#include "core/types/UTL_err.h"

#include <string>

// The advice for a failure with code of a request for url (or of a file at the path the error
// names), translated; "" for a failure without one of its own.
std::string INS_failure_advice(INS_advice_reader reader, UTL_err_code code, const std::string& url);
// The disk's part alone: "" for a code that names no such refusal.
std::string INS_disk_refusal_advice(UTL_err_code code);
