#pragma once
// The fatal signals the capture claims and the host's symbolic names for
// signals and their codes, as crash records carry them. Async-signal-safe:
// plain tables, no allocation.

#include <cstdint>

// The captured signals, in the order handlers are installed and restored:
// SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP.
inline constexpr int kCWFatalSignalCount = 7;
extern const int kCWFatalSignals[kCWFatalSignalCount];

// "SIGSEGV", ...; "UNKNOWN" for a signal outside the set.
const char* CWSignalName(int signal);
// The short lower-case name used in handler warnings: "segv", ...; "unknown".
const char* CWSignalShortName(int signal);
// The name of a signal's code ("SEGV_MAPERR", "SI_TKILL", ...); "UNKNOWN"
// when the host defines none for that pair.
const char* CWSignalCodeName(int signal, int code);
