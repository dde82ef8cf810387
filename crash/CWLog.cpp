/*
 * Keeps the debug flag and implements the raw writers: RawLine appends characters and decimal or
 * hex numbers into a caller's buffer, CWRawFormatList walks the format with it, and the raw log
 * functions pass the result to one write() on standard error.
 */
#include "crash/CWLog.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/foundation/NSLog.h"

namespace {

// Relaxed order is enough: the flag only gates logging and orders no other data.
std::atomic<bool> gDebugMode{false};

// Appends to a fixed buffer, dropping what does not fit (one byte is kept
// for the terminator).
struct RawLine {
    char* buffer;
    std::size_t capacity;
    std::size_t length = 0;

    void put(char c) {
        // Capacity 4 holds three characters; the fourth byte stays free for the terminator.
        if (length + 1 < capacity) buffer[length++] = c;
    }
    void put(const char* text) {
        for (; *text; ++text) put(*text);
    }
    // Digits are made least significant first and emitted in reverse; 24 places cover the 20
    // decimal digits of a 64-bit value. 255 in base 16 gives "ff".
    void putUnsigned(unsigned long long value, unsigned base) {
        char digits[24];
        std::size_t count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        while (count > 0) put(digits[--count]);
    }
    void putSigned(long long value) {
        if (value < 0) {
            put('-');
            // Negated as unsigned, so the most negative value stays whole.
            putUnsigned(0ULL - static_cast<unsigned long long>(value), 10);
        } else {
            putUnsigned(static_cast<unsigned long long>(value), 10);
        }
    }
};

}  // namespace

void CWRawLog(const char* text) {
    if (!text) text = "(NULL)";
    // A short or failed write is neither retried nor reported.
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

std::size_t CWRawFormatList(char* buffer, std::size_t capacity, const char* format, va_list arguments) {
    // With capacity 0 not even a terminator is written.
    if (!buffer || capacity == 0) return 0;
    RawLine line{buffer, capacity};
    if (!format) format = "(NULL)";
    for (const char* c = format; *c; ++c) {
        if (*c != '%') {
            line.put(*c);
            continue;
        }
        switch (*++c) {
        case 'd': line.putSigned(va_arg(arguments, int)); break;
        case 'u': line.putUnsigned(va_arg(arguments, unsigned), 10); break;
        case 'p':
            line.put("0x");
            // Hex with no padding: address 0x1000 prints "0x1000".
            line.putUnsigned(reinterpret_cast<uintptr_t>(va_arg(arguments, void*)), 16);
            break;
        case 's': {
            const char* text = va_arg(arguments, const char*);
            line.put(text ? text : "(null)");
            break;
        }
        case '%': line.put('%'); break;
        case '\0': --c; break;  // a lone '%' ends the format
        default:
            // Not a conversion this writer knows: kept as written.
            line.put('%');
            line.put(*c);
            break;
        }
    }
    // The length stays below capacity, so the terminator always fits.
    buffer[line.length] = '\0';
    return line.length;
}

std::size_t CWRawFormat(char* buffer, std::size_t capacity, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::size_t length = CWRawFormatList(buffer, capacity, format, arguments);
    va_end(arguments);
    return length;
}

void CWRawLogFormat(const char* format, ...) {
    // On the caller's stack: at most 255 characters reach the output, and the terminator is not
    // written.
    char buffer[kCWRawLogLineLimit];
    va_list arguments;
    va_start(arguments, format);
    const std::size_t length = CWRawFormatList(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    ssize_t ignored = ::write(STDERR_FILENO, buffer, length);
    (void)ignored;
}

bool CWDebugMode() { return gDebugMode.load(std::memory_order_relaxed); }
void CWSetDebugMode(bool on) { gDebugMode.store(on, std::memory_order_relaxed); }

void CWDebugLog(std::string_view line) {
    if (CWDebugMode()) NSLog(line);
}

void CWAlwaysLog(std::string_view line) { NSLog(line); }
