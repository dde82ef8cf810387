#pragma once
// What the kit's JSON parser and writer share: the error trace of the last
// run and the nesting limit.
//
// Every failure of a run appends one error of JNJsonErrorDomain to the trace;
// each error after the first carries the one before it under
// NSUnderlyingErrorKey, so the last error holds the whole chain. The trace is
// empty (the platform's nil) until the first error of a run, and it is
// observable under the key "errorTrace". A parser or writer object is used by
// one thread at a time; only the nesting limit may be read or set from
// another thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"

inline constexpr const char* JNJsonErrorDomain = "org.vestrolan.JSON.ErrorDomain";

class JNJsonBase : public NSObject {
public:
    // Nesting deeper than this fails with "Nested too deep". Whatever the
    // setting (0 for none), nesting deeper than kHardDepthLimit fails the
    // same way: reading and writing recurse once a level, and hostile
    // nesting must never exhaust the stack.
    static constexpr uint32_t kDefaultMaxDepth = 512;
    static constexpr uint32_t kHardDepthLimit = 2048;

    const std::vector<NSErrorPtr>& errorTrace() const { return errorTrace_; }
    // The head of the chain (the last error added), or nullptr.
    NSErrorPtr lastError() const { return errorTrace_.empty() ? nullptr : errorTrace_.back(); }
    void addErrorWithCode(long code, std::string description);
    void clearErrorTrace();

    uint32_t maxDepth() const { return maxDepth_.load(std::memory_order_relaxed); }
    virtual void setMaxDepth(uint32_t maxDepth) { maxDepth_.store(maxDepth, std::memory_order_relaxed); }

    // "errorTrace": an array of the errors (null while there is none).
    Value valueForKey(const std::string& key) const override;

protected:
    // Replaces the trace with a copy of another object's (the facade's use).
    void adoptErrorTrace(const std::vector<NSErrorPtr>& trace);
    // Raises the nesting level on entering a container; false (with the error
    // added) when that goes past the limit.
    bool enterContainer();
    void leaveContainer() { --depth_; }

    uint32_t depth_ = 0;

private:
    std::vector<NSErrorPtr> errorTrace_;
    std::atomic<uint32_t> maxDepth_{kDefaultMaxDepth};
};
