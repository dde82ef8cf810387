#pragma once
// The uncaught-exception catcher: a terminate handler that records the
// exception being thrown (its name, its percent-escaped reason and the
// return addresses of the throwing stack) into the crash context, calls the
// terminate handler installed before it when the loader can name that one,
// and then aborts; the SIGABRT that follows writes the record with the
// exception in it.
//
// CWRecordException is the same recorder for exceptions the application hands
// in with their frames. Both replace the previous record.

#include <cstdint>
#include <string>
#include <vector>

struct CWExceptionRecord;

// A frame handed in by the application; zero or empty means absent.
struct CWExceptionFrame {
    uint64_t address = 0;
    std::string symbol;
    std::string fileName;
    uint32_t lineNumber = 0;
};

// Installs the terminate handler, keeping the current one to call later.
void CWInstallUncaughtExceptionHandler(CWExceptionRecord* record);
// Replaces the recorded exception; the reason is percent-escaped here. Runs
// synchronously on the context queue; dropped before the context is ready.
void CWRecordException(const std::string& name, const std::string& reason, const std::vector<CWExceptionFrame>& frames);

// The terminate handler itself (exposed so a handler check can compare).
[[noreturn]] void CWUncaughtExceptionHandler();
