#pragma once
// The amounts the work steps show: a duration, a transfer rate and a size.
#include <string>

// "%d seconds" below 2 minutes, minutes below 2 hours, else hours; NaN, infinite and huge values
// are clamped.
std::string INS_step_duration_text(double seconds);
// Thousands of bytes per second.
std::string INS_step_rate_text(double kilobytes_per_second);
// KiB as "KB", "MB" or "GB".
std::string INS_step_size_text(double kib);
