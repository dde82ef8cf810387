#pragma once
// String encodings: the platform's NSStringEncoding numbers, and their IANA
// character-set names as HTTP headers carry them ("charset=utf-8").
//
// Pure functions, safe from any thread. Conversions between text and bytes in
// an encoding are NSString::dataUsingEncoding and NSString::stringWithData;
// an encoding this system cannot convert makes those give nullopt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using NSStringEncoding = unsigned long;

inline constexpr NSStringEncoding NSASCIIStringEncoding = 1;
inline constexpr NSStringEncoding NSNEXTSTEPStringEncoding = 2;
inline constexpr NSStringEncoding NSJapaneseEUCStringEncoding = 3;
inline constexpr NSStringEncoding NSUTF8StringEncoding = 4;
inline constexpr NSStringEncoding NSISOLatin1StringEncoding = 5;
inline constexpr NSStringEncoding NSSymbolStringEncoding = 6;
inline constexpr NSStringEncoding NSNonLossyASCIIStringEncoding = 7;
inline constexpr NSStringEncoding NSShiftJISStringEncoding = 8;
inline constexpr NSStringEncoding NSISOLatin2StringEncoding = 9;
inline constexpr NSStringEncoding NSUnicodeStringEncoding = 10;
inline constexpr NSStringEncoding NSWindowsCP1251StringEncoding = 11;
inline constexpr NSStringEncoding NSWindowsCP1252StringEncoding = 12;
inline constexpr NSStringEncoding NSWindowsCP1253StringEncoding = 13;
inline constexpr NSStringEncoding NSWindowsCP1254StringEncoding = 14;
inline constexpr NSStringEncoding NSWindowsCP1250StringEncoding = 15;
inline constexpr NSStringEncoding NSISO2022JPStringEncoding = 21;
inline constexpr NSStringEncoding NSMacOSRomanStringEncoding = 30;
inline constexpr NSStringEncoding NSUTF16StringEncoding = NSUnicodeStringEncoding;
inline constexpr NSStringEncoding NSUTF16BigEndianStringEncoding = 0x90000100;
inline constexpr NSStringEncoding NSUTF16LittleEndianStringEncoding = 0x94000100;
inline constexpr NSStringEncoding NSUTF32StringEncoding = 0x8c000100;
inline constexpr NSStringEncoding NSUTF32BigEndianStringEncoding = 0x98000100;
inline constexpr NSStringEncoding NSUTF32LittleEndianStringEncoding = 0x9c000100;

// The encoding an IANA character-set name stands for, compared without regard
// to case and ignoring surrounding blanks and quotes ("UTF-8", "utf8",
// "iso-8859-1", "latin1", "windows-1252", "shift_jis", ...); nullopt for a
// name this system does not know.
std::optional<NSStringEncoding> NSStringEncodingFromIANACharSetName(std::string_view name);

// The IANA name of an encoding in the platform's spelling ("utf-8",
// "iso-8859-1", "us-ascii", "utf-16", ...); nullopt for an unknown encoding.
std::optional<std::string> NSStringEncodingIANACharSetName(NSStringEncoding encoding);
