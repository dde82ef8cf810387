#pragma once
// NSStream: the common part of byte streams: opening, closing, status, the
// error that stopped the stream, and named properties.
//
// Streams here are read and written by polling: they raise no events, and
// scheduling one in a run loop (kept for the callers that do it) has no
// effect. A stream is used by one thread at a time; subclasses (NSInputStream,
// NSOutputStream, and streams of the layers above) override what they change.
// Failures put the stream in NSStreamStatusError with streamError() set.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSError;
class NSRunLoop;

enum NSStreamStatus : unsigned long {
    NSStreamStatusNotOpen = 0,
    NSStreamStatusOpening = 1,
    NSStreamStatusOpen = 2,
    NSStreamStatusReading = 3,
    NSStreamStatusWriting = 4,
    NSStreamStatusAtEnd = 5,
    NSStreamStatusClosed = 6,
    NSStreamStatusError = 7,
};

// The bytes written so far to a stream made by outputStreamToMemory (data).
inline constexpr const char* NSStreamDataWrittenToMemoryStreamKey = "NSStreamDataWrittenToMemoryStreamKey";
// The byte position of a file stream (integer).
inline constexpr const char* NSStreamFileCurrentOffsetKey = "NSStreamFileCurrentOffsetKey";

class NSStream : public NSObject {
public:
    // NotOpen becomes Open (or Error when the stream cannot be opened); an
    // opened stream is not opened again.
    virtual void open();
    virtual void close();
    virtual NSStreamStatus streamStatus() const { return status_; }
    virtual std::shared_ptr<NSError> streamError() const { return error_; }

    // A null Value for a key the stream does not know.
    virtual Value propertyForKey(const std::string& key) const;
    // False when the stream does not take the property.
    virtual bool setProperty(const Value& value, const std::string& key);

    virtual void scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
    virtual void removeFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);

protected:
    // Called by open() for a stream that is not open yet; false (with
    // failWithError called) when it cannot be opened.
    virtual bool openResources() { return true; }
    // Called by close() once, for a stream that was opened.
    virtual void closeResources() {}
    void setStatus(NSStreamStatus status) { status_ = status; }
    void failWithError(std::shared_ptr<NSError> error);

private:
    NSStreamStatus status_ = NSStreamStatusNotOpen;
    std::shared_ptr<NSError> error_;
};
