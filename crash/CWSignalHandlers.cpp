/*
 * Installs the fatal-signal handler and carries out the crash path. The installer records, in the
 * context's signal state, the alternate stack it replaced and each earlier action worth keeping.
 * It also publishes the context through a global that the handler reads. On a fault the handler
 * resets every captured signal to its default action and unmasks signals. It then writes the crash
 * record through a single-writer gate on the live context, restores the kept actions and stack
 * from that same state, and raises the signal again.
 */
#include "crash/CWSignalHandlers.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "crash/CWCrashContext.h"
#include "crash/CWCrashTimeWriter.h"
#include "crash/CWLog.h"

namespace {

// States of the live context's writing word: idle until a thread wins the right to write, busy
// while it writes, done afterwards; a done word makes later faulting threads skip both the write
// and the wait.
constexpr int kWriterIdle = 0;
constexpr int kWriterBusy = 1;
constexpr int kWriterDone = 2;
// How long a second faulting thread waits for the first one's record.
constexpr int kLongestWriterWaitRounds = 50;  // of 100 ms

// Stored by the installer before any handler goes in, so a signal arriving once the handlers are
// installed already finds the context.
std::atomic<const CWCrashContext*> gContext{nullptr};

// Default and ignored actions are not kept, so after a crash that signal stays at the default
// action the crash handler set.
bool hadHandler(const struct sigaction& action) {
    if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void writeRecordOnce(CWCrashLiveContext* live, const CWCrashContext* context, int savedErrno, const siginfo_t* info,
                     const void* userContext) {
    int expected = kWriterIdle;
    // Only the thread that moves the word from idle to busy writes; it then marks the word done
    // and wakes every thread blocked on it.
    if (live->writing.compare_exchange_strong(expected, kWriterBusy, std::memory_order_acq_rel)) {
        CWWriteCrashRecord(context, live, savedErrno, info, userContext);
        live->writing.store(kWriterDone, std::memory_order_release);
        ::syscall(SYS_futex, reinterpret_cast<int*>(&live->writing), FUTEX_WAKE_PRIVATE, 0x7fffffff, nullptr, nullptr,
                  0);
        return;
    }
    // Another thread is writing: let it finish before this signal ends the process.
    for (int round = 0; round < kLongestWriterWaitRounds && live->writing.load() == kWriterBusy; ++round) {
        // Waits in 100 ms slices, 50 at most (5 s); the futex call returns at once when the word
        // is no longer busy.
        timespec timeout{0, 100'000'000};
        ::syscall(SYS_futex, reinterpret_cast<int*>(&live->writing), FUTEX_WAIT_PRIVATE, kWriterBusy, &timeout,
                  nullptr, 0);
    }
}

void restorePreviousHandlers(const CWCrashContext* context) {
    const CWSignalHandlerState& state = context->signals;
    if (state.savedStack) {
        // The stack cannot change while a handler runs on it; dying, the
        // thread needs it no more, so only a thread that is not on it puts
        // the previous one back.
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_ONSTACK) &&
            current.ss_sp == state.ownStack) {
            // On failure this returns before touching the handlers, so every captured signal keeps
            // the default action the crash handler set.
            if (::sigaltstack(&state.previousStack, nullptr) != 0) {
                CWRawLogFormat("Unable to setup stack (errno %d)\n", errno);
                return;
            }
        }
    }
    for (int i = 0; i < kCWFatalSignalCount; ++i) {
        // A signal without a kept action stays at its default, so raising it ends the process.
        if (!state.kept[i]) continue;
        if (::sigaction(kCWFatalSignals[i], &state.previous[i], nullptr) != 0)
            CWRawLogFormat("Unable to install handler for %d (errno %d)\n", kCWFatalSignals[i], errno);
    }
}

void crashHandler(int signal, siginfo_t* info, void* userContext) {
    const int savedErrno = errno;
    errno = 0;
    // Resetting before anything else means a fault while the record is written ends the process
    // instead of entering this handler again.
    for (int fatal : kCWFatalSignals) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        if (::sigaction(fatal, &fallback, nullptr) != 0)
            CWRawLogFormat("Unable to set default handler for %d (errno %d)\n", fatal, errno);
    }
    // Clearing the mask also unblocks the signal being handled, so the raise below is delivered at
    // once rather than after this handler returns.
    sigset_t none;
    sigemptyset(&none);
    if (::pthread_sigmask(SIG_SETMASK, &none, nullptr) != 0)
        CWRawLog("Unable to unmask signals - we risk infinite recursion here.");
    CWRawLogFormat("signal %d, info %p, uapVoid %p\n", signal, static_cast<void*>(info), userContext);
    // Addresses below 4096 are taken as absent and passed on as nullptr.
    if (reinterpret_cast<uintptr_t>(info) < 4096) info = nullptr;
    if (reinterpret_cast<uintptr_t>(userContext) < 4096) userContext = nullptr;

    const CWCrashContext* context = gContext.load(std::memory_order_acquire);
    CWCrashLiveContext* live = CWCrashContextLive();
    // The record is written only with both contexts present and an even crash count.
    if (context && live && (live->crashCount.load(std::memory_order_seq_cst) & 1) == 0)
        writeRecordOnce(live, context, savedErrno, info, userContext);
    if (context) restorePreviousHandlers(context);

    // errno goes back to its value at the fault, for the earlier handler that may run when the
    // signal is raised.
    errno = savedErrno;
    if (::raise(signal) != 0) {
        CWRawLogFormat("Unable to re-raise signal %d\n", signal);
        ::_exit(EXIT_FAILURE);
    }
}

}  // namespace

void CWInstallSignalHandlers(CWCrashContext* context, void* stack, std::size_t stackSize) {
    CWSignalHandlerState& state = context->signals;
    stack_t own{};
    own.ss_sp = stack;
    own.ss_size = stackSize;
    own.ss_flags = 0;
    stack_t previous{};
    // When this fails, neither stack is recorded, so restoring later leaves the alternate stack as
    // it is; the handlers are still installed.
    if (::sigaltstack(&own, &previous) != 0) {
        CWRawLogFormat("Unable to setup stack (errno %d)\n", errno);
    } else {
        state.ownStack = stack;
        state.ownStackSize = stackSize;
        // A disabled earlier stack is not saved, so none is put back after a crash.
        if (!(previous.ss_flags & SS_DISABLE)) {
            state.previousStack = previous;
            state.savedStack = true;
        }
    }
    // Published before the first sigaction below, so no handler can run without a context.
    gContext.store(context, std::memory_order_release);
    for (int i = 0; i < kCWFatalSignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = crashHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        struct sigaction before {};
        // On failure the slot's kept flag and earlier action are left as they were.
        if (::sigaction(kCWFatalSignals[i], &action, &before) != 0) {
            CWRawLogFormat("Unable to install handler for %d (errno %d)\n", kCWFatalSignals[i], errno);
            continue;
        }
        if (hadHandler(before)) {
            state.previous[i] = before;
            state.kept[i] = true;
            state.preexisting = true;
        } else {
            state.previous[i] = {};
            state.kept[i] = false;
        }
    }
}

bool CWSignalHandlerIsCaptures(const struct sigaction& action) {
    // Both the flag and the function must match, so an action installed without SA_SIGINFO is
    // never counted as ours.
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == crashHandler;
}
