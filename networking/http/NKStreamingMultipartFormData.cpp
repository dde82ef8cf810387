/*
 * Builds the parts of a multipart form body and hands each one to a body stream that lays them out
 * between boundaries. Every append method first builds the part's headers: a Content-Disposition
 * whose name and file name are percent-escaped, plus an optional Content-Type that is refused if
 * it holds a line break. It then appends a body part that carries data, a file URL or an input
 * stream, together with its length. File URL parts are checked for existence and sized now, and
 * their bytes are read only when sent. requestByFinalizingMultipartFormData is the last call: it
 * sets the boundaries and attaches the stream, its content type and its length to the copied
 * request.
 */
#include "networking/http/NKStreamingMultipartFormData.h"

#include <filesystem>

#include "networking/http/NKHTTPBodyPart.h"
#include "networking/http/NKHostEnvironment.h"
#include "networking/http/NKMultipartBodyStream.h"
#include "networking/http/NetkitErrors.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"

namespace {

// A name or file name inside a quoted header parameter: CR, LF and the
// double quote are percent-escaped (as browsers send form data), so a file
// name chosen by someone else cannot close the quotes or add header lines.
std::string quotedParameter(const std::string& text) {
    // Reserving the input size covers the common case where nothing is escaped; each escaped
    // character adds two bytes and the string grows as needed. For example, a"b becomes a%22b.
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '\r')
            escaped += "%0D";
        else if (c == '\n')
            escaped += "%0A";
        else if (c == '"')
            escaped += "%22";
        else
            escaped += c;
    }
    return escaped;
}

// Values here are sent as they are, so they are refused instead of escaped: "text/plain\r\nX: y"
// raises NSInvalidArgumentException, because it would otherwise start a new header line.
void refuseLineBreaks(const std::string& text, const char* what) {
    if (text.find_first_of("\r\n") != std::string::npos)
        NSException::raise(NSInvalidArgumentException, std::string("A multipart ") + what +
                                                            " must not contain CR or LF");
}

// Shared by the file URL, stream and file data parts. A nullopt mimeType leaves out Content-Type
// entirely. A MIME type with CR or LF raises here, before any part is appended.
HTTPHeaderFields fileHeaders(const std::string& name, const std::string& fileName,
                             const std::optional<std::string>& mimeType) {
    HTTPHeaderFields headers;
    headers.set("Content-Disposition", "form-data; name=\"" + quotedParameter(name) + "\"; filename=\"" +
                                           quotedParameter(fileName) + "\"");
    if (mimeType) {
        refuseLineBreaks(*mimeType, "MIME type");
        headers.set("Content-Type", *mimeType);
    }
    return headers;
}

// The reason serves as both the lookup key and the default value, so a table without a translation
// still yields the English reason.
std::shared_ptr<NSError> badFileURLError(const char* reason) {
    const std::string text = NKHostEnvironment::localizedString(reason, reason, NetkitStringsTable);
    return NSError::errorWithDomain(NetkitErrorDomain, -1000 /* bad URL */,
                                    Value::dictionary({{NSLocalizedFailureReasonErrorKey, Value(text)}}));
}

}  // namespace

// A null request gets a fresh empty mutable request, so request_ is never null. A non-null one is
// used through its mutable copy, so later changes to the caller's request do not reach it.
NKStreamingMultipartFormData::NKStreamingMultipartFormData(const std::shared_ptr<NSURLRequest>& request,
                                                           NSStringEncoding stringEncoding)
    : request_(request ? request->mutableCopy() : std::make_shared<NSMutableURLRequest>(nullptr)),
      stringEncoding_(stringEncoding),
      bodyStream_(std::make_shared<NKMultipartBodyStream>(stringEncoding)) {}

bool NKStreamingMultipartFormData::appendPartWithFileURL(const std::shared_ptr<NSURL>& fileURL,
                                                         const std::string& name, std::shared_ptr<NSError>* error) {
    // A null URL gives an empty file name here, and the call below then reports the bad URL error
    // for it.
    const std::string fileName = fileURL ? fileURL->lastPathComponent() : std::string();
    return appendPartWithFileURL(fileURL, name, fileName, std::string("application/octet-stream"), error);
}

