/*
 * Maps the captured signals and their si_code values to names by linear lookup in fixed tables.
 * Sender codes are tried before a signal's own codes, and any signal outside the set is named
 * UNKNOWN.
 */
#include "crash/CWSignalTables.h"

#include <csignal>

// The handler installer and restorer index per-signal state by position in this array, so that
// state follows this order.
const int kCWFatalSignals[kCWFatalSignalCount] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

namespace {

struct SignalNames {
    int signal;
    const char* name;
    const char* shortName;
    // Names of the signal's own codes, from 1 up; codes without a name are "UNKNOWN".
    const char* const* codes;
    int codeCount;
};

const char* const kIllCodes[] = {"ILL_ILLOPC", "ILL_ILLOPN", "ILL_ILLADR", "ILL_ILLTRP",
                                 "ILL_PRVOPC", "ILL_PRVREG", "ILL_COPROC", "ILL_BADSTK"};
const char* const kFpeCodes[] = {"FPE_INTDIV", "FPE_INTOVF", "FPE_FLTDIV", "FPE_FLTOVF",
                                 "FPE_FLTUND", "FPE_FLTRES", "FPE_FLTINV", "FPE_FLTSUB"};
const char* const kSegvCodes[] = {"SEGV_MAPERR", "SEGV_ACCERR", "SEGV_BNDERR", "SEGV_PKUERR"};
const char* const kBusCodes[] = {"BUS_ADRALN", "BUS_ADRERR", "BUS_OBJERR", "BUS_MCEERR_AR", "BUS_MCEERR_AO"};
const char* const kTrapCodes[] = {"TRAP_BRKPT", "TRAP_TRACE", "TRAP_BRANCH", "TRAP_HWBKPT"};
const char* const kSysCodes[] = {"SYS_SECCOMP"};

// Entry count from the array's byte size; it only works on arrays, not on pointers.
constexpr int count(const auto& table) { return static_cast<int>(sizeof table / sizeof table[0]); }

// SIGABRT has no code table, so only sender codes give its codes a name.
const SignalNames kSignals[] = {
    {SIGABRT, "SIGABRT", "abrt", nullptr, 0},
    {SIGBUS, "SIGBUS", "bus", kBusCodes, count(kBusCodes)},
    {SIGFPE, "SIGFPE", "fpe", kFpeCodes, count(kFpeCodes)},
    {SIGILL, "SIGILL", "ill", kIllCodes, count(kIllCodes)},
    {SIGSEGV, "SIGSEGV", "segv", kSegvCodes, count(kSegvCodes)},
    {SIGSYS, "SIGSYS", "sys", kSysCodes, count(kSysCodes)},
    {SIGTRAP, "SIGTRAP", "trap", kTrapCodes, count(kTrapCodes)},
};

// Linear search over the seven entries; nullptr for any other signal.
const SignalNames* find(int signal) {
    for (const auto& entry : kSignals)
        if (entry.signal == signal) return &entry;
    return nullptr;
}

// Codes that say who sent the signal rather than what faulted; any signal may carry them.
const char* senderCodeName(int code) {
    switch (code) {
    case SI_USER: return "SI_USER";
    case SI_KERNEL: return "SI_KERNEL";
    case SI_QUEUE: return "SI_QUEUE";
    case SI_TIMER: return "SI_TIMER";
    case SI_MESGQ: return "SI_MESGQ";
    case SI_ASYNCIO: return "SI_ASYNCIO";
    case SI_SIGIO: return "SI_SIGIO";
    case SI_TKILL: return "SI_TKILL";
    default: return nullptr;
    }
}

}  // namespace

const char* CWSignalName(int signal) {
    const SignalNames* entry = find(signal);
    return entry ? entry->name : "UNKNOWN";
}

const char* CWSignalShortName(int signal) {
    const SignalNames* entry = find(signal);
    return entry ? entry->shortName : "unknown";
}

const char* CWSignalCodeName(int signal, int code) {
    const SignalNames* entry = find(signal);
    // An unlisted signal is UNKNOWN even when its code is a sender code.
    if (!entry) return "UNKNOWN";
    // Sender codes are tried first, so a SIGSEGV sent with kill is named SI_USER.
    if (const char* sender = senderCodeName(code)) return sender;
    // Codes count from 1: for SIGSEGV, code 2 gives kSegvCodes[1], "SEGV_ACCERR"; code 5 is past
    // its four names and gives UNKNOWN.
    if (code >= 1 && code <= entry->codeCount) return entry->codes[code - 1];
    return "UNKNOWN";
}
