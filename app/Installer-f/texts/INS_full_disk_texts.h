#pragma once
// What the installer says while the disk that holds the installation is full: the title and first
// line of the question that asks to make room, the install page under it and after it, and the
// error of a run that nobody answers.
#include "app/Installer-f/utils/INS_download_runner.h"

#include <string>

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
