#pragma once
// NKMultipartFormData: what the block of a multipart request sees: the
// operations that append parts to the body being built. Parts are sent in
// the order they were appended; contents are read when the body is sent,
// never loaded whole.
//
// Names and file names are written into the part's "Content-Disposition"
// with CR, LF and double quotes percent-escaped, so no text can end the
// header early or start another; a MIME type or a caller-given header that
// holds CR or LF raises NSInvalidArgumentException.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSData.h"

class HTTPHeaderFields;
class NSError;
class NSInputStream;
class NSURL;

class NKMultipartFormData {
public:
    virtual ~NKMultipartFormData() = default;

    // The file's last path component as file name, "application/octet-stream"
    // as type. False, with *error set and nothing appended, for a URL that is
    // not a file URL, a file that is not there, or one whose size is unreadable.
    virtual bool appendPartWithFileURL(const std::shared_ptr<NSURL>& fileURL, const std::string& name,
                                       std::shared_ptr<NSError>* error = nullptr) = 0;
    virtual bool appendPartWithFileURL(const std::shared_ptr<NSURL>& fileURL, const std::string& name,
                                       const std::string& fileName, const std::optional<std::string>& mimeType,
                                       std::shared_ptr<NSError>* error = nullptr) = 0;
    // Exactly `length` bytes of the stream are sent; a stream that ends
    // sooner fails the upload instead of sending a short body.
    virtual void appendPartWithInputStream(const std::shared_ptr<NSInputStream>& inputStream, const std::string& name,
                                           const std::string& fileName, int64_t length,
                                           const std::optional<std::string>& mimeType) = 0;
    virtual void appendPartWithFileData(const NSData& data, const std::string& name, const std::string& fileName,
                                        const std::optional<std::string>& mimeType) = 0;
    virtual void appendPartWithFormData(const NSData& data, const std::string& name) = 0;
    virtual void appendPartWithHeaders(const HTTPHeaderFields& headers, const NSData& body) = 0;
    // At most `numberOfBytes` per read of the body, and a pause of `delay`
    // seconds after each part read.
    virtual void throttleBandwidthWithPacketSize(uint32_t numberOfBytes, double delay) = 0;
};
