/*
 * Builds 16-byte identifiers from the clock, a process-wide counter, the process id and caller
 * bytes, and formats them as grouped uppercase hex. The clock reading and the counter step are
 * taken together under one mutex.
 */
#include "crash/CWUUID.h"

#include <unistd.h>

#include <cmath>
#include <fmt/format.h>
#include <mutex>

#include "platform/foundation/NSDate.h"

namespace {

std::mutex gMutex;
uint16_t gSequence = 0;

// Writes the low `bytes` bytes of value, most significant first: 0x1234 with bytes 2 gives 0x12,
// 0x34.
void putBigEndian(uint8_t* at, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

uint64_t bigEndian(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | at[i];
    return value;
}

}  // namespace

std::shared_ptr<CWUUID> CWUUID::generateWithSegmentData(const NSData& segment) {
    if (segment.length() < 6) return nullptr;
    uint8_t bytes[16] = {};
    {
        std::lock_guard lock(gMutex);
        const double now = NSDate::now().timeIntervalSince1970();
        // The test is negated so that NaN, zero and negative readings all return nullptr.
        if (!(now > 0)) return nullptr;
        double whole = 0;
        const double fraction = std::modf(now, &whole);
        putBigEndian(bytes, static_cast<uint64_t>(whole), 4);
        // A reading of 5.25 gives seconds 00 00 00 05 and 250 milliseconds, written as 00 FA.
        putBigEndian(bytes + 4, static_cast<uint64_t>(fraction * 1000), 2);
        putBigEndian(bytes + 6, ++gSequence, 2);
    }
    putBigEndian(bytes + 8, static_cast<uint64_t>(::getpid()) & 0xFFFF, 2);
    // Only the first six segment bytes are used; longer segments are cut.
    for (int i = 0; i < 6; ++i) bytes[10 + i] = segment.bytes()[i];
    return std::make_shared<CWUUID>(Passkey{}, NSData(bytes, sizeof bytes));
}

std::string CWUUID::stringValue() const {
    const uint8_t* b = data_.bytes();
    if (data_.length() < 16) return "";
    return fmt::format("{:08X}{:04X}-{:04X}-{:04X}-{:08X}{:04X}", bigEndian(b, 4), bigEndian(b + 4, 2),
                       bigEndian(b + 6, 2), bigEndian(b + 8, 2), bigEndian(b + 10, 4), bigEndian(b + 14, 2));
}
