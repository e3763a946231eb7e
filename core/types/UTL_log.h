#pragma once
// The program's log: one file, time-stamped lines, written and flushed before UTL_log returns.
#include <cstdarg>
#include <cstddef>

class windows_ofstream;

enum UTL_log_level { UTL_LOG_DEBUG = 0, UTL_LOG_INFO = 1, UTL_LOG_WARNING = 2, UTL_LOG_ERROR = 3 };

// One line "h:mm:ss.sss L/TAG: message\n" (a message that ends with a line feed gets no second
// one; lines longer than 8192 bytes are cut). Any thread; lines never interleave.
void UTL_log(int level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void UTL_log_v(int level, const char* tag, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// Creates the staging buffers (the first line logged creates them too). A second call does nothing.
void UTL_log_init();
// Hands every staged byte not yet written to the stream and flushes it.
void UTL_log_flush();
void UTL_log_finish();
// Writes what is staged and closes the stream; from then on every log call does nothing, on any
// thread, until UTL_log_init. The last step of the program's end.
void UTL_log_close();
bool UTL_log_is_closed();

// A block without time stamp written straight to the stream, under the log lock so that it
// stays contiguous even while other threads log.
void UTL_log_raw(const char* bytes, std::size_t length);
void UTL_log_raw(const char* text);

// The stream the log writes to; opened by the application shell.
windows_ofstream& UTL_log_stream();
#define g_log_file (UTL_log_stream())
