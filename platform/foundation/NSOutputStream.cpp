/*
 * Implements the memory and file sinks returned by the two factories. The memory stream appends
 * every write to an NSData it can lend, reserve or hand over. The file stream opens a descriptor
 * in the open hook, writes through it and closes it in the close hook or its destructor, recording
 * POSIX failures with failWithError.
 */
#include "platform/foundation/NSOutputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSError.h"

namespace {

class MemoryOutputStream final : public NSOutputStream {
public:
    long write(const uint8_t* buffer, std::size_t length) override {
        // Accepted only while open; otherwise -1 without recording an error.
        if (streamStatus() != NSStreamStatusOpen) return -1;
        data_.appendBytes(buffer, length);
        // The whole buffer is always appended, so the count equals length.
        return static_cast<long>(length);
    }

    bool hasSpaceAvailable() const override { return streamStatus() == NSStreamStatusOpen; }

    Value propertyForKey(const std::string& key) const override {
        if (key == NSStreamDataWrittenToMemoryStreamKey) return Value(data_);
        return NSOutputStream::propertyForKey(key);
    }

    int64_t lengthWrittenToMemory() const override { return static_cast<int64_t>(data_.length()); }
    const NSData* dataWrittenToMemory() const override { return &data_; }

    // Reserves the total size, not extra room: 100 bytes held and reserveMemory(150) leaves space
    // for 50 more.
    void reserveMemory(std::size_t length) override { data_.mutableVector().reserve(length); }

    std::optional<NSData> takeDataWrittenToMemory() override {
        NSData taken = std::move(data_);
        // Reassigned so the stream holds a defined empty buffer after the move and later writes
        // start from zero.
        data_ = NSData();
        return taken;
    }

private:
    NSData data_;
};

class FileOutputStream final : public NSOutputStream {
public:
    FileOutputStream(std::string path, bool append) : path_(std::move(path)), append_(append) {}
    ~FileOutputStream() override { closeResources(); }

    // Interrupted writes are retried. The count may be less than length; the caller must write the
    // rest.
    long write(const uint8_t* buffer, std::size_t length) override {
        if (streamStatus() != NSStreamStatusOpen || fd_ < 0) return -1;
        ssize_t count;
        do {
            count = ::write(fd_, buffer, length);
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            failWithError(NSError::errorWithPOSIXCode(errno, path_));
            return -1;
        }
        return static_cast<long>(count);
    }

    bool hasSpaceAvailable() const override { return streamStatus() == NSStreamStatusOpen; }

    Value propertyForKey(const std::string& key) const override {
        // lseek with SEEK_CUR reads the position without moving it; in append mode it is the end
        // of the file after each write.
        if (key == NSStreamFileCurrentOffsetKey && fd_ >= 0) return Value(static_cast<long long>(::lseek(fd_, 0, SEEK_CUR)));
        return NSOutputStream::propertyForKey(key);
    }

private:
    bool openResources() override {
        // O_APPEND keeps existing bytes, otherwise O_TRUNC empties the file. 0644 applies only
        // when the file is created, reduced by the umask.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC), 0644);
        if (fd_ < 0) {
            failWithError(NSError::errorWithPOSIXCode(errno, path_));
            return false;
        }
        return true;
    }
    // Resets fd_ to -1, so a second call from the destructor after an explicit close does nothing.
    void closeResources() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    bool append_ = false;
    int fd_ = -1;
};

}  // namespace

std::shared_ptr<NSOutputStream> NSOutputStream::outputStreamToMemory() {
    return std::make_shared<MemoryOutputStream>();
}

std::shared_ptr<NSOutputStream> NSOutputStream::outputStreamToFileAtPath(const std::string& path, bool append) {
    return std::make_shared<FileOutputStream>(path, append);
}
