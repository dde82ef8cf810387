/*
 * Runs the all-thread capture through one table shared by the crashing thread and the park
 * handler, which finds it through a global set at install. Begin lists the threads, marks every
 * other one requested and signals it. Each signalled thread's handler claims its slot, stores its
 * registers, counts itself in acknowledged and waits on released. Begin waits for these answers up
 * to a deadline, then withdraws any request still open. The caller reads the table and then calls
 * End, which wakes the parked threads.
 */
#include "crash/CWThreadCapture.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include <sched.h>

#include "crash/CWLog.h"

namespace {

// Snapshot states.
constexpr int kIdle = 0;
// A slot goes idle, requested, capturing, captured through the handler; Begin may instead turn
// requested back to idle, and only one of the two compare-exchanges from requested can succeed.
constexpr int kRequested = 1;
constexpr int kCaptured = 2;
constexpr int kCrashing = 3;  // the thread running the capture; registers from its signal
constexpr int kCapturing = 4;  // the parked thread is storing its registers

// Time a thread has to answer the park signal, all threads together.
constexpr long kAnswerDeadlineNanoseconds = 250'000'000;
// A parked thread gives up waiting after this long, should the capture never end.
constexpr int kLongestParkSeconds = 10;

// Set only once the park handler is installed; while it is null the handler returns without
// parking.
std::atomic<CWThreadCapture*> gCapture{nullptr};

int* futexWord(std::atomic<int>& word) { return reinterpret_cast<int*>(&word); }

// 5'000'000 ns becomes {0, 5000000}; the call returns early when the word no longer holds
// `expected`, and its result is ignored, so callers recheck the word.
void futexWait(std::atomic<int>& word, int expected, long nanoseconds) {
    timespec timeout{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
    ::syscall(SYS_futex, futexWord(word), FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
}

void futexWakeAll(std::atomic<int>& word) {
    ::syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, 0x7fffffff, nullptr, nullptr, 0);
}

long monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

void parkHandler(int, siginfo_t*, void* userContext) {
    const int savedErrno = errno;
    CWThreadCapture* capture = gCapture.load(std::memory_order_acquire);
    const pid_t me = CWCurrentThreadId();
    if (capture && userContext) {
        for (int i = 0; i < capture->count; ++i) {
            CWThreadSnapshot& snapshot = capture->threads[i];
            int expected = kRequested;
            // A slot Begin has already turned back to idle fails this compare-exchange, so a late
            // answer writes nothing and returns.
            if (snapshot.threadId != me ||
                !snapshot.state.compare_exchange_strong(expected, kCapturing, std::memory_order_acq_rel))
                continue;
            CWRegistersFromUserContext(userContext, &snapshot.registers);
            snapshot.state.store(kCaptured, std::memory_order_release);
            capture->acknowledged.fetch_add(1, std::memory_order_acq_rel);
            futexWakeAll(capture->acknowledged);
            // Waits in 100 ms slices until released becomes 1 or 10 s pass, then returns so the
            // interrupted code resumes.
            const long giveUp = monotonicNanoseconds() + kLongestParkSeconds * 1'000'000'000L;
            while (capture->released.load(std::memory_order_acquire) == 0 && monotonicNanoseconds() < giveUp)
                futexWait(capture->released, 0, 100'000'000);
            break;
        }
    }
    errno = savedErrno;
}

// Appends the thread ids of /proc/self/task to the table, in listing order.
void listThreads(CWThreadCapture* capture) {
    capture->count = 0;
    int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        CWRawLog("unable to get task threads\n");
        return;
    }
    for (;;) {
        // Reads entries in batches into the preallocated buffer; a return of 0 (end of listing) or
        // an error ends the loop.
        long got = ::syscall(SYS_getdents64, fd, capture->directoryBuffer, sizeof capture->directoryBuffer);
        if (got <= 0) break;
        for (long offset = 0; offset < got;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            const char* entry = capture->directoryBuffer + offset;
            unsigned short length = *reinterpret_cast<const unsigned short*>(entry + 16);
            const char* name = entry + 19;
            pid_t id = 0;
            // Names such as "." and ".." are not all digits and are skipped; "1234" gives 1234.
            // Entries past kCWMostThreads are read but dropped.
            bool numeric = name[0] != 0;
            for (const char* c = name; *c; ++c) {
                if (*c < '0' || *c > '9') numeric = false;
                else id = id * 10 + (*c - '0');
            }
            if (numeric && capture->count < kCWMostThreads) {
                CWThreadSnapshot& snapshot = capture->threads[capture->count++];
                snapshot.threadId = id;
                snapshot.state.store(kIdle, std::memory_order_relaxed);
                snapshot.registers = CWRegisters{};
            }
            offset += length;
        }
    }
    ::close(fd);
}

}  // namespace

