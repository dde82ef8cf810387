/*
 * Implements the byte container's construction, appending, slicing, hex printing and file reading
 * and writing, all over one std::vector of bytes. Both constructors that take a pointer go through
 * appendBytes, so a null pointer or a zero length gives empty data. Reading a file fills the
 * vector in reads of up to 65536 bytes and reports an open or read failure through the optional
 * error out-parameter. Writing hands the vector's bytes to NSWriteFileContents.
 */
#include "platform/foundation/NSData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSFileWriting.h"

NSData::NSData(const void* bytes, std::size_t length) {
    appendBytes(bytes, length);
}

NSData NSData::fromString(std::string_view text) {
    return NSData(text.data(), text.size());
}

void NSData::appendBytes(const void* bytes, std::size_t length) {
    // A null pointer is skipped even when the length is nonzero, so NSData(nullptr, 5) is empty.
    if (length == 0 || bytes == nullptr) return;
    auto begin = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), begin, begin + length);
}

NSData NSData::subdataWithRange(std::size_t location, std::size_t length) const {
    // A location past the end gives empty data. A location equal to the length also does, because
    // length is clamped to zero. Example: on 4 bytes, (2, 10) clamps the length to 2 and returns
    // bytes 2 and 3.
    if (location > bytes_.size()) return NSData();
    length = std::min(length, bytes_.size() - location);
    return NSData(bytes_.data() + location, length);
}

std::string NSData::description() const {
    static const char* hex = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // A space goes before every fourth byte except the first, so bytes 01 02 03 04 05 print as
        // <01020304 05>.
        if (i > 0 && i % 4 == 0) out += ' ';
        out += hex[bytes_[i] >> 4];
        out += hex[bytes_[i] & 0xF];
    }
    out += '>';
    return out;
}

std::optional<NSData> NSData::dataWithContentsOfFile(const std::string& path,
                                                     std::shared_ptr<NSError>* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = NSError::errorWithPOSIXCode(errno, path);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    struct stat st {};
    // The size from fstat only reserves capacity. The loop reads until end of file either way, so
    // a reported size of zero or a size that changes still reads to the end.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close may overwrite it before the error is built.
            int saved = errno;
            ::close(fd);
            if (error) *error = NSError::errorWithPOSIXCode(saved, path);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return NSData(std::move(bytes));
}

bool NSData::writeToFile(const std::string& path, bool atomically,
                         std::shared_ptr<NSError>* error) const {
    return NSWriteFileContents(path, bytes_.data(), bytes_.size(), atomically, error);
}
