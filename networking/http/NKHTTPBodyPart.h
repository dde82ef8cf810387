#pragma once
// NKHTTPBodyPart: one part of a multipart body, read as four phases: its
// boundary line, its header lines and an empty line, its content, and (for
// the last part) the closing boundary. contentLength() is exactly the number
// of bytes the reads produce: content is cut at the declared length, and a
// content stream that ends before it fails the read (-1, with streamError())
// rather than sending fewer bytes than "Content-Length" announced.
//
// A part is read by one thread at a time (the transport's); it opens its
// content stream when the content phase begins and closes it at the end of
// that phase or when the part goes away.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSStringEncoding.h"

class NSError;
class NSInputStream;
class NSURL;

// The boundary text shared by every multipart body.
inline constexpr const char* NKMultipartFormBoundary = "Boundary+0xAbCdEfGbOuNdArY";

class NKHTTPBodyPart final : public NSObject {
public:
    // Bytes in memory, a file, or a stream.
    using Body = std::variant<NSData, std::shared_ptr<NSURL>, std::shared_ptr<NSInputStream>>;
    enum Phase { Initial = 0, Boundary = 1, Headers = 2, Content = 3, Closing = 4 };

    NKHTTPBodyPart(NSStringEncoding stringEncoding, HTTPHeaderFields headers, Body body, uint64_t bodyContentLength);
    ~NKHTTPBodyPart() override;

    NSStringEncoding stringEncoding() const { return stringEncoding_; }
    const HTTPHeaderFields& headers() const { return headers_; }
    const Body& body() const { return body_; }
    uint64_t bodyContentLength() const { return bodyContentLength_; }
    bool hasInitialBoundary() const { return hasInitialBoundary_; }
    void setHasInitialBoundary(bool value) { hasInitialBoundary_ = value; }
    bool hasFinalBoundary() const { return hasFinalBoundary_; }
    void setHasFinalBoundary(bool value) { hasFinalBoundary_ = value; }
    Phase phase() const { return phase_; }

    // The content stream, made on first use; nullptr for a body it cannot read.
    std::shared_ptr<NSInputStream> inputStream();
    // The header lines and the empty line that ends them.
    std::string stringForHeaders() const;
    uint64_t contentLength() const;
    // False once the content has been read to its end (or its stream closed or failed).
    bool hasBytesAvailable();
    // Up to maxLength bytes across the phases; -1 when the content stream
    // fails or ends early (see streamError()).
    long read(uint8_t* buffer, std::size_t maxLength);
    std::shared_ptr<NSError> streamError() const { return streamError_; }

    // A new part with the same encoding, headers, body and length, at phase
    // Boundary, without stream or boundary flags.
    std::shared_ptr<NKHTTPBodyPart> copy() const;

private:
    std::string boundaryText() const;
    std::string closingText() const;
    long readText(const std::string& text, uint8_t* buffer, std::size_t maxLength);
    long readContent(uint8_t* buffer, std::size_t maxLength);
    void transitionToNextPhase();
    void closeInputStream();

    NSStringEncoding stringEncoding_;
    HTTPHeaderFields headers_;
    Body body_;
    uint64_t bodyContentLength_ = 0;
    std::shared_ptr<NSInputStream> inputStream_;
    bool hasInitialBoundary_ = false;
    bool hasFinalBoundary_ = false;
    Phase phase_ = Initial;
    uint64_t phaseReadOffset_ = 0;
    uint64_t contentBytesRead_ = 0;
    std::shared_ptr<NSError> streamError_;
};
