/*
 * Implements the two concrete input streams behind the factories: one reads an NSData held in
 * memory, the other a file descriptor that openResources opens and closeResources closes. Both
 * check streamStatus() before each read, so a stream must be opened first, and both set the AtEnd
 * status themselves once they run out of bytes.
 */
#include "platform/foundation/NSInputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"

namespace {

class DataInputStream final : public NSInputStream {
public:
    explicit DataInputStream(NSData data) : data_(std::move(data)) {}

    long read(uint8_t* buffer, std::size_t maxLength) override {
        NSStreamStatus status = streamStatus();
        // Gives 0 once closed or at the end, and -1 for a stream that is not open, such as one
        // never opened or in an error state.
        if (status == NSStreamStatusClosed || status == NSStreamStatusAtEnd) return 0;
        if (status != NSStreamStatusOpen) return -1;
        // offset_ never passes data_.length(), so the subtraction cannot wrap; the read that takes
        // the last bytes also sets AtEnd, and the next read gives 0.
        std::size_t count = std::min(maxLength, data_.length() - offset_);
        if (count > 0) std::memcpy(buffer, data_.bytes() + offset_, count);
        offset_ += count;
        if (offset_ == data_.length()) setStatus(NSStreamStatusAtEnd);
        return static_cast<long>(count);
    }

    bool hasBytesAvailable() const override {
        NSStreamStatus status = streamStatus();
        // NotOpen counts as available because opening may still give bytes.
        return status == NSStreamStatusOpen || status == NSStreamStatusNotOpen;
    }

private:
    bool openResources() override {
        // An empty body is at its end as soon as it is open.
        if (data_.empty()) setStatus(NSStreamStatusAtEnd);
        // Returns false for empty data, after marking the stream at its end.
        return !data_.empty();
    }

    NSData data_;
    std::size_t offset_ = 0;
};

class FileInputStream final : public NSInputStream {
public:
    explicit FileInputStream(std::string path) : path_(std::move(path)) {}
    ~FileInputStream() override { closeResources(); }

    long read(uint8_t* buffer, std::size_t maxLength) override {
        NSStreamStatus status = streamStatus();
        if (status == NSStreamStatusClosed || status == NSStreamStatusAtEnd) return 0;
        if (status != NSStreamStatusOpen || fd_ < 0) return -1;
        ssize_t count;
        // A read cut short by a signal is retried rather than reported as a failure.
        do {
            count = ::read(fd_, buffer, maxLength);
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            failWithError(NSError::errorWithPOSIXCode(errno, path_));
            return -1;
        }
        // Zero bytes for a nonzero request means end of file; a zero-length request returns 0
        // without ending the stream.
        if (count == 0 && maxLength > 0) setStatus(NSStreamStatusAtEnd);
        return static_cast<long>(count);
    }

    bool hasBytesAvailable() const override {
        NSStreamStatus status = streamStatus();
        return status == NSStreamStatusOpen || status == NSStreamStatusNotOpen;
    }

    Value propertyForKey(const std::string& key) const override {
        // Reports the descriptor's current position; without an open descriptor the key falls
        // through to the base class.
        if (key == NSStreamFileCurrentOffsetKey && fd_ >= 0) return Value(static_cast<long long>(::lseek(fd_, 0, SEEK_CUR)));
        return NSInputStream::propertyForKey(key);
    }

private:
    bool openResources() override {
        // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            failWithError(NSError::errorWithPOSIXCode(errno, path_));
            return false;
        }
        return true;
    }
    void closeResources() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
};

}  // namespace

std::shared_ptr<NSInputStream> NSInputStream::inputStreamWithData(NSData data) {
    return std::make_shared<DataInputStream>(std::move(data));
}

std::shared_ptr<NSInputStream> NSInputStream::inputStreamWithFileAtPath(const std::string& path) {
    return std::make_shared<FileInputStream>(path);
}

std::shared_ptr<NSInputStream> NSInputStream::inputStreamWithURL(const std::shared_ptr<NSURL>& URL) {
    // Only file URLs are read, through their path.
    if (!URL || !URL->isFileURL()) return nullptr;
    return inputStreamWithFileAtPath(URL->path());
}

bool NSInputStream::getBuffer(uint8_t**, std::size_t*) { return false; }
