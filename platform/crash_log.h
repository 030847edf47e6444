// The crash log: every diagnostic report goes to standard error, to a log file kept across runs and
// to an in-memory copy of the newest text that a bug report takes.
#pragma once

#include <cstddef>
#include <string>

namespace port::crash {

// Text of the in-memory copy: the newest kCaptureChars characters printed so far.
inline constexpr std::size_t kCaptureChars = 32767;

// Writes the formatted text to standard error, appends it to the crash log file and to the
// in-memory copy, with write(2) and no stream. Safe on any thread and inside a signal handler:
// texts that do not fit 4 KiB are formatted on the heap, but during a crash report
// (in_crash_report) cut to that size instead. The log file is $KVR_PORT_CRASH_LOG when set, else
// kvr_port_crash.log next to the program; it is opened on the first print and never truncated.
// When it cannot be opened, or is not a regular file (a FIFO, a device), the text still goes to
// the other two.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As log_printf, with the text cut to 1023 characters.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes `text` as it is (no formatting).
void log_write(const char* text, std::size_t length);
// During a crash report standard error may be a pipe nobody reads: a write that cannot go on for
// half a second gives standard error up for the rest of the report (the file and the copy still
// get everything). Called after standard error was pointed somewhere else, to try it again.
void console_replaced();

// The newest text printed through the log (at most kCaptureChars characters), oldest first.
std::string capture_text();
// The same into `out`, NUL-terminated, the newest size - 1 characters when it is smaller; returns
// the count copied. Takes no heap: a crash report hands it to the bug report.
std::size_t capture_copy(char* out, std::size_t size);
// Path of the log file, or empty when it could not be opened or nothing was printed yet.
std::string log_file_path();

// Works out the log file's path now (the crash handlers do so at installation, so that a crash
// needs no file name work); the file itself is created by the first print.
void prepare_log_file();

}  // namespace port::crash
