#pragma once
// A thread's registers as a crash record keeps them, in the host's own names
// and order, and the walk of its frame-pointer chain. Async-signal-safe.
//
// The walk reports the program counter first, then the return address saved
// in each frame, reading every frame through a safe copy. It stops when a
// copy fails, a return address or the next frame pointer is 0, or after
// kCWMostFrames frames (so a chain that loops ends there). Code built
// without frame pointers shortens the walk; the crash library and the
// programs that use it keep them.

#include <cstdint>

#if defined(__x86_64__)
inline constexpr int kCWRegisterCount = 23;
#elif defined(__aarch64__)
inline constexpr int kCWRegisterCount = 34;
#else
#error "crash capture knows the registers of x86-64 and AArch64 only"
#endif

inline constexpr int kCWMostFrames = 511;

struct CWRegisters {
    uint64_t values[kCWRegisterCount] = {};
};

extern const char* const kCWRegisterNames[kCWRegisterCount];

// From a signal handler's user context (a ucontext_t).
void CWRegistersFromUserContext(const void* userContext, CWRegisters* registers);
uint64_t CWRegistersPC(const CWRegisters& registers);
uint64_t CWRegistersFramePointer(const CWRegisters& registers);
uint64_t CWRegistersStackPointer(const CWRegisters& registers);

// Calls `frame(address, context)` per frame, innermost first; returns the count.
int CWWalkFrames(uint64_t pc, uint64_t framePointer, void (*frame)(uint64_t address, void* context), void* context);

// Tells whether an address lies in the code of a loaded image.
using CWCodeAddressCheck = bool (*)(uint64_t address, void* context);

// The walk a crash record uses for a thread: the frame-pointer walk, kept to
// frames on the thread's stack (above `stackPointer`, each further up than
// the last). Where that chain breaks, because the code that was running keeps
// no frame pointers (the C library, for one), the walk looks further up the
// stack for the next frame record whose return address lies in code
// (`isCode`) and goes on from there; it ends when such a search, which
// looks a bounded distance and only a few times per walk, finds nothing, or
// after kCWMostFrames frames.
int CWWalkStack(uint64_t pc, uint64_t framePointer, uint64_t stackPointer, CWCodeAddressCheck isCode,
                void* checkContext, void (*frame)(uint64_t address, void* context), void* context);
