/*
 * Wraps platform URL requests and responses in coding adapters that write their properties under
 * fixed keys. It also registers decode factories under the four platform class names, so an
 * archive reads them back as platform objects. Each adapter shares the wrapped object and picks
 * the class name it writes from the object's dynamic type. The matching factory rebuilds the
 * object and checks each decoded value, keeping the constructor's value when one is missing, out
 * of range or of the wrong kind. HTTP responses archive status, version and header fields; other
 * responses archive MIME type, expected length and text encoding name.
 */
#include "networking/http/NKURLLoadingArchiving.h"

#include <cmath>

#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"

namespace {

Value headerDictionary(const HTTPHeaderFields& fields) {
    Value dictionary = Value::dictionary();
    for (const auto& [name, value] : fields) dictionary.set(name, value);
    return dictionary;
}

// Only text values are fields; anything else in a damaged archive is dropped.
HTTPHeaderFields headerFields(const Value& dictionary) {
    // A Value that is not a dictionary yields empty fields, so the object comes back with no
    // headers rather than failing to decode.
    HTTPHeaderFields fields;
    if (const auto* entries = dictionary.ifDictionary())
        for (const auto& [name, value] : *entries)
            if (const std::string* text = value.ifText()) fields.set(name, *text);
    return fields;
}

// Returns the string only when the Value holds text; a null or non-text value gives nullopt, so
// each caller can apply its own default.
std::optional<std::string> optionalText(const Value& value) {
    if (const std::string* text = value.ifText()) return *text;
    return std::nullopt;
}

// Holds the request by shared pointer and reads its properties only when the coder asks for them;
// decoding goes through the static decode, never through an instance.
class ArchivableURLRequest final : public NSObject, public NSCoding {
public:
    explicit ArchivableURLRequest(std::shared_ptr<NSURLRequest> request) : request_(std::move(request)) {}

    std::string classNameForCoder() const override {
        // The class name written follows the dynamic type, so a mutable request is read back by
        // the NSMutableURLRequest factory and any other by the NSURLRequest factory.
        return std::dynamic_pointer_cast<NSMutableURLRequest>(request_) ? "NSMutableURLRequest" : "NSURLRequest";
    }

    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeObject(Value(request_->URL()), "URL");
        coder.encodeInt64(static_cast<int64_t>(request_->cachePolicy()), "cachePolicy");
        coder.encodeDouble(request_->timeoutInterval(), "timeoutInterval");
        coder.encodeObject(request_->HTTPMethod(), "HTTPMethod");
        coder.encodeObject(headerDictionary(request_->allHTTPHeaderFields()), "allHTTPHeaderFields");
        // A request with no body bytes writes a null Value, which decode skips because it is not
        // data.
        coder.encodeObject(request_->HTTPBody() ? Value(*request_->HTTPBody()) : Value(), "HTTPBody");
        coder.encodeBool(request_->HTTPShouldHandleCookies(), "HTTPShouldHandleCookies");
        coder.encodeBool(request_->HTTPShouldUsePipelining(), "HTTPShouldUsePipelining");
    }

    static std::shared_ptr<NSMutableURLRequest> decode(NSCoder& decoder) {
        // Starts from the request that the URL alone gives, so every property that fails a check
        // below keeps that request's value.
        auto request = std::make_shared<NSMutableURLRequest>(decoder.decodeObjectOfClass<NSURL>("URL"));
        const int64_t policy = decoder.decodeInt64ForKey("cachePolicy");
        // Accepts only the range from 0 through NSURLRequestReloadRevalidatingCacheData; a stored
        // -1, or a number past that last constant, leaves the policy as constructed.
        if (policy >= 0 && policy <= static_cast<int64_t>(NSURLRequestReloadRevalidatingCacheData))
            request->setCachePolicy(static_cast<NSURLRequestCachePolicy>(policy));
        const double timeout = decoder.decodeDoubleForKey("timeoutInterval");
        // A stored 0, -5, NaN or infinity is skipped and keeps the constructor's time-out.
        if (std::isfinite(timeout) && timeout > 0) request->setTimeoutInterval(timeout);
        if (auto method = optionalText(decoder.decodeObjectForKey("HTTPMethod")); method && !method->empty())
            request->setHTTPMethod(*method);
        request->setAllHTTPHeaderFields(headerFields(decoder.decodeObjectForKey("allHTTPHeaderFields")));
        const Value body = decoder.decodeObjectForKey("HTTPBody");
        if (const NSData* bytes = body.ifData()) request->setHTTPBody(*bytes);
        // Set only when present, so an archive lacking the key keeps the request's own value
        // instead of the false that a missing bool decodes to.
        if (decoder.containsValueForKey("HTTPShouldHandleCookies"))
            request->setHTTPShouldHandleCookies(decoder.decodeBoolForKey("HTTPShouldHandleCookies"));
        request->setHTTPShouldUsePipelining(decoder.decodeBoolForKey("HTTPShouldUsePipelining"));
        return request;
    }

private:
    std::shared_ptr<NSURLRequest> request_;
};

