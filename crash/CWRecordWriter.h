#pragma once
// CWRecordWriter: the emitter of crash record lines, a small line-oriented
// subset of JSON (one object per line) that can be produced from inside a
// signal handler.
//
// Every function here is async-signal-safe: no allocation, no lock, no stdio.
// Output collects in the writer's fixed buffer and goes to the descriptor with
// raw write() calls when the buffer fills and at the end of each line. Write
// errors are not checked: a short file fails the reader's line count later.
//
// Strings are escaped (quote, backslash and control bytes as JSON escapes), so
// no reason, user name or custom value can break a line; a missing string is
// written as "(null)". Integers are unsigned 64-bit decimal, all 20 digits.
// One writer per record; it lives on the writing thread's stack.

#include <cstddef>
#include <cstdint>

struct CWRecordWriter {
    int fd = -1;
    int depth = 0;
    bool needComma = false;
    char current = 0;  // cleared at start; the reader's look-ahead slot
    std::size_t buffered = 0;
    char buffer[2048];
};

// The number of lines of a complete record.
inline constexpr uint64_t kCWRecordExpectedLines = 21;

void CWRecordWriterInit(CWRecordWriter* writer, int fd);
// Writes whatever is buffered.
void CWRecordWriterFlush(CWRecordWriter* writer);

void CWRecordWriterOpenObject(CWRecordWriter* writer);
void CWRecordWriterOpenArray(CWRecordWriter* writer);
void CWRecordWriterCloseObject(CWRecordWriter* writer);
void CWRecordWriterCloseArray(CWRecordWriter* writer);
// Opens the line's object and writes its key: `{"name":`.
void CWRecordWriterBeginLine(CWRecordWriter* writer, const char* name);
// Closes the line's object, ends the line and flushes it.
void CWRecordWriterEndLine(CWRecordWriter* writer);
void CWRecordWriterKey(CWRecordWriter* writer, const char* name);

void CWRecordWriterMemberUnsigned(CWRecordWriter* writer, const char* key, uint64_t value);
// 32-bit signed values are sign-extended to 64 bits, as the record keeps them.
void CWRecordWriterMemberSigned(CWRecordWriter* writer, const char* key, int64_t value);
void CWRecordWriterMemberString(CWRecordWriter* writer, const char* key, const char* value);
// `value` of `length` bytes (need not end with a zero).
void CWRecordWriterMemberBytes(CWRecordWriter* writer, const char* key, const char* value, std::size_t length);
// Only 1 is written true; any other value is false.
void CWRecordWriterMemberBool(CWRecordWriter* writer, const char* key, int value);
void CWRecordWriterElementString(CWRecordWriter* writer, const char* value);

// The header line: {"schema":{"version":1,"expected_lines":21}}
void CWRecordWriterWriteHeader(CWRecordWriter* writer);
