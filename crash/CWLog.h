#pragma once
// The crash reporter's diagnostics.
//
// CWRawLog writes a fixed text to standard error with one write() call: no
// allocation, no lock, no formatting, so the crash path may use it. The
// other lines go through the platform log: CWDebugLog only while the shared
// debug mode is on, CWAlwaysLog unconditionally. Every function here may be
// called from any thread.

#include <string_view>

void CWRawLog(const char* text);

bool CWDebugMode();
void CWSetDebugMode(bool on);
void CWDebugLog(std::string_view line);
void CWAlwaysLog(std::string_view line);
