/*
 * Implements the status changes shared by all streams: open runs openResources only from NotOpen,
 * close runs closeResources only for a stream past NotOpen and not yet Closed, and failWithError
 * stores the error and sets Error.
 */
#include "platform/foundation/NSStream.h"

#include "platform/foundation/NSError.h"

void NSStream::open() {
    if (status_ != NSStreamStatusNotOpen) return;
    status_ = NSStreamStatusOpening;
    // If openResources fails without calling failWithError, the status stays at Opening.
    if (openResources()) status_ = NSStreamStatusOpen;
}

void NSStream::close() {
    if (status_ == NSStreamStatusNotOpen || status_ == NSStreamStatusClosed) {
        status_ = NSStreamStatusClosed;
        return;
    }
    closeResources();
    status_ = NSStreamStatusClosed;
}

Value NSStream::propertyForKey(const std::string&) const { return Value(); }

bool NSStream::setProperty(const Value&, const std::string&) { return false; }

void NSStream::scheduleInRunLoop(const std::shared_ptr<NSRunLoop>&, const std::string&) {}

void NSStream::removeFromRunLoop(const std::shared_ptr<NSRunLoop>&, const std::string&) {}

void NSStream::failWithError(std::shared_ptr<NSError> error) {
    error_ = std::move(error);
    status_ = NSStreamStatusError;
}
