/*
 * Prints a run's progress, notes and errors for whoever started it, and builds the texts for them.
 * Whether progress and notes appear is settled once, at construction; statistics lines and errors
 * need only a stream. The output methods share one flag, set while a progress line stands without
 * a line break, and the others end that line before they write. The free functions keep no state:
 * the progress text is built from the byte and clock formats, which turn unusable numbers into
 * zero.
 */
#include "app/Installer-f/INS_console.h"

#include "core/types/UTL_string.h"
#include "translation/TRN_translate.h"

#include <cmath>
#include <unistd.h>

// A null out counts as no terminal and is never passed to fileno; progress and notes then return
// before they touch the stream.
INS_console::INS_console(std::FILE* out, std::FILE* err) : INS_console(out, out && isatty(fileno(out)), err) {}

INS_console::INS_console(std::FILE* out, bool out_is_terminal, std::FILE* err)
    : m_out(out), m_err(err), m_out_terminal(out_is_terminal)
{
}

void INS_console::progress(const std::string& line)
{
    if (!m_out_terminal) return;
    // Back to the line's start, the new text, and the rest of the old one erased.
    std::fprintf(m_out, "\r%s\x1b[K", line.c_str());
    // The text has no line break, so a line-buffered terminal could hold it back without the
    // flush.
    std::fflush(m_out);
    m_line_open = true;
}

void INS_console::end_progress_line()
{
    // The flag is set only after a progress line was written, so m_out is not null past this test.
    if (!m_line_open) return;
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_line_open = false;
}

void INS_console::note(const std::string& line)
{
    if (!m_out_terminal) return;
    end_progress_line();
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}

void INS_console::lines(const std::string& text)
{
    if (!m_out) return;
    end_progress_line();
    std::fputs(text.c_str(), m_out);
    std::fflush(m_out);
}

void INS_console::error(const std::string& text)
{
    if (!m_err) return;
    // Both streams may share one terminal: without this the message would continue the progress
    // text.
    end_progress_line();
    std::fprintf(m_err, "%s\n", TRN_format1(TRN_translate("Error: %1:message%"), text).c_str());
    // An error that comes before the path is set leaves the flag alone, so a later one still names
    // the log.
    if (!m_log_path.empty() && !m_log_named) {
        std::fprintf(m_err, "%s\n",
                     TRN_format1(TRN_translate("The details are in the log: %1:path%"), m_log_path).c_str());
        m_log_named = true;
    }
    std::fflush(m_err);
}

void INS_console::warning(const std::string& text)
{
    if (!m_err) return;
    end_progress_line();
    std::fprintf(m_err, "%s\n", TRN_format1(TRN_translate("Warning: %1:message%"), text).c_str());
    std::fflush(m_err);
}

std::string INS_format_bytes(double bytes)
{
    // Written as a negation so that NaN becomes 0 too, as negative values do.
    if (!(bytes >= 0)) bytes = 0;
    if (bytes < 1024) return UTL_string_printf("%.0f B", bytes);
    static const char* const k_units[] = {"KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    double value = bytes / 1024;
    // The bound on unit keeps the index inside the table; larger values stay in TiB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // About three digits: 1536 bytes give "1.50 KiB", 12595 give "12.3 KiB".
    return UTL_string_printf(value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s", value, k_units[unit]);
}

std::string INS_format_clock_time(double seconds)
{
    // Converting a non-finite value to an integer would be undefined.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Rounds before splitting, so 59.6 seconds become 60 and read "1:00", not "0:60".
    const long long total = static_cast<long long>(seconds + 0.5);
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    return h ? UTL_string_printf("%lld:%02lld:%02lld", h, m, s) : UTL_string_printf("%lld:%02lld", m, s);
}

std::string INS_progress_line(INS_update_phase phase, float percent, const INS_transfer_progress& t)
{
    // The cast cuts the fraction off: 99.9 still shows 99%.
    const std::string whole = UTL_string_printf("%d%%", static_cast<int>(percent));
    switch (phase) {
    case INS_update_phase::k_fetching: return TRN_format1(TRN_translate("%1:percent% Fetching the directory"), whole);
    case INS_update_phase::k_checking:
        return TRN_format1(TRN_translate("%1:percent% Checking the installed files"), whole);
    case INS_update_phase::k_preparing: return TRN_format1(TRN_translate("%1:percent% Preparing the folder"), whole);
    case INS_update_phase::k_transferring: {
        const std::string files = std::to_string(t.files_done), total = std::to_string(t.files_total);
        const int files_total = t.files_total;
        const std::string received = INS_format_bytes(t.bytes_received), bytes = INS_format_bytes(t.bytes_total);
        // The rate the page shows: what the servers deliver now. While nothing arrives the page says
        // it waits for data, and so does this line, with no rate or time of its own.
        if (t.servers > 0 && !(t.rate_now > 0) && t.bytes_received < t.bytes_total) {
            const std::string* args[] = {&whole, &files, &total, &received, &bytes};
            return TRN_fill_params(
                TRN_translate_plural(
                    files_total,
                    "%1:percent% %2:files done% of %3:files% file, %4:received% of %5:total%, waiting for data",
                    "%1:percent% %2:files done% of %3:files% files, %4:received% of %5:total%, waiting for data"),
                5, args);
        }
        // With no server counted, the rate is the average so far, and 0 during the first half
        // second, when it would mean little.
        const double rate = t.servers > 0 ? t.rate_now : t.seconds > 0.5 ? t.bytes_received / t.seconds : 0;
        // A zero rate must not divide. With 30 MiB left at 2 MiB a second this gives "0:15".
        const std::string left = rate > 0 ? INS_format_clock_time((t.bytes_total - t.bytes_received) / rate) : "-:--";
        const std::string per_second = INS_format_bytes(rate);
        // The order must match the numbers in the texts, %1 to %7.
        const std::string* args[] = {&whole, &files, &total, &received, &bytes, &per_second, &left};
        return TRN_fill_params(TRN_translate_plural(files_total,
                                                    "%1:percent% %2:files done% of %3:files% file, %4:received% of "
                                                    "%5:total%, %6:rate%/s, %7:time% left",
                                                    "%1:percent% %2:files done% of %3:files% files, %4:received% of "
                                                    "%5:total%, %6:rate%/s, %7:time% left"),
                               7, args);
    }
    case INS_update_phase::k_finished: break;
    }
    return whole;
}
