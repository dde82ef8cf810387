/*
 * Produces the bytes of one multipart part through a small state machine. The constructor moves
 * the part from Initial to Boundary, and each read() drains the boundary text, the encoded header
 * block, the content stream and the closing text in turn. Within one call it carries on into the
 * next phase while buffer space remains. phaseReadOffset_ counts the bytes sent of the current
 * text phase and is reset at every transition, while contentBytesRead_ counts content bytes across
 * calls. contentLength() sums the same four pieces the reads emit.
 */
#include "networking/http/NKHTTPBodyPart.h"

#include <algorithm>
#include <cstring>

#include "networking/http/NetkitErrors.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"

namespace {

constexpr const char* kCRLF = "\r\n";

// The bytes of a boundary or header text in the part's encoding; a text the
// encoding cannot hold is sent as UTF-8 rather than dropped.
std::string encoded(const std::string& text, NSStringEncoding encoding) {
    // For these two encodings the string's stored bytes are sent without conversion.
    if (encoding == NSUTF8StringEncoding || encoding == NSASCIIStringEncoding) return text;
    auto data = NSString::dataUsingEncoding(text, encoding);
    return data ? data->toString() : text;
}

std::shared_ptr<NSError> shortContentError(uint64_t declared, uint64_t delivered) {
    const std::string reason = "The part's content ended after " + std::to_string(delivered) + " of its " +
                               std::to_string(declared) + " declared bytes.";
    return NSError::errorWithDomain(NetkitErrorDomain, -1021 /* request body stream exhausted */,
                                    Value::dictionary({{NSLocalizedDescriptionKey, Value(reason)}}));
}

}  // namespace

NKHTTPBodyPart::NKHTTPBodyPart(NSStringEncoding stringEncoding, HTTPHeaderFields headers, Body body,
                               uint64_t bodyContentLength)
    : stringEncoding_(stringEncoding),
      headers_(std::move(headers)),
      body_(std::move(body)),
      bodyContentLength_(bodyContentLength) {
    // Moves from Initial to Boundary, so a fresh part, and each copy, starts reading at its
    // boundary line.
    transitionToNextPhase();
}

NKHTTPBodyPart::~NKHTTPBodyPart() { closeInputStream(); }

std::shared_ptr<NSInputStream> NKHTTPBodyPart::inputStream() {
    if (!inputStream_) {
        if (const auto* data = std::get_if<NSData>(&body_)) {
            inputStream_ = NSInputStream::inputStreamWithData(*data);
        } else if (const auto* url = std::get_if<std::shared_ptr<NSURL>>(&body_)) {
            if (*url) inputStream_ = NSInputStream::inputStreamWithURL(*url);
        } else {
            // A stream body is used as given, so a copy of this part reads the same stream object.
            inputStream_ = std::get<std::shared_ptr<NSInputStream>>(body_);
        }
    }
    return inputStream_;
}

std::string NKHTTPBodyPart::stringForHeaders() const {
    std::string text;
    for (const auto& [field, value] : headers_) text += field + ": " + value + kCRLF;
    return text + kCRLF;
}

std::string NKHTTPBodyPart::boundaryText() const {
    const std::string line = std::string("--") + NKMultipartFormBoundary + kCRLF;
    // Every part but the first begins with CRLF, which ends the previous part's content. Example:
    // a second part sends "\r\n--", the boundary, then "\r\n".
    return encoded(hasInitialBoundary_ ? line : kCRLF + line, stringEncoding_);
}

std::string NKHTTPBodyPart::closingText() const {
    if (!hasFinalBoundary_) return {};
    return encoded(std::string(kCRLF) + "--" + NKMultipartFormBoundary + "--" + kCRLF, stringEncoding_);
}

uint64_t NKHTTPBodyPart::contentLength() const {
    return boundaryText().size() + encoded(stringForHeaders(), stringEncoding_).size() + bodyContentLength_ +
           closingText().size();
}

bool NKHTTPBodyPart::hasBytesAvailable() {
    if (phase_ == Closing) return true;
    auto stream = inputStream();
    // With no stream (a null URL), every phase but Initial still reports bytes, so the boundary
    // and headers are offered. The content phase then fails unless the declared length is zero.
    if (!stream) return phase_ != Initial;
    switch (stream->streamStatus()) {
    case NSStreamStatusNotOpen:
    case NSStreamStatusOpening:
    case NSStreamStatusOpen:
    case NSStreamStatusReading:
    case NSStreamStatusWriting:
        return true;
    default:
        return false;
    }
}

