#pragma once
// CWUUID: a time-ordered session identifier. Sixteen bytes: whole seconds
// since 1970 (4, big-endian), milliseconds within that second (2), a
// process-wide sequence number (2), the low 16 bits of the process id (2) and
// the first six bytes of the caller's segment data (6). Two identifiers made
// in the same millisecond differ in their sequence. Safe from any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"

class CWUUID final : public NSObject {
    struct Passkey {};

public:
    // nullptr when the segment data is shorter than 6 bytes or the clock
    // reads no positive time.
    static std::shared_ptr<CWUUID> generateWithSegmentData(const NSData& segment);
    static std::shared_ptr<CWUUID> initWithSegmentData(const NSData& segment) { return generateWithSegmentData(segment); }

    const NSData& data() const { return data_; }
    // "%08X%04X-%04X-%04X-%08X%04X" of the six fields.
    std::string stringValue() const;
    std::string description() const override { return stringValue(); }

    CWUUID(Passkey, NSData data) : data_(std::move(data)) {}

private:
    NSData data_;
};
