/*
 * Serves the bytes of an ordered list of body parts as one input stream. Open marks the first and
 * last parts and rewinds to the start. Read pulls from the current part and moves to the next when
 * it runs dry, and a part failure puts the stream into a lasting error state. The packet size and
 * the delay only shape how reads proceed.
 */
#include "networking/http/NKMultipartBodyStream.h"

#include <algorithm>

#include "networking/http/NKHTTPBodyPart.h"
#include "platform/foundation/NSThread.h"

NKMultipartBodyStream::NKMultipartBodyStream(NSStringEncoding stringEncoding) : stringEncoding_(stringEncoding) {}

void NKMultipartBodyStream::appendHTTPBodyPart(std::shared_ptr<NKHTTPBodyPart> part) {
    parts_.push_back(std::move(part));
}

void NKMultipartBodyStream::setInitialAndFinalBoundaries() {
    if (parts_.empty()) return;
    // Flags are cleared on every part first, so a part that was first or last before more parts
    // were appended loses its flag.
    for (const auto& part : parts_) {
        part->setHasInitialBoundary(false);
        part->setHasFinalBoundary(false);
    }
    parts_.front()->setHasInitialBoundary(true);
    parts_.back()->setHasFinalBoundary(true);
}

uint64_t NKMultipartBodyStream::contentLength() const {
    uint64_t length = 0;
    for (const auto& part : parts_) length += part->contentLength();
    return length;
}

void NKMultipartBodyStream::open() {
    // Opening an open stream changes nothing; from any other state, including closed, reading
    // starts again at the first part.
    if (status_ == NSStreamStatusOpen) return;
    status_ = NSStreamStatusOpen;
    setInitialAndFinalBoundaries();
    nextPart_ = 0;
    currentPart_.reset();
}

void NKMultipartBodyStream::close() {
    // An error state survives close, so streamError() is still reported.
    if (status_ != NSStreamStatusError) status_ = NSStreamStatusClosed;
}

long NKMultipartBodyStream::read(uint8_t* buffer, std::size_t maxLength) {
    if (status_ == NSStreamStatusClosed) return 0;
    if (status_ == NSStreamStatusError || status_ == NSStreamStatusNotOpen) return -1;
    // Example: a maxLength of 65536 with a packet size of 1024 stops the loop once 1024 or more
    // bytes are gathered.
    const std::size_t limit = std::min<std::size_t>(maxLength, numberOfBytesInPacket_);
    std::size_t total = 0;
    while (total < limit) {
        // A part that is exhausted or not yet chosen is replaced by the next one; with none left,
        // the loop ends with what it has.
        if (!currentPart_ || !currentPart_->hasBytesAvailable()) {
            if (nextPart_ >= parts_.size()) break;
            currentPart_ = parts_[nextPart_++];
            continue;
        }
        const auto phaseBefore = currentPart_->phase();
        const long count = currentPart_->read(buffer + total, maxLength - total);
        if (count < 0) {
            error_ = currentPart_->streamError();
            status_ = NSStreamStatusError;
            return total > 0 ? static_cast<long>(total) : -1;
        }
        total += static_cast<std::size_t>(count);
        if (delay_ > 0) NSThread::sleepForTimeInterval(delay_);
        // A slow content stream gave nothing this time: hand over what is
        // gathered rather than spin (0 would read as the end of the body).
        if (count == 0 && currentPart_->phase() == phaseBefore && total > 0) break;
    }
    return static_cast<long>(total);
}

bool NKMultipartBodyStream::getBuffer(uint8_t**, std::size_t*) { return false; }

Value NKMultipartBodyStream::propertyForKey(const std::string&) const { return Value(); }

bool NKMultipartBodyStream::setProperty(const Value&, const std::string&) { return false; }

void NKMultipartBodyStream::scheduleInRunLoop(const std::shared_ptr<NSRunLoop>&, const std::string&) {}

void NKMultipartBodyStream::removeFromRunLoop(const std::shared_ptr<NSRunLoop>&, const std::string&) {}

std::shared_ptr<NKMultipartBodyStream> NKMultipartBodyStream::copy() const {
    auto stream = std::make_shared<NKMultipartBodyStream>(stringEncoding_);
    for (const auto& part : parts_) stream->appendHTTPBodyPart(part->copy());
    stream->setInitialAndFinalBoundaries();
    return stream;
}
