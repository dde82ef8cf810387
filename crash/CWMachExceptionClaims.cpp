/*
 * Pure table functions: map a fatal signal to the exception kinds it stands for, turn a system
 * version text into a code, decide the kinds the capture claims, and name exception types and
 * codes.
 */
#include "crash/CWMachExceptionClaims.h"

#include <csignal>

uint32_t CWSignalExceptionMask(int signal) {
    switch (signal) {
    case SIGILL: return kCWExceptionMaskBadInstruction;
    case SIGTRAP: return kCWExceptionMaskBreakpoint;
    case SIGABRT:
    case SIGSYS: return kCWExceptionMaskCrash;
    case SIGFPE: return kCWExceptionMaskArithmetic;
    case SIGBUS:
    case SIGSEGV: return kCWExceptionMaskBadAccess;
    default: return 0;
    }
}

int CWOSVersionCode(const char* versionText) {
    if (!versionText) return 0;
    // Only the first character counts: "6.1" gives 60000, while "10.0" starts with '1' and gives
    // 0.
    switch (versionText[0]) {
    case '4': return 40000;
    case '5': return 50000;
    case '6': return 60000;
    case '7': return 70000;
    default: return 0;
    }
}

// Example: code 60000, not traced, leaveAlone 64 gives 2 | 4 | 8 | 4096 = 4110, breakpoint
// removed.
uint32_t CWExceptionMaskToClaim(int osVersionCode, bool traced, uint32_t leaveAlone) {
    if (traced) return 0;
    uint32_t mask = kCWExceptionMaskBadAccess | kCWExceptionMaskBadInstruction | kCWExceptionMaskArithmetic;
    if (osVersionCode >= 60000) mask |= kCWExceptionMaskGuard;
    mask |= kCWExceptionMaskBreakpoint;
    return mask & ~leaveAlone;
}

const char* CWExceptionName(int type) {
    static const char* const kNames[] = {"EXC_BAD_ACCESS", "EXC_BAD_INSTRUCTION", "EXC_ARITHMETIC", "EXC_EMULATION",
                                         "EXC_SOFTWARE",   "EXC_BREAKPOINT",      "EXC_SYSCALL",    "EXC_MACH_SYSCALL",
                                         "EXC_RPC_ALERT",  "EXC_CRASH",           "EXC_RESOURCE",   "EXC_GUARD"};
    // Types are 1-based: 12 is "EXC_GUARD", and 0 or 13 fall through to unknown.
    if (type >= 1 && type <= 12) return kNames[type - 1];
    return "EXC_UNKNOWN";
}

const char* CWExceptionCodeName(int type, int64_t code) {
    // Only type 1, bad access, has named codes.
    if (type == 1 && code == 1) return "KERN_INVALID_ADDRESS";
    if (type == 1 && code == 2) return "KERN_PROTECTION_FAILURE";
    return "UNKNOWN";
}
