#pragma once
// CWRecordReader: reads a crash record file (the lines CWRecordWriter wrote)
// back into one dictionary, for the report built at the next start.
//
// Each top-level object (one per line) is read in turn and its members merged
// into the result; reading stops at the first line that yields nothing or
// after 22 lines, and the number of lines read is stored under "file_lines".
// Strings are unescaped and hold at most 10239 bytes (a longer one is lost
// with its member); bytes that are not UTF-8 read as "(invalid UTF8)".
// Integers are unsigned 64-bit: a value above the signed range is kept as its
// bit pattern (read it back with static_cast<uint64_t>(integerValue())).
// Missing commas are accepted. Runs on any thread; not for crash time.

#include <string>

#include "platform/foundation/Value.h"

class CWRecordReader final {
public:
    // The record's members, or an empty dictionary when the file cannot be
    // opened (then "file_lines" is 0).
    static Value parse(const std::string& path);
    // The same from bytes already in memory.
    static Value parseBytes(const std::string& bytes);
    // True exactly when "file_lines" equals the schema's "expected_lines".
    static bool isValid(const Value& record);
};
