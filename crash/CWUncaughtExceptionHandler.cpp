/*
 * Records an uncaught exception into a shared exception record and then ends the process. Install
 * publishes the record through an atomic and sets the terminate handler. When terminate runs, the
 * handler classifies the in-flight exception, walks the stack into a fixed array, swaps it all
 * into the record through store, may chain to the earlier handler, and aborts. CWRecordException
 * uses the same store on the live context's record, on that context's queue.
 */
#include "crash/CWUncaughtExceptionHandler.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "crash/CWCrashContext.h"
#include "crash/CWMachineContext.h"
#include "crash/CWSafeMemory.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSString.h"

namespace {

// A previous handler of this name would only report the crash a second time.
constexpr const char* kSkippedPreviousHandler = "TFHandleExceptions";
// Cap on the frames the terminate handler captures; collectAddress drops any frames beyond it.
constexpr int kMostExceptionFrames = 128;

// Stored with release at install and loaded with acquire in the handler.
std::atomic<CWExceptionRecord*> gRecord{nullptr};

std::string escaped(const std::string& reason) {
    auto text = NSString::stringByAddingPercentEscapes(reason, NSUTF8StringEncoding, "", "");
    return text ? *text : std::string();
}

// Returns the readable name when __cxa_demangle succeeds (status 0), otherwise the mangled text;
// the buffer is freed either way.
std::string demangled(const char* mangled) {
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return name;
}

// The name and reason of the exception being thrown.
std::pair<std::string, std::string> currentException() {
    std::exception_ptr current = std::current_exception();
    // With no exception in flight, terminate was called directly, and a fixed name and reason are
    // reported.
    if (!current) return {"std::terminate", "terminate called without an active exception"};
    try {
        // NSException is tried first so its own name and reason are used; any other std::exception
        // gives its demangled dynamic type, for example std::runtime_error, and what().
        std::rethrow_exception(current);
    } catch (const NSException& exception) {
        return {exception.name(), exception.reason()};
    } catch (const std::exception& exception) {
        return {demangled(typeid(exception).name()), exception.what()};
    } catch (...) {
        // For a thrown non-class value such as an int, only the type name is known, and the reason
        // is empty.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {type ? demangled(type->name()) : "unknown exception", ""};
    }
}

// Swaps the new exception in; the old texts and frames are freed.
void store(CWExceptionRecord* record, const std::string& name, const std::string& escapedReason,
           CWRecordFrame* frames, int count) {
    // The count drops to zero before the frames pointer is swapped and is set again only at the
    // end, so a nonzero count is never paired with a freed array. Replacing 3 frames with 5 goes 3
    // → 0, frees the 3 old frames, then sets 5.
    const int oldCount = record->frameCount.exchange(0, std::memory_order_acq_rel);
    CWRecordFrame* old = record->frames.exchange(frames, std::memory_order_acq_rel);
    for (int i = 0; old && i < oldCount; ++i) {
        std::free(old[i].symbol);
        std::free(old[i].file);
    }
    delete[] old;
    CWCrashContextSwapText(record->name, name.c_str());
    CWCrashContextSwapText(record->reason, escapedReason.c_str());
    record->frameCount.store(count, std::memory_order_release);
}

void collectAddress(uint64_t address, void* context) {
    auto* frames = static_cast<std::pair<CWRecordFrame*, int>*>(context);
    // Fills frames in walk order while under the cap; the rest of the preallocated array stays
    // zero.
    if (frames->second < kMostExceptionFrames) frames->first[frames->second++].address = address;
}

}  // namespace

void CWInstallUncaughtExceptionHandler(CWExceptionRecord* record) {
    std::terminate_handler current = std::set_terminate(CWUncaughtExceptionHandler);
    // The handler is not kept when it is already installed, so a second install cannot make it
    // chain to itself.
    if (current != CWUncaughtExceptionHandler) record->previousHandler = current;
    gRecord.store(record, std::memory_order_release);
    // Frees whatever frames an earlier use left and leaves the count at zero.
    store(record, "", "", nullptr, 0);
    // No exception yet: the record's line stays empty until one comes.
    CWCrashContextSwapText(record->name, nullptr);
    CWCrashContextSwapText(record->reason, nullptr);
}

void CWUncaughtExceptionHandler() {
    static std::atomic<bool> entered{false};
    // Only the first entry records; a terminate raised during recording aborts at once.
    if (entered.exchange(true)) std::abort();  // terminate again while recording: just end
    CWExceptionRecord* record = gRecord.load(std::memory_order_acquire);
    if (record) {
        auto [name, reason] = currentException();
        auto* frames = new CWRecordFrame[kMostExceptionFrames]();
        std::pair<CWRecordFrame*, int> collected{frames, 0};
        uint64_t callerFrame = 0;
        // The word at this function's frame address is read with CWSafeCopy and, together with the
        // return address, starts the walk.
        CWSafeCopy(&callerFrame, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), sizeof callerFrame);
        CWWalkFrames(reinterpret_cast<uint64_t>(__builtin_return_address(0)), callerFrame, collectAddress, &collected);
        store(record, name, escaped(reason), frames, collected.second);

        std::terminate_handler previous = record->previousHandler;
        Dl_info symbol{};
        // The previous handler is called only when dladdr names its symbol and that name is not
        // the skipped one; abort still follows if it returns.
        if (previous && ::dladdr(reinterpret_cast<void*>(previous), &symbol) != 0 && symbol.dli_sname &&
            std::strcmp(symbol.dli_sname, kSkippedPreviousHandler) != 0)
            previous();
    }
    std::abort();
}

void CWRecordException(const std::string& name, const std::string& reason, const std::vector<CWExceptionFrame>& frames) {
    CWCrashLiveContext* live = CWCrashContextLive();
    // Dropped when there is no live context or it is not ready.
    if (!live || !CWCrashContextIsReady()) return;
    const std::string escapedReason = escaped(reason);
    dispatch_sync(live->queue, [&] {
        const int count = static_cast<int>(std::min<std::size_t>(frames.size(), kCWMostFrames));
        // At least one element is allocated, so a call with zero frames still swaps in an array
        // while the count stays 0.
        auto* copies = new CWRecordFrame[count > 0 ? count : 1]();
        for (int i = 0; i < count; ++i) {
            copies[i].address = frames[i].address;
            // Empty strings become null; the strdup copies belong to the record, and the next
            // store frees them.
            copies[i].symbol = frames[i].symbol.empty() ? nullptr : ::strdup(frames[i].symbol.c_str());
            copies[i].file = frames[i].fileName.empty() ? nullptr : ::strdup(frames[i].fileName.c_str());
            copies[i].line = frames[i].lineNumber;
        }
        store(&live->exception, name, escapedReason, copies, count);
    });
}
