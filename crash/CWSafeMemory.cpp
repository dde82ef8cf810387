#include "crash/CWSafeMemory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace {

// How many bytes at `source` could be read, up to `length`: the kernel stops
// a single transfer at the first page it cannot read.
std::size_t readable(void* destination, uintptr_t source, std::size_t length) {
    if (length == 0) return 0;
    iovec local{destination, length};
    iovec remote{reinterpret_cast<void*>(source), length};
    ssize_t copied = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    return copied > 0 ? static_cast<std::size_t>(copied) : 0;
}

}  // namespace

bool CWSafeCopy(void* destination, uintptr_t source, std::size_t length) {
    if (length == 0) return true;
    if (source == 0) return false;
    return readable(destination, source, length) == length;
}

long CWSafeStringCopy(char* destination, std::size_t capacity, uintptr_t source) {
    if (capacity == 0) return -1;
    destination[0] = 0;
    if (source == 0) return -1;
    std::size_t got = readable(destination, source, capacity - 1);
    if (got == 0) return -1;
    void* end = std::memchr(destination, 0, got);
    if (end) return static_cast<char*>(end) - destination;
    destination[got] = 0;
    // Stopped at an unreadable page before the text ended: not a text we can trust.
    if (got < capacity - 1) return -1;
    return static_cast<long>(got);
}

void CWHexText(char* text, const uint8_t* bytes, std::size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    if (!bytes) length = 0;
    for (std::size_t i = 0; i < length; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    text[2 * length] = 0;
}
