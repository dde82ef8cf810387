#pragma once
// NKHTTPResponseSerializer: checks an HTTP response's status code (200 to
// 299 by default) and content type (any by default) and passes the body on
// as data, valid or not. Its subclasses decode the body (JSON, XML parser,
// property list, image, or the first of several serializers that gives an
// object).
//
// Failures are errors of NetkitErrorDomain with the response under
// NetkitOperationFailingURLResponseErrorKey and its URL under
// NSURLErrorFailingURLErrorKey: -1016 "Request failed: unacceptable
// content-type: <type>" (only for a non-empty body), -1011 "Request failed:
// <phrase> (<code>)" with the content-type error as its underlying error.
// A subclass stops decoding only when the error chain holds -1016.
//
// Configure before use; then shared by any number of threads (see
// NKURLResponseSerialization.h). copy() starts from newInstance(), which
// subclasses override. Archives keep the two acceptable sets ("nil" when a
// set is absent) and each subclass's own settings; a damaged value reads back
// as the initial one, so an archive never widens what is accepted by mistake.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "networking/http/NKURLResponseSerialization.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSStringEncoding.h"

class NKHTTPResponseSerializer : public NSObject, public NKURLResponseSerialization {
public:
    NKHTTPResponseSerializer();
    static std::shared_ptr<NKHTTPResponseSerializer> serializer();

    // Fallback encoding of text bodies (JSON).
    NSStringEncoding stringEncoding() const { return stringEncoding_; }
    void setStringEncoding(NSStringEncoding encoding) { stringEncoding_ = encoding; }
    // nullopt accepts every status code.
    const std::optional<std::set<long>>& acceptableStatusCodes() const { return acceptableStatusCodes_; }
    void setAcceptableStatusCodes(std::optional<std::set<long>> codes) { acceptableStatusCodes_ = std::move(codes); }
    // nullopt accepts every content type.
    const std::optional<std::set<std::string>>& acceptableContentTypes() const { return acceptableContentTypes_; }
    void setAcceptableContentTypes(std::optional<std::set<std::string>> types) {
        acceptableContentTypes_ = std::move(types);
    }

    // True for a missing or non-HTTP response and for one whose status and
    // type are acceptable; otherwise false, with *error set as described above
    // (left empty when only the type failed and the body is empty).
    virtual bool validateResponse(const std::shared_ptr<NSURLResponse>& response, const std::optional<NSData>& data,
                                  std::shared_ptr<NSError>* error = nullptr) const;
    // Validates, then returns the data (null when there is none), valid or not.
    Value responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response, const std::optional<NSData>& data,
                                    std::shared_ptr<NSError>* error = nullptr) override;

    // newInstance() with copies of the two acceptable sets.
    virtual std::shared_ptr<NKHTTPResponseSerializer> copy() const;

    // Writes "acceptableStatusCodes" and "acceptableContentTypes" (sets, or
    // null); subclasses write their own keys after these.
    void encodeWithCoder(NSCoder& coder) const override;
    // A serializer in its initial state, then the archived sets.
    static std::shared_ptr<NKHTTPResponseSerializer> initWithCoder(NSCoder& decoder);

    // `error` with `underlyingError` under NSUnderlyingErrorKey, unless it has
    // one already; either may be null.
    static std::shared_ptr<NSError> errorWithUnderlyingError(const std::shared_ptr<NSError>& error,
                                                             const std::shared_ptr<NSError>& underlyingError);
    // True when the error, or one of its underlying errors, has code -1016.
    static bool errorRefusesDecoding(const std::shared_ptr<NSError>& error);

protected:
    virtual std::shared_ptr<NKHTTPResponseSerializer> newInstance() const;
    // Reads what encodeWithCoder() wrote into a serializer fresh from its
    // constructor; a subclass reads the base's keys first, then its own.
    virtual void decodeWithCoder(NSCoder& decoder);

private:
    NSStringEncoding stringEncoding_ = NSUTF8StringEncoding;
    std::optional<std::set<long>> acceptableStatusCodes_;
    std::optional<std::set<std::string>> acceptableContentTypes_;
};
