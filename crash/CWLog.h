#pragma once
// The crash reporter's diagnostics.
//
// CWRawLog writes a fixed text to standard error with one write() call: no
// allocation, no lock, no formatting, so the crash path may use it.
// CWRawLogFormat does the same for a line with values: it fills a buffer on
// the caller's stack from a format that knows only %d, %u, %p, %s and %%
// (no locale, no allocation), so signal handlers may use it too. The other
// lines go through the platform log: CWDebugLog only while the shared debug
// mode is on, CWAlwaysLog unconditionally. Every function here may be called
// from any thread.

#include <cstdarg>
#include <cstddef>
#include <string_view>

void CWRawLog(const char* text);
// Longer lines are cut to this many bytes.
inline constexpr std::size_t kCWRawLogLineLimit = 256;
void CWRawLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats as CWRawLogFormat into `buffer` (always terminated when `capacity`
// is not 0) and answers the length written, without the terminator.
std::size_t CWRawFormat(char* buffer, std::size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
std::size_t CWRawFormatList(char* buffer, std::size_t capacity, const char* format, va_list arguments);

bool CWDebugMode();
void CWSetDebugMode(bool on);
void CWDebugLog(std::string_view line);
void CWAlwaysLog(std::string_view line);
