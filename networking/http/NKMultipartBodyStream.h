#pragma once
// NKMultipartBodyStream: the request body stream of a multipart request. It
// produces the bytes of its parts one after another on demand, filling each
// read across part borders; contents are never gathered into one buffer.
//
// Read by polling from one thread at a time (the transport's); it raises no
// events and scheduling it has no effect. A part whose content fails or ends
// short of its declared length stops the stream: the read returns what it had
// gathered (or -1 when nothing), and every later read returns -1 with
// streamError() set, so the transport fails the request instead of sending a
// truncated body.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSStringEncoding.h"

class NKHTTPBodyPart;

class NKMultipartBodyStream final : public NSInputStream {
public:
    explicit NKMultipartBodyStream(NSStringEncoding stringEncoding);

    NSStringEncoding stringEncoding() const { return stringEncoding_; }
    uint32_t numberOfBytesInPacket() const { return numberOfBytesInPacket_; }
    void setNumberOfBytesInPacket(uint32_t bytes) { numberOfBytesInPacket_ = bytes; }
    double delay() const { return delay_; }
    void setDelay(double seconds) { delay_ = seconds; }

    void appendHTTPBodyPart(std::shared_ptr<NKHTTPBodyPart> part);
    const std::vector<std::shared_ptr<NKHTTPBodyPart>>& HTTPBodyParts() const { return parts_; }
    // The first part opens the body, the last one closes it (one part does both).
    void setInitialAndFinalBoundaries();
    bool isEmpty() const { return parts_.empty(); }
    // The exact number of bytes a full read produces.
    uint64_t contentLength() const;

    void open() override;
    void close() override;
    NSStreamStatus streamStatus() const override { return status_; }
    std::shared_ptr<NSError> streamError() const override { return error_; }
    long read(uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override { return status_ == NSStreamStatusOpen; }
    bool getBuffer(uint8_t** buffer, std::size_t* length) override;
    Value propertyForKey(const std::string& key) const override;
    bool setProperty(const Value& value, const std::string& key) override;
    void scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) override;
    void removeFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) override;

    // A new unopened stream with the same encoding and copies of the parts;
    // packet size and delay are the defaults again.
    std::shared_ptr<NKMultipartBodyStream> copy() const;

private:
    NSStringEncoding stringEncoding_;
    uint32_t numberOfBytesInPacket_ = 0x7FFFFFFF;
    double delay_ = 0;
    NSStreamStatus status_ = NSStreamStatusNotOpen;
    std::shared_ptr<NSError> error_;
    std::vector<std::shared_ptr<NKHTTPBodyPart>> parts_;
    std::size_t nextPart_ = 0;
    std::shared_ptr<NKHTTPBodyPart> currentPart_;
};
