#include "crash/CWMachineContext.h"

#include <ucontext.h>

#include "crash/CWSafeMemory.h"

#if defined(__x86_64__)
// The order of the kernel's saved general registers.
const char* const kCWRegisterNames[kCWRegisterCount] = {
    "r8",  "r9",  "r10", "r11", "r12", "r13", "r14",    "r15",    "rdi", "rsi",     "rbp", "rbx",
    "rdx", "rax", "rcx", "rsp", "rip", "eflags", "csgsfs", "err", "trapno", "oldmask", "cr2"};

void CWRegistersFromUserContext(const void* userContext, CWRegisters* registers) {
    const auto* context = static_cast<const ucontext_t*>(userContext);
    for (int i = 0; i < kCWRegisterCount; ++i) registers->values[i] = static_cast<uint64_t>(context->uc_mcontext.gregs[i]);
}
uint64_t CWRegistersPC(const CWRegisters& registers) { return registers.values[REG_RIP]; }
uint64_t CWRegistersFramePointer(const CWRegisters& registers) { return registers.values[REG_RBP]; }
uint64_t CWRegistersStackPointer(const CWRegisters& registers) { return registers.values[REG_RSP]; }
#elif defined(__aarch64__)
const char* const kCWRegisterNames[kCWRegisterCount] = {
    "x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",  "x9",  "x10", "x11",
    "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21", "x22", "x23",
    "x24", "x25", "x26", "x27", "x28", "fp",  "lr",  "sp",  "pc",  "pstate"};

void CWRegistersFromUserContext(const void* userContext, CWRegisters* registers) {
    const auto* context = static_cast<const ucontext_t*>(userContext);
    for (int i = 0; i < 31; ++i) registers->values[i] = context->uc_mcontext.regs[i];
    registers->values[31] = context->uc_mcontext.sp;
    registers->values[32] = context->uc_mcontext.pc;
    registers->values[33] = context->uc_mcontext.pstate;
}
uint64_t CWRegistersPC(const CWRegisters& registers) { return registers.values[32]; }
uint64_t CWRegistersFramePointer(const CWRegisters& registers) { return registers.values[29]; }
uint64_t CWRegistersStackPointer(const CWRegisters& registers) { return registers.values[31]; }
#endif

int CWWalkFrames(uint64_t pc, uint64_t framePointer, void (*frame)(uint64_t address, void* context), void* context) {
    int count = 0;
    if (pc == 0) return 0;
    frame(pc, context);
    ++count;
    while (count < kCWMostFrames && framePointer != 0) {
        uint64_t saved[2];  // the caller's frame pointer, then the return address
        if (!CWSafeCopy(saved, framePointer, sizeof saved)) break;
        if (saved[1] == 0) break;
        frame(saved[1], context);
        ++count;
        framePointer = saved[0];
    }
    return count;
}

namespace {

// How far above the stack pointer a thread's frames may lie.
constexpr uint64_t kStackWindow = 8ull << 20;
// How far one search for the next frame record looks, and how often a walk searches.
constexpr uint64_t kSearchSpan = 16 * 1024;
constexpr int kMostSearches = 8;

struct StackBounds {
    uint64_t low;
    uint64_t high;
    bool contains(uint64_t address) const { return address >= low && address < high && address % 16 == 0; }
};

// The first position at or above `from` that holds a frame record: a saved
// frame pointer further up the stack and a return address into code; 0 if
// none lies within the search span.
uint64_t findFrameRecord(uint64_t from, const StackBounds& stack, CWCodeAddressCheck isCode, void* checkContext) {
    uint64_t chunk[512];  // 4 KiB read at a time
    from = (from + 15) & ~15ull;
    for (uint64_t base = from; base < from + kSearchSpan && base < stack.high; base += sizeof chunk) {
        if (!CWSafeCopy(chunk, base, sizeof chunk)) return 0;
        for (std::size_t i = 0; i + 1 < sizeof chunk / sizeof chunk[0]; i += 2) {
            const uint64_t at = base + i * sizeof(uint64_t);
            const uint64_t saved = chunk[i];
            if (saved > at && stack.contains(saved) && isCode(chunk[i + 1], checkContext)) return at;
        }
    }
    return 0;
}

}  // namespace

int CWWalkStack(uint64_t pc, uint64_t framePointer, uint64_t stackPointer, CWCodeAddressCheck isCode,
                void* checkContext, void (*frame)(uint64_t address, void* context), void* context) {
    if (pc == 0) return 0;
    int count = 0;
    frame(pc, context);
    ++count;
    const StackBounds stack{stackPointer, stackPointer + kStackWindow};
    uint64_t cursor = framePointer;
    uint64_t lastGood = stackPointer;
    int searches = 0;
    while (count < kCWMostFrames) {
        if (!stack.contains(cursor) || cursor < lastGood) {
            if (searches++ >= kMostSearches) break;
            cursor = findFrameRecord(lastGood, stack, isCode, checkContext);
            if (cursor == 0) break;
        }
        uint64_t saved[2];
        if (!CWSafeCopy(saved, cursor, sizeof saved) || !isCode(saved[1], checkContext)) {
            cursor = 0;  // not a frame record after all: search on from the last good one
            continue;
        }
        frame(saved[1], context);
        ++count;
        lastGood = cursor + 16;
        cursor = saved[0];
    }
    return count;
}
