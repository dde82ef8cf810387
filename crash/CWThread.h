#pragma once
// CWThread: one thread of a parsed crash record, as the report shows it:
// its POSIX name, the label of the dispatch queue it ran, its frames, its
// registers and an importance bit set in which the value 4 marks the thread
// that crashed. A plain value; not shared between threads while changed.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class CWThread final : public NSObject {
public:
    static constexpr uint32_t kCrashedImportance = 4;

    const std::string& pthreadName() const { return pthreadName_; }
    void setPthreadName(std::string name) { pthreadName_ = std::move(name); }
    const std::string& dispatchQueueName() const { return dispatchQueueName_; }
    void setDispatchQueueName(std::string name) { dispatchQueueName_ = std::move(name); }
    const Value& frames() const { return frames_; }
    void setFrames(Value frames) { frames_ = std::move(frames); }
    const Value& registers() const { return registers_; }
    void setRegisters(Value registers) { registers_ = std::move(registers); }
    uint32_t importance() const { return importance_; }
    void setImportance(uint32_t importance) { importance_ = importance; }

    bool crashed() const { return (importance_ & kCrashedImportance) != 0; }
    // Sets or clears the crashed bit only; the other bits stay.
    void setCrashed(bool crashed) {
        importance_ = crashed ? importance_ | kCrashedImportance : importance_ & ~kCrashedImportance;
    }

private:
    std::string pthreadName_;
    std::string dispatchQueueName_;
    Value frames_ = Value::array();
    Value registers_ = Value::dictionary();
    uint32_t importance_ = 0;
};
