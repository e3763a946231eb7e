/*
 * Turns figures about a full or too small disk into translated text, keeping nothing between
 * calls. The refusal works from plain KiB amounts, while the question line and the page text read
 * an INS_room_status. The unattended message takes a question line already built and sets it
 * between the error and the advice.
 */
#include "app/Installer-f/texts/INS_full_disk_texts.h"

#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/texts/INS_sentences.h"
#include "translation/TRN_translate.h"

#include <cmath>

std::string INS_disk_check_refusal(bool new_installation, const std::string& folder, double needed_kib, double free_kib)
{
    // Rounding in opposite directions keeps the shortage visible: 2500 KiB needed against 2400 KiB
    // free reads as 3 MB against 2 MB, where rounding both to the nearest would show 2 MB twice.
    const std::string needed = INS_format_size_up(needed_kib), free = INS_format_size_down(free_kib);
    const std::string what =
        new_installation
            ? TRN_format3(TRN_translate("A new installation of Talvor 11 in %1:folder% needs %2:required disk space% "
                                        "of free disk space, but only %3:free disk space% is free there."),
                          folder, needed, free)
            : TRN_translate(
                  "There is a newer version of Talvor 11 available, but you do not have enough free disk "
                  "space to download and install the update.") +
                  " " +
                  TRN_format3(TRN_translate("The update of %1:folder% needs %2:required disk space% of free disk "
                                            "space, but only %3:free disk space% is free there."),
                              folder, needed, free);
    return what + "\n\n" + TRN_translate("Please free some space on your hard drive.");
}

std::string INS_full_disk_question_title() { return TRN_translate("THE DISK IS FULL"); }

std::string INS_full_disk_unattended_message(const std::string& error, const std::string& question_line)
{
    return INS_as_clause(error) + ".\n" + question_line + "\n" +
           TRN_translate("Make room on this disk and run the same command again.");
}

std::string INS_full_disk_question_line(const INS_room_status& room)
{
    // Zero or less counts as an unknown amount, so the line names the disk alone.
    if (room.needed_kib <= 0) return TRN_format1(TRN_translate("The disk %1:disk% is full."), room.disk);
    return TRN_format2(
        TRN_translate("The disk %1:disk% is full, and %2:size% of files still have to be written to it."), room.disk,
        INS_format_size_up(room.needed_kib));
}

std::string INS_full_disk_page_text(const INS_room_status& room)
{
    if (!room.full && !room.still_full) return {};
    std::string text;
    // The full flag wins over still_full, so with both set no countdown is shown. In the
    // countdown, 119.2 seconds rounds up to 120 and therefore reads as 2 minutes.
    if (room.full)
        text = TRN_format1(
            TRN_translate("The disk %1:disk% is full. No more files can be installed until there is room on it."),
            room.disk);
    else if (room.retry_seconds > 0)
        // Whole seconds, rounded up: "0 seconds" would read as a try that never comes.
        text = TRN_format2(TRN_translate("The disk %1:disk% is still full. The installer tries again in %2:time%."),
                           room.disk, INS_format_duration(std::ceil(room.retry_seconds)));
    else
        text = TRN_format1(TRN_translate("The disk %1:disk% is still full. The installer is trying again now."),
                           room.disk);
    // The amount goes on a line of its own under whichever sentence was chosen above.
    if (room.needed_kib > 0) {
        text += '\n';
        text += TRN_format1(TRN_translate("%1:size% of files still have to be written to this disk."),
                            INS_format_size_up(room.needed_kib));
    }
    return text;
}
