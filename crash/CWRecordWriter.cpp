/*
 * Serializes crash record lines into the writer's fixed buffer and passes them to write() only
 * when the buffer is full or a line ends. The emit functions share two pieces of state: depth
 * counts open objects and arrays, and needComma says whether the next key, element or container
 * needs a leading comma. Values set needComma, keys and openings clear it, and a close sets it
 * only while still nested. A line is written as BeginLine, then members or nested containers, then
 * EndLine.
 */
#include "crash/CWRecordWriter.h"

#include <unistd.h>

#include <cstring>

namespace {

void flushBuffer(CWRecordWriter* writer) {
    std::size_t done = 0;
    // The loop resumes after partial writes; a failed or zero write abandons the rest, and the
    // buffer is emptied either way.
    while (done < writer->buffered) {
        ssize_t written = ::write(writer->fd, writer->buffer + done, writer->buffered - done);
        if (written <= 0) break;  // errors shorten the record; the reader rejects it
        done += static_cast<std::size_t>(written);
    }
    writer->buffered = 0;
}

void put(CWRecordWriter* writer, const char* bytes, std::size_t length) {
    while (length > 0) {
        // The buffer is flushed only when it is full and before copying, so input longer than 2048
        // bytes goes out in full-buffer pieces.
        if (writer->buffered == sizeof writer->buffer) flushBuffer(writer);
        std::size_t room = sizeof writer->buffer - writer->buffered;
        std::size_t chunk = length < room ? length : room;
        std::memcpy(writer->buffer + writer->buffered, bytes, chunk);
        writer->buffered += chunk;
        bytes += chunk;
        length -= chunk;
    }
}

void putChar(CWRecordWriter* writer, char c) { put(writer, &c, 1); }

void putText(CWRecordWriter* writer, const char* text) { put(writer, text, std::strlen(text)); }

void separate(CWRecordWriter* writer) {
    if (writer->needComma) putChar(writer, ',');
}

void putQuoted(CWRecordWriter* writer, const char* bytes, std::size_t length) {
    static const char kHex[] = "0123456789abcdef";
    putChar(writer, '"');
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Printable bytes and bytes from 0x80 up extend the current run, which is copied with one
        // put when an escape or the end is reached.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        put(writer, bytes + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"': put(writer, "\\\"", 2); break;
        case '\\': put(writer, "\\\\", 2); break;
        case '\n': put(writer, "\\n", 2); break;
        case '\r': put(writer, "\\r", 2); break;
        case '\t': put(writer, "\\t", 2); break;
        default: {
            char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            put(writer, escape, sizeof escape);
        }
        }
    }
    put(writer, bytes + runStart, length - runStart);
    putChar(writer, '"');
}

void putString(CWRecordWriter* writer, const char* value) {
    if (!value) value = "(null)";
    putQuoted(writer, value, std::strlen(value));
}

void putUnsigned(CWRecordWriter* writer, uint64_t value) {
    char digits[20];  // 18446744073709551615 has 20 digits
    std::size_t start = sizeof digits;
    // Digits fill from the right: 305 stores 5, 0 and 3 at indices 19, 18 and 17 and is written
    // from 17; the do-while writes "0" for zero.
    do {
        digits[--start] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    put(writer, digits + start, sizeof digits - start);
}

}  // namespace

void CWRecordWriterInit(CWRecordWriter* writer, int fd) {
    writer->fd = fd;
    writer->depth = 0;
    writer->needComma = false;
    writer->current = 0;
    // Only the fill count is reset; old bytes in the buffer are overwritten before they are ever
    // written out.
    writer->buffered = 0;
}

void CWRecordWriterFlush(CWRecordWriter* writer) { flushBuffer(writer); }

void CWRecordWriterOpenObject(CWRecordWriter* writer) {
    separate(writer);
    putChar(writer, '{');
    ++writer->depth;
    writer->needComma = false;
}

void CWRecordWriterOpenArray(CWRecordWriter* writer) {
    separate(writer);
    putChar(writer, '[');
    ++writer->depth;
    writer->needComma = false;
}

namespace {
void close(CWRecordWriter* writer, char bracket) {
    putChar(writer, bracket);
    if (writer->depth >= 1) --writer->depth;
    // The closed value is followed by a sibling at the outer level, which
    // needs its separator; at the top level the line simply ends.
    writer->needComma = writer->depth > 0;
}
}  // namespace

void CWRecordWriterCloseObject(CWRecordWriter* writer) { close(writer, '}'); }
void CWRecordWriterCloseArray(CWRecordWriter* writer) { close(writer, ']'); }

void CWRecordWriterKey(CWRecordWriter* writer, const char* name) {
    separate(writer);
    putString(writer, name);
    putChar(writer, ':');
    // After the colon the value must follow with no comma.
    writer->needComma = false;
}

void CWRecordWriterBeginLine(CWRecordWriter* writer, const char* name) {
    CWRecordWriterOpenObject(writer);
    CWRecordWriterKey(writer, name);
}

void CWRecordWriterEndLine(CWRecordWriter* writer) {
    // Traced for the header: BeginLine leaves depth 1, the inner object raises it to 2 and its
    // close brings it back to 1 with needComma set; this close brings it to 0 and clears
    // needComma, so the next line starts without a comma.
    CWRecordWriterCloseObject(writer);
    putChar(writer, '\n');
    flushBuffer(writer);
}

void CWRecordWriterMemberUnsigned(CWRecordWriter* writer, const char* key, uint64_t value) {
    CWRecordWriterKey(writer, key);
    putUnsigned(writer, value);
    writer->needComma = true;
}

void CWRecordWriterMemberSigned(CWRecordWriter* writer, const char* key, int64_t value) {
    // A negative value keeps its two's-complement bits: -1 is written 18446744073709551615.
    CWRecordWriterMemberUnsigned(writer, key, static_cast<uint64_t>(value));
}

void CWRecordWriterMemberString(CWRecordWriter* writer, const char* key, const char* value) {
    CWRecordWriterKey(writer, key);
    putString(writer, value);
    writer->needComma = true;
}

void CWRecordWriterMemberBytes(CWRecordWriter* writer, const char* key, const char* value, std::size_t length) {
    CWRecordWriterKey(writer, key);
    putQuoted(writer, value, length);
    writer->needComma = true;
}

void CWRecordWriterMemberBool(CWRecordWriter* writer, const char* key, int value) {
    CWRecordWriterKey(writer, key);
    putText(writer, value == 1 ? "true" : "false");
    writer->needComma = true;
}

void CWRecordWriterElementString(CWRecordWriter* writer, const char* value) {
    separate(writer);
    putString(writer, value);
    writer->needComma = true;
}

void CWRecordWriterWriteHeader(CWRecordWriter* writer) {
    CWRecordWriterBeginLine(writer, "schema");
    CWRecordWriterOpenObject(writer);
    CWRecordWriterMemberUnsigned(writer, "version", 1);
    CWRecordWriterMemberUnsigned(writer, "expected_lines", kCWRecordExpectedLines);
    CWRecordWriterCloseObject(writer);
    CWRecordWriterEndLine(writer);
}
