#pragma once
// NSOutputStream: a sink of bytes written in pieces: into memory (the bytes
// are then the property NSStreamDataWrittenToMemoryStreamKey, also after
// closing) or into a file (its position is NSStreamFileCurrentOffsetKey).
//
// Writes are synchronous; a memory stream always has space. One writer at a
// time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSStream.h"

class NSOutputStream : public NSStream {
public:
    static std::shared_ptr<NSOutputStream> outputStreamToMemory();
    // Truncates the file on open unless `append`.
    static std::shared_ptr<NSOutputStream> outputStreamToFileAtPath(const std::string& path, bool append);

    // The number of bytes written, or -1 on failure (streamError()) or when
    // the stream is not open.
    virtual long write(const uint8_t* buffer, std::size_t length) = 0;
    virtual bool hasSpaceAvailable() const = 0;

    // A memory stream's byte count (without copying the bytes, as the
    // property does); -1 for a stream that does not write to memory.
    virtual int64_t lengthWrittenToMemory() const { return -1; }
    // A memory stream's bytes, without the copy the property makes; nullptr
    // for a stream that does not write to memory. Valid until the next write.
    virtual const NSData* dataWrittenToMemory() const { return nullptr; }
    // A memory stream hands over its bytes and holds none afterwards;
    // nullopt for a stream that does not write to memory.
    virtual std::optional<NSData> takeDataWrittenToMemory() { return std::nullopt; }
    // A memory stream makes room for `length` bytes in all, so that writes up
    // to that length never move what it holds; other streams ignore it.
    virtual void reserveMemory(std::size_t length) { (void)length; }
};