pid_t CWCurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool CWThreadCaptureInstall(CWThreadCapture* capture) {
    // Well clear of the real-time signals the C library keeps for itself.
    capture->parkSignal = SIGRTMAX - 3;
    struct sigaction action {};
    action.sa_sigaction = parkHandler;
    // SA_RESTART resumes system calls the park interrupted in the parked threads; SA_ONSTACK runs
    // the handler on a thread's alternate stack when it has one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(capture->parkSignal, &action, nullptr) != 0) return false;
    gCapture.store(capture, std::memory_order_release);
    return true;
}

void CWThreadCaptureBegin(CWThreadCapture* capture, pid_t crashingThread, const CWRegisters* crashingRegisters) {
    // Reset before any signal goes out, so answers count from zero and newly parked threads wait.
    capture->released.store(0, std::memory_order_release);
    capture->acknowledged.store(0, std::memory_order_release);
    listThreads(capture);
    // count + 1 marks a crashing thread not found among the listed ids.
    capture->crashedIndex = capture->count + 1;
    const pid_t process = ::getpid();
    int requested = 0;
    for (int i = 0; i < capture->count; ++i) {
        CWThreadSnapshot& snapshot = capture->threads[i];
        if (snapshot.threadId == crashingThread) {
            capture->crashedIndex = i;
            if (crashingRegisters) snapshot.registers = *crashingRegisters;
            // Without registers the crashing thread's slot stays idle and reports none.
            snapshot.state.store(crashingRegisters ? kCrashing : kIdle, std::memory_order_release);
            continue;
        }
        // Stored before the signal, so the handler can claim the slot as soon as it runs.
        snapshot.state.store(kRequested, std::memory_order_release);
        if (::syscall(SYS_tgkill, process, snapshot.threadId, capture->parkSignal) == 0) ++requested;
        else snapshot.state.store(kIdle, std::memory_order_release);  // it ended meanwhile
    }
    // Waits until as many answers as signals sent, or 250 ms; each wait lasts at most 5 ms from
    // the count just read. With 3 sent and 2 answered at the deadline, the loop ends and the third
    // slot is withdrawn below.
    const long deadline = monotonicNanoseconds() + kAnswerDeadlineNanoseconds;
    for (;;) {
        int answered = capture->acknowledged.load(std::memory_order_acquire);
        if (answered >= requested) break;
        long left = deadline - monotonicNanoseconds();
        if (left <= 0) break;
        futexWait(capture->acknowledged, answered, left < 5'000'000 ? left : 5'000'000);
    }
    // Late answers must not write into a table that is being read; one
    // already storing its registers is done within moments.
    for (int i = 0; i < capture->count; ++i) {
        int expected = kRequested;
        if (capture->threads[i].state.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel)) continue;
        // A slot that is captured, crashing or idle ends this loop at once; only one still storing
        // is waited for, up to 100000 yields.
        for (int spins = 0; spins < 100000 && capture->threads[i].state.load(std::memory_order_acquire) == kCapturing;
             ++spins)
            ::sched_yield();
    }
}

bool CWThreadCaptureHasRegisters(const CWThreadCapture* capture, int index) {
    // A crashedIndex of count + 1 therefore has no registers.
    if (index < 0 || index >= capture->count) return false;
    int state = capture->threads[index].state.load(std::memory_order_acquire);
    return state == kCaptured || state == kCrashing;
}

void CWThreadCaptureEnd(CWThreadCapture* capture) {
    // released stays 1 until the next Begin, so any thread that answers a park signal after this
    // returns without waiting.
    capture->released.store(1, std::memory_order_release);
    futexWakeAll(capture->released);
}
