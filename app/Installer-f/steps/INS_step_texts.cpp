/*
 * Turns raw amounts into the short texts the user reads. Each function first clamps its input,
 * then picks a unit; durations and rates go through one plural helper that drops fractions.
 */
#include "app/Installer-f/steps/INS_step_texts.h"

#include "core/types/UTL_string.h"
#include "translation/TRN_translate.h"

#include <cmath>

namespace {

std::string plural(long long n, const char* one, const char* many)
{
    // The translated plural takes an int, so larger counts stop at its maximum.
    const int shown = static_cast<int>(std::min<long long>(n, 2147483647LL));
    return TRN_format1(TRN_translate_plural(shown, one, many), std::to_string(shown));
}

}  // namespace

std::string INS_step_duration_text(double s)
{
    if (std::isnan(s) || s < 0) s = 0;
    // Beyond this no estimate means anything, and the whole hours still fit an int.
    constexpr double k_most = 2147483647.0 * 3600;
    if (!(s <= k_most)) s = k_most;
    // 119.9 gives "119 seconds" and 120 gives "2 minutes", so a count of one minute never appears.
    if (s < 120) return plural(static_cast<long long>(s), "%1:seconds% second", "%1:seconds% seconds");
    if (s < 7200) return plural(static_cast<long long>(s / 60), "%1:minutes% minute", "%1:minutes% minutes");
    return plural(static_cast<long long>(s / 3600), "%1:hours% hour", "%1:hours% hours");
}

std::string INS_step_rate_text(double r)
{
    if (!(r >= 0)) r = 0;
    if (r > 2147483647.0) r = 2147483647.0;
    return plural(static_cast<long long>(r), "%1:rate% kilobyte/second", "%1:rate% kilobytes/second");
}

std::string INS_step_size_text(double k)
{
    if (!(k >= 0)) k = 0;
    // The switch comes at 1000 MB, not 1024: 1024000 reads "1000 MB", anything above it "1.0 GB".
    if (k > 1024000) return UTL_string_printf("%.1f GB", k / 1048576);
    if (k > 1024) return UTL_string_printf("%.0f MB", k / 1024);
    return UTL_string_printf("%.0f KB", k);
}
