#pragma once
// NKStreamingMultipartFormData: builds a multipart/form-data request. The
// request serializer makes one per multipart request, appends a part per
// parameter, lets the caller's block append more, and takes the finished
// request from requestByFinalizingMultipartFormData(), whose body stream
// produces the parts on demand with the fixed boundary.
//
// Used by one thread (the one building the request); it holds its own copy
// of the request. File and stream contents are read only when sent.

#include <memory>

#include "networking/http/NKMultipartFormData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSStringEncoding.h"

class NKMultipartBodyStream;
class NKHTTPBodyPart;
class NSMutableURLRequest;
class NSURLRequest;

class NKStreamingMultipartFormData final : public NSObject, public NKMultipartFormData {
public:
    NKStreamingMultipartFormData(const std::shared_ptr<NSURLRequest>& request, NSStringEncoding stringEncoding);

    const std::shared_ptr<NSMutableURLRequest>& request() const { return request_; }
    const std::shared_ptr<NKMultipartBodyStream>& bodyStream() const { return bodyStream_; }
    NSStringEncoding stringEncoding() const { return stringEncoding_; }

    bool appendPartWithFileURL(const std::shared_ptr<NSURL>& fileURL, const std::string& name,
                               std::shared_ptr<NSError>* error = nullptr) override;
    bool appendPartWithFileURL(const std::shared_ptr<NSURL>& fileURL, const std::string& name,
                               const std::string& fileName, const std::optional<std::string>& mimeType,
                               std::shared_ptr<NSError>* error = nullptr) override;
    void appendPartWithInputStream(const std::shared_ptr<NSInputStream>& inputStream, const std::string& name,
                                   const std::string& fileName, int64_t length,
                                   const std::optional<std::string>& mimeType) override;
    void appendPartWithFileData(const NSData& data, const std::string& name, const std::string& fileName,
                                const std::optional<std::string>& mimeType) override;
    void appendPartWithFormData(const NSData& data, const std::string& name) override;
    void appendPartWithHeaders(const HTTPHeaderFields& headers, const NSData& body) override;
    void throttleBandwidthWithPacketSize(uint32_t numberOfBytes, double delay) override;

    // Without parts, the request unchanged. Otherwise the request with the
    // body stream, "Content-Type: multipart/form-data; boundary=..." and the
    // exact "Content-Length".
    std::shared_ptr<NSMutableURLRequest> requestByFinalizingMultipartFormData();

private:

    std::shared_ptr<NSMutableURLRequest> request_;
    NSStringEncoding stringEncoding_;
    std::shared_ptr<NKMultipartBodyStream> bodyStream_;
};
