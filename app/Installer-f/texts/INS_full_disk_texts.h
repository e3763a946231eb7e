#pragma once
// What the installer says when the disk that holds the installation has too little room: the disk
// check's refusal before the run, and while the run finds the disk full the title and first line
// of the question that asks to make room, the install page under it and after it, and the error of
// a run that nobody answers. Every amount the disk must have free is rounded up, so that freeing
// what a text names is enough; what it has free is rounded down.
#include "app/Installer-f/utils/INS_download_runner.h"

#include <string>

// The disk check's refusal of a new installation, or of an update, into folder: what the run needs
// free (KiB) and what is free there, and that the user should make room.
std::string INS_disk_check_refusal(bool new_installation, const std::string& folder, double needed_kib,
                                   double free_kib);

// The question's title.
std::string INS_full_disk_question_title();
// The question's general line: the disk, and how much the installation still has to write to it
// when that is known.
std::string INS_full_disk_question_line(const INS_room_status& room);
// The error of a run that nobody answers and that stops on a full disk: the error (what failed),
// the question's general line, and what to do.
std::string INS_full_disk_unattended_message(const std::string& error, const std::string& question_line);

// The install page's words while the disk is full (room.full or room.still_full): that nothing
// can be installed, or when the next try comes, and what is still to be written. No download
// rate: nothing that arrives can be written. "" while the disk is not full.
std::string INS_full_disk_page_text(const INS_room_status& room);
