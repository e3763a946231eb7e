#pragma once
// String utilities.
#include <cstdarg>
#include <string>

std::string UTL_string_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string UTL_string_vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
