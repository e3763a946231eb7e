#pragma once
// The program's log: one file, time-stamped lines, written and flushed before UTL_log returns.
#include <cstdarg>

class windows_ofstream;

enum UTL_log_level { UTL_LOG_DEBUG = 0, UTL_LOG_INFO = 1, UTL_LOG_WARNING = 2, UTL_LOG_ERROR = 3 };

void UTL_log(int level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void UTL_log_v(int level, const char* tag, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

void UTL_log_init();
void UTL_log_flush();
void UTL_log_finish();

// The stream the log writes to; opened by the application shell.
windows_ofstream& UTL_log_stream();
#define g_log_file (UTL_log_stream())