long NKHTTPBodyPart::read(uint8_t* buffer, std::size_t maxLength) {
    std::size_t total = 0;
    // Each block runs only if the one before finished its text and advanced phase_, so one call
    // can span several phases. A text that does not fit leaves phase_ unchanged, and the later
    // blocks are skipped.
    if (phase_ == Boundary) total += static_cast<std::size_t>(readText(boundaryText(), buffer, maxLength));
    if (phase_ == Headers)
        total += static_cast<std::size_t>(
            readText(encoded(stringForHeaders(), stringEncoding_), buffer + total, maxLength - total));
    if (phase_ == Content) {
        const long count = readContent(buffer + total, maxLength - total);
        if (count < 0) return -1;
        total += static_cast<std::size_t>(count);
    }
    if (phase_ == Closing) total += static_cast<std::size_t>(readText(closingText(), buffer + total, maxLength - total));
    return static_cast<long>(total);
}

long NKHTTPBodyPart::readText(const std::string& text, uint8_t* buffer, std::size_t maxLength) {
    // remaining is clamped at zero, so an offset past the text copies nothing and only advances
    // the phase. Example: a 30-byte boundary at offset 20 with maxLength 16 copies 10 bytes and
    // moves to Headers.
    const uint64_t remaining = text.size() - std::min<uint64_t>(phaseReadOffset_, text.size());
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(remaining, maxLength));
    if (count > 0) std::memcpy(buffer, text.data() + phaseReadOffset_, count);
    phaseReadOffset_ += count;
    if (phaseReadOffset_ >= text.size()) transitionToNextPhase();
    return static_cast<long>(count);
}

long NKHTTPBodyPart::readContent(uint8_t* buffer, std::size_t maxLength) {
    // Never more than the declared length: what "Content-Length" announced is
    // exactly what is sent.
    const uint64_t wanted = std::min<uint64_t>(bodyContentLength_ - contentBytesRead_, maxLength);
    auto stream = inputStream();
    long count = 0;
    // Once the declared length is reached nothing is read, so a zero-length body never reads from
    // its stream.
    if (wanted > 0) {
        if (!stream) {
            streamError_ = shortContentError(bodyContentLength_, contentBytesRead_);
            return -1;
        }
        // Example: declared 100, 60 already read, maxLength 4096: wanted is 40, so at most 40
        // bytes are asked of the stream even if it holds more.
        count = stream->read(buffer, static_cast<std::size_t>(wanted));
        if (count < 0) {
            streamError_ = stream->streamError() ? stream->streamError()
                                                 : shortContentError(bodyContentLength_, contentBytesRead_);
            return -1;
        }
        contentBytesRead_ += static_cast<uint64_t>(count);
    }
    // Reaching the declared length ends the phase whether or not the stream has more; any surplus
    // is never read.
    if (contentBytesRead_ >= bodyContentLength_) {
        transitionToNextPhase();
    } else if (count == 0 || (stream && stream->streamStatus() >= NSStreamStatusAtEnd)) {
        if (!stream || stream->streamStatus() >= NSStreamStatusAtEnd) {
            streamError_ = shortContentError(bodyContentLength_, contentBytesRead_);
            return -1;
        }
    }
    return count;
}

// The content stream is polled, not scheduled, so phases change on the
// reading thread itself; nothing here waits for another thread.
void NKHTTPBodyPart::transitionToNextPhase() {
    // Entering Content opens the stream and leaving it closes it, so the stream is open only while
    // its bytes are read. The default case takes both Initial and a finished Closing to Boundary.
    switch (phase_) {
    case Content:
        closeInputStream();
        phase_ = Closing;
        break;
    case Headers:
        if (auto stream = inputStream()) stream->open();
        phase_ = Content;
        break;
    case Boundary:
        phase_ = Headers;
        break;
    default:
        phase_ = Boundary;
        break;
    }
    phaseReadOffset_ = 0;
}

void NKHTTPBodyPart::closeInputStream() {
    // The status check keeps the destructor from closing a stream that the end of the content
    // phase already closed.
    if (inputStream_ && inputStream_->streamStatus() != NSStreamStatusClosed) inputStream_->close();
}

std::shared_ptr<NKHTTPBodyPart> NKHTTPBodyPart::copy() const {
    // The new part starts with fresh phase and counters but holds the same body value.
    return std::make_shared<NKHTTPBodyPart>(stringEncoding_, headers_, body_, bodyContentLength_);
}
