#pragma once
// The crash context: everything the crash path needs, gathered beforehand
// into guarded memory (CWGuardedAllocator), so that writing a record at crash
// time reads memory only and calls nothing that allocates or locks.
//
// It has two parts. The fixed part (CWCrashContext, region B) is written
// during set-up only and becomes read-only once set-up finishes within its
// wait; the live part (CWCrashLiveContext, region A) stays writable: device
// state, user identity, custom attributes, the recorded exception, and the
// preallocated scratch space of the crash-time writer.
//
// Set-up runs once per process on the caller's thread (CWCrashContextSetUp).
// Before it every query answers empty and every change is dropped. After it,
// every change of the live part runs on the serial queue
// "com.crashwatch.context-queue"; text slots are swapped in with one atomic
// exchange each, so the crash-time writer, which reads them without a lock
// (and only through safe copies), sees the old or the new text.

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "crash/CWBinaryImages.h"
#include "crash/CWBuildEnvironment.h"
#include "crash/CWGuardedAllocator.h"
#include "crash/CWSignalTables.h"
#include "crash/CWThreadCapture.h"
#include "platform/foundation/Dispatch.h"

// What the facade hands to set-up.
struct CWCaptureSetup {
    std::string apiKey;
    std::string sessionIdentifier;
    std::string recordPath;
    std::string markerPath;
    std::string sessionLogPath;
    std::string logPath;
    CWBuildEnvironment environment;
    // Exception kinds the application wants delivered as plain signals.
    uint32_t exceptionMaskToLeaveAlone = 0;
    // Run every hour while conversion tracking is on.
    std::function<void()> hourlyCallback;
};

struct CWExternalProcessList;  // CWProcessSample.h

struct CWHostInfo {
    const char* model = nullptr;
    const char* machine = nullptr;
    const char* locale = nullptr;
    const char* osBuild = nullptr;
    const char* osVersion = nullptr;
    const char* platform = nullptr;
    int32_t platformCode = 0;
    int32_t cores = 0;
    bool vendorInternal = false;
    const char* dataDirectory = nullptr;
    uint64_t pageSize = 4096;
};

struct CWProcessInfo {
    int32_t pid = 0;
    int32_t parentPid = 0;
    const char* name = nullptr;
    const char* parentName = nullptr;
    bool debugger = false;
    bool libraryInjection = false;
};

struct CWExecutableInfo {
    const char* path = nullptr;
    CWImageEntry image;
    const char* bundleIdentifier = nullptr;
    const char* bundleVersion = nullptr;
    const char* shortVersion = nullptr;
    const char* applicationName = nullptr;
    const char* architecture = nullptr;
    const char* architectureList = nullptr;
    const char* uuidList = nullptr;
    const char* builtSDKVersion = nullptr;
    const char* minimumOSVersion = nullptr;
};

struct CWSignalHandlerState {
    struct sigaction previous[kCWFatalSignalCount] = {};
    bool kept[kCWFatalSignalCount] = {};
    bool preexisting = false;
    stack_t previousStack = {};
    bool savedStack = false;
    void* ownStack = nullptr;
    std::size_t ownStackSize = 0;
};

struct CWBuildInfo {
    const char* config = nullptr;
    const char* compiler = nullptr;
    bool debug = false;
    bool arc = false;
    int32_t osMax = 0;
    int32_t osMin = 0;
};

// The fixed part, in region B.
struct CWCrashContext {
    const char* recordPath = nullptr;
    const char* markerPath = nullptr;
    const char* apiKey = nullptr;
    const char* sessionIdentifier = nullptr;
    const char* generator = nullptr;
    int64_t startTime = 0;
    CWHostInfo host;
    const char* deviceId = nullptr;
    const char* vendorId = nullptr;
    const char* installId = nullptr;
    CWProcessInfo process;
    CWExecutableInfo executable;
    // The exception kinds that would be claimed (kept for the reports).
    uint32_t claimedExceptionMask = 0;
    CWSignalHandlerState signals;
    CWBuildInfo build;
    bool conversionTracking = false;
};

struct CWRecordFrame {
    uint64_t address = 0;
    char* symbol = nullptr;
    char* file = nullptr;
    uint32_t line = 0;
    uint32_t type = 0;
    uint32_t context = 0;
};