bool NKStreamingMultipartFormData::appendPartWithFileURL(const std::shared_ptr<NSURL>& fileURL,
                                                         const std::string& name, const std::string& fileName,
                                                         const std::optional<std::string>& mimeType,
                                                         std::shared_ptr<NSError>* error) {
    // The checks run in order: file URL, then existence, then size. Each failure fills *error only
    // when an error pointer was given, and appends nothing.
    if (!fileURL || !fileURL->isFileURL()) {
        if (error) *error = badFileURLError("Expected URL to be a file URL");
        return false;
    }
    const std::string path = fileURL->path();
    std::error_code status;
    // The error_code overload does not throw; a failed status check also reads as false and is
    // reported as "not reachable".
    if (!std::filesystem::exists(path, status)) {
        if (error) *error = badFileURLError("File URL not reachable.");
        return false;
    }
    // file_size sets status on failure, and that is checked just below. Only the size is taken
    // now, and it becomes the part's recorded length.
    const auto size = std::filesystem::file_size(path, status);
    if (status) {
        if (error) *error = NSError::errorWithPOSIXCode(status.value(), path);
        return false;
    }
    auto headers = fileHeaders(name, fileName, mimeType);
    bodyStream_->appendHTTPBodyPart(
        std::make_shared<NKHTTPBodyPart>(stringEncoding_, std::move(headers), NKHTTPBodyPart::Body(fileURL), size));
    return true;
}

void NKStreamingMultipartFormData::appendPartWithInputStream(const std::shared_ptr<NSInputStream>& inputStream,
                                                             const std::string& name, const std::string& fileName,
                                                             int64_t length,
                                                             const std::optional<std::string>& mimeType) {
    auto headers = fileHeaders(name, fileName, mimeType);
    // A length of zero or less is recorded as 0, because a negative count cannot go into the
    // unsigned length. For example, -1 becomes 0.
    bodyStream_->appendHTTPBodyPart(std::make_shared<NKHTTPBodyPart>(
        stringEncoding_, std::move(headers), NKHTTPBodyPart::Body(inputStream),
        length > 0 ? static_cast<uint64_t>(length) : 0));
}

void NKStreamingMultipartFormData::appendPartWithFileData(const NSData& data, const std::string& name,
                                                          const std::string& fileName,
                                                          const std::optional<std::string>& mimeType) {
    auto headers = fileHeaders(name, fileName, mimeType);
    bodyStream_->appendHTTPBodyPart(
        std::make_shared<NKHTTPBodyPart>(stringEncoding_, std::move(headers), NKHTTPBodyPart::Body(data), data.length()));
}

// A plain form field carries only a Content-Disposition with its name: it has no filename and no
// Content-Type.
void NKStreamingMultipartFormData::appendPartWithFormData(const NSData& data, const std::string& name) {
    HTTPHeaderFields headers;
    headers.set("Content-Disposition", "form-data; name=\"" + quotedParameter(name) + "\"");
    bodyStream_->appendHTTPBodyPart(
        std::make_shared<NKHTTPBodyPart>(stringEncoding_, std::move(headers), NKHTTPBodyPart::Body(data), data.length()));
}

// The caller's headers go out verbatim, so every field and value is checked before anything is
// appended; one bad header appends nothing.
void NKStreamingMultipartFormData::appendPartWithHeaders(const HTTPHeaderFields& headers, const NSData& body) {
    for (const auto& [field, value] : headers) {
        refuseLineBreaks(field, "header field");
        refuseLineBreaks(value, "header value");
    }
    bodyStream_->appendHTTPBodyPart(
        std::make_shared<NKHTTPBodyPart>(stringEncoding_, headers, NKHTTPBodyPart::Body(body), body.length()));
}

// The packet size and the delay are only stored on the stream here; the stream applies them as the
// body is read.
void NKStreamingMultipartFormData::throttleBandwidthWithPacketSize(uint32_t numberOfBytes, double delay) {
    bodyStream_->setNumberOfBytesInPacket(numberOfBytes);
    bodyStream_->setDelay(delay);
}

std::shared_ptr<NSMutableURLRequest> NKStreamingMultipartFormData::requestByFinalizingMultipartFormData() {
    // Without parts, the request goes back without a body stream or multipart headers.
    if (bodyStream_->isEmpty()) return request_;
    // The boundaries are marked only here, once all parts are known, and before contentLength is
    // read below.
    bodyStream_->setInitialAndFinalBoundaries();
    request_->setHTTPBodyStream(bodyStream_);
    // NKMultipartFormBoundary is a fixed constant, so every request built here uses the same
    // boundary.
    request_->setValue(std::string("multipart/form-data; boundary=") + NKMultipartFormBoundary, "Content-Type");
    request_->setValue(std::to_string(bodyStream_->contentLength()), "Content-Length");
    return request_;
}
