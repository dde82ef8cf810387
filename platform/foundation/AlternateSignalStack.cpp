#include "platform/foundation/AlternateSignalStack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace {

// Room for a crash handler that writes a record without using the heap.
constexpr std::size_t kStackSize = 64 * 1024;

struct InstalledStack {
    void* mapping = nullptr;
    std::size_t size = 0;
};
thread_local InstalledStack tInstalled;

}  // namespace

void AlternateSignalStackInstallForCurrentThread() {
    if (tInstalled.mapping) return;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // A guard page below the stack turns an overflow of the handler into a fault.
    const std::size_t size = kStackSize + page;
    void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return;
    ::mprotect(mapping, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = kStackSize;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(mapping, size);
        return;
    }
    tInstalled = {mapping, size};
}

void AlternateSignalStackRemoveForCurrentThread() {
    if (!tInstalled.mapping) return;
    stack_t current{};
    // Still ours and not in use: take it down before freeing it.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_ONSTACK)) {
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        if (current.ss_flags & SS_DISABLE || ::sigaltstack(&disable, nullptr) == 0) {
            ::munmap(tInstalled.mapping, tInstalled.size);
            tInstalled = {};
        }
    }
}