class ArchivableURLResponse final : public NSObject, public NSCoding {
public:
    explicit ArchivableURLResponse(std::shared_ptr<NSURLResponse> response) : response_(std::move(response)) {}

    std::string classNameForCoder() const override {
        return std::dynamic_pointer_cast<NSHTTPURLResponse>(response_) ? "NSHTTPURLResponse" : "NSURLResponse";
    }

    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeObject(Value(response_->URL()), "URL");
        if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response_)) {
            // The type, encoding and length are read from the fields again.
            coder.encodeInt64(http->statusCode(), "statusCode");
            coder.encodeObject(http->HTTPVersion(), "HTTPVersion");
            coder.encodeObject(headerDictionary(http->allHeaderFields()), "allHeaderFields");
            return;
        }
        coder.encodeObject(response_->MIMEType(), "MIMEType");
        coder.encodeInt64(response_->expectedContentLength(), "expectedContentLength");
        const auto& encoding = response_->textEncodingName();
        coder.encodeObject(encoding ? Value(*encoding) : Value(), "textEncodingName");
    }

    static std::shared_ptr<NSURLResponse> decodePlain(NSCoder& decoder) {
        // Starts at the unknown-length marker and clamps smaller stored values up to it: a stored
        // -7 becomes NSURLResponseUnknownLength, while 0 or 1024 pass unchanged.
        int64_t length = NSURLResponseUnknownLength;
        if (decoder.containsValueForKey("expectedContentLength"))
            length = std::max<int64_t>(decoder.decodeInt64ForKey("expectedContentLength"), NSURLResponseUnknownLength);
        return std::make_shared<NSURLResponse>(decoder.decodeObjectOfClass<NSURL>("URL"),
                                               optionalText(decoder.decodeObjectForKey("MIMEType")).value_or(""),
                                               length, optionalText(decoder.decodeObjectForKey("textEncodingName")));
    }

    static std::shared_ptr<NSHTTPURLResponse> decodeHTTP(NSCoder& decoder) {
        // Reads back only status, version and header fields, matching what encodeWithCoder writes
        // for an HTTP response; a missing or non-text version becomes "HTTP/1.1".
        return std::make_shared<NSHTTPURLResponse>(
            decoder.decodeObjectOfClass<NSURL>("URL"), static_cast<long>(decoder.decodeInt64ForKey("statusCode")),
            optionalText(decoder.decodeObjectForKey("HTTPVersion")).value_or("HTTP/1.1"),
            headerFields(decoder.decodeObjectForKey("allHeaderFields")));
    }

private:
    std::shared_ptr<NSURLResponse> response_;
};

const NSCodingRegistration mutableRequestRegistration(
    "NSMutableURLRequest", [](NSCoder& decoder) -> std::shared_ptr<NSObject> { return ArchivableURLRequest::decode(decoder); });
// Decoding builds the mutable request and hands back its copy(), so an object archived as
// NSURLRequest is not returned as the instance decode built.
const NSCodingRegistration requestRegistration("NSURLRequest", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return ArchivableURLRequest::decode(decoder)->copy();
});
const NSCodingRegistration responseRegistration("NSURLResponse", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return ArchivableURLResponse::decodePlain(decoder);
});
const NSCodingRegistration HTTPResponseRegistration(
    "NSHTTPURLResponse", [](NSCoder& decoder) -> std::shared_ptr<NSObject> { return ArchivableURLResponse::decodeHTTP(decoder); });

}  // namespace

Value NKArchivableURLRequest(const std::shared_ptr<NSURLRequest>& request) {
    // A null pointer gives a null Value, so no adapter is ever made around a null object, which
    // encodeWithCoder would dereference.
    if (!request) return Value();
    return Value(std::make_shared<ArchivableURLRequest>(request));
}

Value NKArchivableURLResponse(const std::shared_ptr<NSURLResponse>& response) {
    if (!response) return Value();
    return Value(std::make_shared<ArchivableURLResponse>(response));
}
