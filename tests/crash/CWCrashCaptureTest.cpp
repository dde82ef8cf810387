/*
 * Runs each fault kind in a forked gtest death-test child that names its threads, starts the
 * reporter and sets user and attribute values, and then crashes. Once the child has died, the
 * parent checks what the handler left behind: a marker, and a record it reads back and validates.
 * The checks cover the signal and code names, thread names and frames, percent-encoded text, any
 * recorded exception, and earlier handlers. Other tests check a slow setup, a write-protected
 * fixed part, the image list and sampled processes. The parent and child share state only through
 * files under the test home.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "crash/CWCrashContext.h"
#include "crash/CWProcessSample.h"
#include "crash/CWRecordReader.h"
#include "crash/CWRecordWriter.h"
#include "crash/Crashwatch.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSThread.h"
#include "tests/crash/CrashChild.h"

// The faulting functions are global and named "crashTest..." so that the
// parent can find them among a record's frames by name.
extern "C" {
// Held in a volatile variable so the compiler cannot see the fault coming.
volatile int* volatile crashTestNowhere = nullptr;

// Writing through the null pointer hits an unmapped page, which gives SIGSEGV with code
// SEGV_MAPERR.
__attribute__((noinline)) void crashTestSegv() {
    *crashTestNowhere = 1;
}

__attribute__((noinline)) void crashTestBus() {
    // Touching a mapped page of an empty file: the page has no backing.
    char path[] = "/tmp/crash-test-bus-XXXXXX";
    // The file is unlinked at once, so it stays empty and leaves nothing behind once the
    // descriptor closes.
    int fd = ::mkstemp(path);
    ::unlink(path);
    // The mapping is shared and extends past the end of a zero-length file, so the kernel cannot
    // back the page.
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    // On Linux, touching the page raises SIGBUS with code BUS_ADRERR.
    page[0] = 1;
}

__attribute__((noinline)) void crashTestFpe() {
    // The volatile operands stop the compiler from folding or dropping the division, so the x86
    // divide instruction faults with FPE_INTDIV.
    volatile int dividend = 7;
    volatile int zero = 0;
    volatile int result = dividend / zero;
    (void)result;
}

// The x86 undefined instruction gives SIGILL with code ILL_ILLOPN on Linux.
__attribute__((noinline)) void crashTestIll() { __asm__ volatile("ud2"); }

// On Linux x86-64 the breakpoint instruction arrives as SIGTRAP with code SI_KERNEL.
__attribute__((noinline)) void crashTestTrap() { __asm__ volatile("int3"); }

__attribute__((noinline)) void crashTestAbort() {
    // abort raises SIGABRT through tkill, which is why the expected code is SI_TKILL.
    std::abort();
    __asm__ volatile("");  // keeps this frame from being a tail call
}

__attribute__((noinline)) void crashTestRaise() {
    // The reason holds a quote, a newline, a backslash and a percent sign, so each must come back
    // percent-encoded in the record's exception.
    throw NSException("CrashTestException", "a \"quoted\"\nreason\\ 100%");
}

// Nothing may escape: the exception ends the process where it was thrown.
__attribute__((noinline)) void crashTestThrow() noexcept { crashTestRaise(); }

// The empty asm after the call keeps this frame on the stack, so the crashed thread's frames
// include a crashTest symbol even if the fault function itself is inlined.
__attribute__((noinline)) void crashTestCall(void (*fault)()) {
    fault();
    __asm__ volatile("");
}

// The flag is volatile and never cleared, so the compiler cannot prove the recursion endless and
// remove it.
volatile bool crashTestKeepRecursing = true;

__attribute__((noinline)) int crashTestRecurse(int depth) {
    // The 512 bytes in each frame use up the stack in fewer calls.
    volatile char padding[512];
    padding[0] = static_cast<char>(depth);
    if (!crashTestKeepRecursing) return 0;
    // Adding padding[0] after the call keeps the recursion from becoming a loop, so every call
    // takes a new frame.
    return crashTestRecurse(depth + 1) + padding[0];
}
}

namespace {

// The name is longer than the 15 characters Linux keeps for a thread name, yet the crashed-thread
// check expects it in full.
constexpr const char* kMainThreadName = "com.quindara.crash-test.main-thread-with-a-long-name";
constexpr const char* kWorkerThreadName = "com.quindara.crash-test.parked-worker-thread";

// A second named thread that waits in the platform's semaphore until the
// process ends, so records have more than one thread to show.
void startParkedWorker() {
    // started makes the caller wait until the worker is running; never is never signalled, so the
    // worker stays parked until the process dies.
    auto started = dispatch_semaphore_create(0);
    auto never = dispatch_semaphore_create(0);
    auto thread = NSThread::create([started, never] {
        dispatch_semaphore_signal(started);
        dispatch_semaphore_wait(never, DISPATCH_TIME_FOREVER);
    });
    thread->setName(kWorkerThreadName);
    thread->start();
    dispatch_semaphore_wait(started, DISPATCH_TIME_FOREVER);
}

// Runs inside each child before the fault; the user name and the attribute contain quotes and a
// newline so the record's encoding of them can be checked.
void prepareChild() {
    NSThread::currentThread()->setName(kMainThreadName);
    CrashChild::startReporter();
    startParkedWorker();
    Crashwatch::sharedInstance()->setUserName(Value("ann \"the\" tester"));
    CWCrashContextSetCustomAttribute("key \"with\" quote", "value\nwith newline");
}

// rfind starting at position 0 can only match at the start, so this is a prefix test over all
// names.
bool anyStartsWith(const std::vector<std::string>& names, const std::string& prefix) {
    for (const auto& name : names)
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

std::vector<std::string> textElements(const Value& array) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < array.count(); ++i) texts.push_back(array[i].stringValue());
    return texts;
}

}  // namespace

// The fixture gives the tests the reporter start, the marker and record files and the home
// directory that parent and child share.
class CrashCapture : public CrashChild {};

// Each row is a separate death test; the parent checks the record that row's child wrote and then
// deletes it before the next row.
TEST_F(CrashCapture, EachFatalSignalLeavesAMarkerAndAValidRecord) {
    struct Case {
        const char* name;
        void (*fault)();
        int signal;
        const char* signalName;
        const char* codeName;
    };
    const std::array cases{
        Case{"segmentation fault", crashTestSegv, SIGSEGV, "SIGSEGV", "SEGV_MAPERR"},
        Case{"bus error", crashTestBus, SIGBUS, "SIGBUS", "BUS_ADRERR"},
        Case{"division by zero", crashTestFpe, SIGFPE, "SIGFPE", "FPE_INTDIV"},
        Case{"illegal instruction", crashTestIll, SIGILL, "SIGILL", "ILL_ILLOPN"},
        Case{"breakpoint", crashTestTrap, SIGTRAP, "SIGTRAP", "SI_KERNEL"},
        Case{"abort", crashTestAbort, SIGABRT, "SIGABRT", "SI_TKILL"},
    };
    for (const Case& row : cases) {
        // Labels any failure below with the row's name, since every row runs the same checks.
        SCOPED_TRACE(row.name);
        // The empty pattern matches any standard error output, so only the killing signal is
        // checked here.
        EXPECT_EXIT(
            {
                prepareChild();
                crashTestCall(row.fault);
            },
            ::testing::KilledBySignal(row.signal), "");
        // The child runs this body too, up to its own crash; only the parent checks.
        if (InDeathTestChild()) continue;
        // The marker and the record are separate outputs, and both must exist after every fatal
        // signal.
        EXPECT_TRUE(markerExists());
        Value record = readRecord();
        ASSERT_TRUE(CWRecordReader::isValid(record)) << record;
        EXPECT_EQ(record["file_lines"].integerValue(), 21);
        EXPECT_EQ(record["signal"]["number"].integerValue(), row.signal);
        EXPECT_EQ(record["signal"]["name"].stringValue(), row.signalName);
        EXPECT_EQ(record["signal"]["code_name"].stringValue(), row.codeName);
        // No handler was installed before the reporter's, unlike in the test where an earlier
        // SIGSEGV handler must be chained.
        EXPECT_EQ(record["signal"]["preexisting_handlers"], Value(false));

        const Value& threads = record["threads"];
        const int64_t crashed = threads["crashed_thread"].integerValue();
        // Checked before the index is used, so a bad crashed_thread fails the row instead of
        // reading past the list.
        ASSERT_LT(crashed, threads["thread_count"].integerValue());
        auto names = textElements(record["thread_names"]);
        // The list of thread names must have exactly one entry per recorded thread, so the index
        // lines up with both lists.
        ASSERT_EQ(names.size(), static_cast<std::size_t>(threads["thread_count"].integerValue()));
        EXPECT_EQ(names[static_cast<std::size_t>(crashed)], kMainThreadName);
        EXPECT_NE(std::find(names.begin(), names.end(), kWorkerThreadName), names.end());
        auto symbols = FrameSymbols(record, threads["threads"][static_cast<std::size_t>(crashed)]);
        // The prefix matches either crashTestCall or the fault function, whichever the frame walk
        // resolves.
        EXPECT_TRUE(anyStartsWith(symbols, "crashTest")) << ::testing::PrintToString(symbols);

        // Spaces become %20 and quotes %22: ann "the" tester is stored as
        // ann%20%22the%22%20tester.
        EXPECT_EQ(record["user"]["name"].stringValue(), "ann%20%22the%22%20tester");
        // Custom attributes are expected back exactly as set, quote and newline included, with no
        // percent-encoding.
        EXPECT_EQ(record["custom_attributes"]["key \"with\" quote"].stringValue(), "value\nwith newline");
        EXPECT_EQ(record["identity"]["api_key"].stringValue(), "crash-test-key");
        // A pure signal crash leaves the exception part as an empty dictionary.
        EXPECT_EQ(record["exception"], Value::dictionary());
        // Deleting the record means the next row cannot pass by reading this row's file.
        std::filesystem::remove(recordPath());
    }
}

// The handler's own line on standard error names the signal and its addresses.
TEST_F(CrashCapture, TheHandlerPrintsTheSignalAndItsAddresses) {
    // 11 is SIGSEGV on Linux; the pattern expects the info and context pointers printed in
    // lowercase hex.
    EXPECT_EXIT(
        {
            prepareChild();
            crashTestCall(crashTestSegv);
        },
        ::testing::KilledBySignal(SIGSEGV), "signal 11, info 0x[0-9a-f]+, uapVoid 0x[0-9a-f]+\n");
}

// The exception ends in std::terminate and then abort, so the record combines SIGABRT with the
// exception's name, reason and backtrace.
TEST_F(CrashCapture, UncaughtExceptionIsRecordedByTheAbortThatFollows) {
    EXPECT_EXIT(
        {
            prepareChild();
            crashTestThrow();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    Value record = readRecord();
    ASSERT_TRUE(CWRecordReader::isValid(record)) << record;
    EXPECT_EQ(record["signal"]["name"].stringValue(), "SIGABRT");
    EXPECT_EQ(record["exception"]["name"].stringValue(), "CrashTestException");
    // Traced from the thrown reason: space becomes %20, quote %22, newline %0A, backslash %5C and
    // percent %25.
    EXPECT_EQ(record["exception"]["reason"].stringValue(), "a%20%22quoted%22%0Areason%5C%20100%25");
    EXPECT_GT(record["exception"]["backtrace"].count(), 0u);
}

namespace {
// Installed by a child before the reporter starts; exit code 77 and the file it creates show that
// it ran.
void previousSegvHandler(int, siginfo_t*, void*) {
    const char* home = std::getenv("QUINDARA_HOME");
    char path[4096];
    // Falls back to /tmp when QUINDARA_HOME is unset.
    std::snprintf(path, sizeof path, "%s/previous-handler-ran", home ? home : "/tmp");
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
    ::_exit(77);
}
}  // namespace

// The earlier handler runs only if the reporter chains to it; a valid record together with exit
// code 77 shows the record was written before that handler ended the process.
TEST_F(CrashCapture, PreviouslyInstalledHandlerRunsAfterTheRecord) {
    EXPECT_EXIT(
        {
            struct sigaction action {};
            action.sa_sigaction = previousSegvHandler;
            action.sa_flags = SA_SIGINFO;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGSEGV, &action, nullptr);
            prepareChild();
            crashTestSegv();
        },
        ::testing::ExitedWithCode(77), "");
    EXPECT_TRUE(std::filesystem::exists(home() + "/previous-handler-ran"));
    Value record = readRecord();
    ASSERT_TRUE(CWRecordReader::isValid(record)) << record;
    EXPECT_EQ(record["signal"]["preexisting_handlers"], Value(true));
}

// The main thread blocks forever, so the only fault comes from the second thread running out of
// stack. A handler can write the record only if it runs on some other stack.
TEST_F(CrashCapture, StackOverflowOnASecondThreadIsRecorded) {
    constexpr const char* kOverflowName = "com.quindara.crash-test.thread-that-overflows-its-stack";
    EXPECT_EXIT(
        {
            prepareChild();
            auto thread = NSThread::create([] { crashTestRecurse(0); });
            thread->setName(kOverflowName);
            thread->start();
            auto never = dispatch_semaphore_create(0);
            dispatch_semaphore_wait(never, DISPATCH_TIME_FOREVER);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    Value record = readRecord();
    ASSERT_TRUE(CWRecordReader::isValid(record)) << record;
    const int64_t crashed = record["threads"]["crashed_thread"].integerValue();
    EXPECT_EQ(record["thread_names"][static_cast<std::size_t>(crashed)].stringValue(), kOverflowName);
    auto symbols = FrameSymbols(record, record["threads"]["threads"][static_cast<std::size_t>(crashed)]);
    EXPECT_TRUE(anyStartsWith(symbols, "crashTestRecurse"));
}

// The child starts the reporter and then writes into the fixed context.
TEST_F(CrashCapture, FixedPartIsReadOnlyAfterSetUp) {
    EXPECT_EXIT(
        {
            CrashChild::startReporter();
            const_cast<CWCrashContext*>(CWCrashContextFixed())->startTime = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    Value record = readRecord();
    ASSERT_TRUE(CWRecordReader::isValid(record)) << record;
    // SEGV_ACCERR means the page is mapped but not writable, so the fixed part was write-protected
    // after setup, and the fault was still recorded.
    EXPECT_EQ(record["signal"]["code_name"].stringValue(), "SEGV_ACCERR");
}

// The setup task blocks until released, so setup lasts longer than the 0.05 s wait. The child
// still needs the context ready and the fixed part writable, and it reports this through its exit
// code.
TEST_F(CrashCapture, SlowSetUpLeavesTheContextReadyAndWritable) {
    EXPECT_EXIT(
        {
            auto release = dispatch_semaphore_create(0);
            CWCrashContextSetSetupWaitForTesting(0.05);
            CWCrashContextAddSetupTaskForTesting([release] { dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER); });
            CrashChild::startReporter();
            const bool ready = CWCrashContextIsReady();
            const_cast<CWCrashContext*>(CWCrashContextFixed())->startTime = 1;  // must not fault
            dispatch_semaphore_signal(release);
            std::_Exit(ready ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The child opens a library after the reporter starts and then crashes; the parent needs that
// library and libc among the images, listed in strictly rising address order.
TEST_F(CrashCapture, LibraryOpenedAfterStartIsAmongTheImagesInAddressOrder) {
    EXPECT_EXIT(
        {
            CrashChild::startReporter();
            for (const char* candidate : {"libcap.so.2", "libbz2.so.1", "libuuid.so.1", "liblzma.so.5"}) {
                // RTLD_NOLOAD succeeds only for a library already loaded, so those are skipped and
                // the one opened is new since the start.
                if (::dlopen(candidate, RTLD_NOW | RTLD_NOLOAD)) continue;
                if (::dlopen(candidate, RTLD_NOW)) {
                    ::setenv("QUINDARA_CRASH_TEST_OPENED", candidate, 1);
                    // The name goes to a file under the shared home, because the parent cannot see
                    // the child's memory or environment.
                    int fd = ::open((std::string(std::getenv("QUINDARA_HOME")) + "/opened").c_str(),
                                    O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    (void)!::write(fd, candidate, std::strlen(candidate));
                    ::close(fd);
                    break;
                }
            }
            crashTestSegv();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    std::string opened;
    {
        std::ifstream file(home() + "/opened");
        std::getline(file, opened);
    }
    // An empty name means every candidate was either already loaded or missing.
    ASSERT_FALSE(opened.empty()) << "no library left to open";
    Value record = readRecord();
    ASSERT_TRUE(CWRecordReader::isValid(record)) << record;
    const Value& images = record["binary_images"];
    bool sawLibc = false;
    bool sawOpened = false;
    for (std::size_t i = 0; i < images.count(); ++i) {
        std::string path = images[i]["path"].stringValue();
        if (path.find("/libc.so.6") != std::string::npos) sawLibc = true;
        if (path.find(opened) != std::string::npos) sawOpened = true;
        if (i > 0) {
            // Addresses are compared as unsigned so that high addresses do not sort as negative.
            EXPECT_LT(static_cast<uint64_t>(images[i - 1]["address"].integerValue()),
                      static_cast<uint64_t>(images[i]["address"].integerValue()));
        }
    }
    EXPECT_TRUE(sawLibc);
    EXPECT_TRUE(sawOpened) << opened;
}

TEST_F(CrashCapture, SampledProcessesAreListedInTheRecord) {
    // Taken before the death test forks, so it is the parent's pid that the child's sample must
    // contain.
    const pid_t parent = ::getpid();
    EXPECT_EXIT(
        {
            CrashChild::startReporter();
            if (!CWCrashContextSampleProcesses()) std::_Exit(3);
            crashTestSegv();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    Value record = readRecord();
    ASSERT_TRUE(CWRecordReader::isValid(record)) << record;
    const Value& processes = record["external_process_info"];
    ASSERT_GT(processes.count(), 1u);
    std::string parentName;
    {
        // The parent reads its own process name the same way the kernel reports it, to compare
        // with the sampled entry.
        std::ifstream file("/proc/self/comm");
        std::getline(file, parentName);
    }
    bool sawParent = false;
    for (std::size_t i = 0; i < processes.count(); ++i) {
        EXPECT_GT(processes[i]["pid"].integerValue(), 0);
        if (processes[i]["pid"].integerValue() == parent) {
            sawParent = true;
            EXPECT_EQ(processes[i]["name"].stringValue(), parentName);
        }
    }
    EXPECT_TRUE(sawParent) << "the test process runs while its child crashes";
}
