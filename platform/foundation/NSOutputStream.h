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
#include <string>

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
};
