#pragma once
// The text encodings the fuzz targets choose from by one input byte: every
// encoding the platform names, one of its "foreign" ones and one that no
// converter knows.

#include <array>
#include <cstdint>

#include "platform/foundation/NSStringEncoding.h"

inline constexpr std::array<NSStringEncoding, 25> kFuzzEncodings{
    NSASCIIStringEncoding,         NSNEXTSTEPStringEncoding,         NSJapaneseEUCStringEncoding,
    NSUTF8StringEncoding,          NSISOLatin1StringEncoding,        NSSymbolStringEncoding,
    NSNonLossyASCIIStringEncoding, NSShiftJISStringEncoding,         NSISOLatin2StringEncoding,
    NSUnicodeStringEncoding,       NSWindowsCP1251StringEncoding,    NSWindowsCP1252StringEncoding,
    NSWindowsCP1253StringEncoding, NSWindowsCP1254StringEncoding,    NSWindowsCP1250StringEncoding,
    NSISO2022JPStringEncoding,     NSMacOSRomanStringEncoding,       NSUTF16BigEndianStringEncoding,
    NSUTF16LittleEndianStringEncoding, NSUTF32StringEncoding,        NSUTF32BigEndianStringEncoding,
    NSUTF32LittleEndianStringEncoding, 0x80000A02 /* koi8-r */,     0x80000930 /* gb2312 */,
    999 /* none */,
};

inline NSStringEncoding fuzzEncoding(uint8_t choice) { return kFuzzEncodings[choice % kFuzzEncodings.size()]; }