// The last uncaught (or recorded) exception.
struct CWExceptionRecord {
    std::terminate_handler previousHandler = nullptr;
    std::atomic<char*> name{nullptr};
    std::atomic<char*> reason{nullptr};
    std::atomic<int> frameCount{0};
    std::atomic<CWRecordFrame*> frames{nullptr};
};

struct CWLogState {
    const char* livePath = nullptr;
    const char* finalPath = nullptr;
    uint64_t writeOffset = 0;
    uint64_t sizeLimit = 0;
    bool flags[2] = {};
    int fd = -1;
    double startTime = 0;
    std::atomic<char*> userIdentifier{nullptr};
    std::atomic<char*> userName{nullptr};
    std::atomic<char*> userEmail{nullptr};
};

inline constexpr int kCWCustomAttributeCapacity = 64;
inline constexpr std::size_t kCWLongestCustomValue = 1024;

struct CWCustomAttribute {
    std::atomic<char*> key{nullptr};
    std::atomic<char*> value{nullptr};
};

struct CWDeviceState {
    std::atomic<int32_t> deviceOrientation{1};
    std::atomic<int32_t> statusBarOrientation{1};
    std::atomic<char*> batteryLevel{nullptr};
    std::atomic<int32_t> batteryState{0};
    std::atomic<bool> proximity{false};
    std::atomic<bool> inBackground{false};
};

inline constexpr int kCWMostImages = 2048;
// The longest text the writer copies out of a changeable slot (the reader's limit).
inline constexpr std::size_t kCWLongestRecordString = 10239;

// The live part, in region A.
struct CWCrashLiveContext {
    dispatch_queue_t queue;
    std::atomic<uint8_t> ready{0};
    std::atomic<uint8_t> crashCount{0};
    CWExceptionRecord exception;
    CWLogState log;
    int replacementIndex = 0;
    int attributeCount = 0;
    CWCustomAttribute attributes[kCWCustomAttributeCapacity];
    CWDeviceState device;
    // Other processes, replaced whole by each sample (CWProcessSample.h).
    std::atomic<CWExternalProcessList*> externalProcesses{nullptr};
    std::atomic<char*> developmentPlatformName{nullptr};
    std::atomic<char*> developmentPlatformVersion{nullptr};
    std::function<void()> hourlyCallback;
    dispatch_source_t hourlyTimer;

    // Crash-time scratch space.
    std::atomic<int> writing{0};
    CWThreadCapture capture;
    CWImageEntry images[kCWMostImages];
    int imageCount = 0;
    char text[kCWLongestRecordString + 1];
};

// Builds the context and installs the catchers. Once per process; later
// calls do nothing.
void CWCrashContextSetUp(const CWCaptureSetup& setup);
// True once set-up has finished.
bool CWCrashContextIsReady();

// The parts; nullptr before set-up began.
const CWCrashContext* CWCrashContextFixed();
CWCrashLiveContext* CWCrashContextLive();
CWGuardedAllocator* CWCrashContextAllocator();

// Replaces a text slot's value with a copy of `text` (nullptr clears it) in
// one atomic exchange and frees the old text.
void CWCrashContextSwapText(std::atomic<char*>& slot, const char* text);

// User identity, as the caller prepared the text (escaped); dropped before
// set-up. Runs synchronously on the context queue.
void CWCrashContextSetUserIdentifier(const std::string& text);
void CWCrashContextSetUserName(const std::string& text);
void CWCrashContextSetUserEmail(const std::string& text);
// The stored name; nullopt before set-up or while none is stored.
std::optional<std::string> CWCrashContextUserName();

// A custom attribute: an existing key gets the new value; otherwise a new
// entry while fewer than 64 exist, else the oldest entry is replaced. The
// value keeps at most its first 1024 bytes. Dropped before set-up.
void CWCrashContextSetCustomAttribute(const char* key, const char* value);
// The table's entries in table order (for tests and reports).
std::vector<std::pair<std::string, std::string>> CWCrashContextCustomAttributes();

// Tests only: how long set-up waits for its tasks (5 s otherwise), and an
// extra task run with them.
void CWCrashContextSetSetupWaitForTesting(double seconds);
void CWCrashContextAddSetupTaskForTesting(std::function<void()> task);
