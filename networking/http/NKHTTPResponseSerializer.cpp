/*
 * Checks an HTTP response against sets of acceptable status codes and MIME types and hands back
 * the body data unchanged. validateResponse() builds one error per failed check and chains them: a
 * status error goes on top, with a content-type error as its underlying error.
 * errorRefusesDecoding() later walks that chain. An unset (nullopt) set means no check is made.
 * encodeWithCoder() and decodeAcceptableSet() round-trip that state, with a null Value standing
 * for an unset set.
 */
#include "networking/http/NKHTTPResponseSerializer.h"

#include "networking/http/NKHostEnvironment.h"
#include "networking/http/NetkitErrors.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

namespace {

const NSCodingRegistration registration("NKHTTPResponseSerializer", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKHTTPResponseSerializer::initWithCoder(decoder);
});

constexpr long kCannotDecodeContentData = -1016;
constexpr long kBadServerResponse = -1011;

// Fills the first "%@" of a localized pattern.
std::string filled(const char* pattern, const std::string& first, const std::string& rest = {}) {
    std::string text = NKHostEnvironment::localizedString(pattern, pattern, NetkitStringsTable);
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, first);
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, rest);
    return text;
}

// Sets `target` from an archived set (or array) under `key`: null is "no
// set"; an absent key, another kind of value or a member of the wrong kind
// leaves the initial set in place.
template <typename Member, typename ReadMember>
void decodeAcceptableSet(NSCoder& decoder, std::string_view key, std::optional<std::set<Member>>& target,
                         ReadMember readMember) {
    if (!decoder.containsValueForKey(key)) return;
    const Value value = decoder.decodeObjectForKey(key);
    if (value.isNull()) {
        target.reset();
        return;
    }
    const std::vector<Value>* members = value.ifArray();
    if (const auto* set = value.ifSet()) members = &set->members();
    if (!members) return;
    std::set<Member> read;
    for (const Value& member : *members) {
        auto one = readMember(member);
        if (!one) return;
        read.insert(std::move(*one));
    }
    target = std::move(read);
}

// The failing URL is added only when the response has one; the response itself is always attached.
std::shared_ptr<NSError> responseError(long code, std::string description, const std::shared_ptr<NSURLResponse>& response) {
    Value userInfo = Value::dictionary({{NSLocalizedDescriptionKey, Value(std::move(description))}});
    if (response->URL()) userInfo.set(NSURLErrorFailingURLErrorKey, Value(response->URL()));
    userInfo.set(NetkitOperationFailingURLResponseErrorKey, Value(response));
    return NSError::errorWithDomain(NetkitErrorDomain, code, std::move(userInfo));
}

}  // namespace

NKHTTPResponseSerializer::NKHTTPResponseSerializer() {
    std::set<long> codes;
    // The range is 200 through 299, a hundred codes. Content types start unset, so any MIME type
    // passes until a set is given.
    for (long code = 200; code < 300; ++code) codes.insert(code);
    acceptableStatusCodes_ = std::move(codes);
}

std::shared_ptr<NKHTTPResponseSerializer> NKHTTPResponseSerializer::serializer() {
    return std::make_shared<NKHTTPResponseSerializer>();
}

bool NKHTTPResponseSerializer::validateResponse(const std::shared_ptr<NSURLResponse>& response,
                                                const std::optional<NSData>& data,
                                                std::shared_ptr<NSError>* error) const {
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    // A response that is not HTTP, such as one for a file URL, always passes.
    if (!http) return true;
    bool valid = true;
    std::shared_ptr<NSError> validationError;
    if (acceptableContentTypes_ && !acceptableContentTypes_->count(http->MIMEType())) {
        valid = false;
        // A wrong content type with no body or an empty body still fails, but without an error. If
        // the status also passes, the caller's error is set to null.
        if (data && !data->empty())
            validationError = responseError(
                kCannotDecodeContentData, filled("Request failed: unacceptable content-type: %@", http->MIMEType()),
                response);
    }
    if (acceptableStatusCodes_ && !acceptableStatusCodes_->count(http->statusCode())) {
        valid = false;
        auto statusError = responseError(
            kBadServerResponse,
            filled("Request failed: %@ (%d)", NSHTTPURLResponse::localizedStringForStatusCode(http->statusCode()),
                   std::to_string(http->statusCode())),
            response);
        // The status error ends up on top, and any content-type error becomes its underlying
        // error.
        validationError = errorWithUnderlyingError(statusError, validationError);
    }
    if (!valid && error) *error = validationError;
    return valid;
}

Value NKHTTPResponseSerializer::responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response,
                                                          const std::optional<NSData>& data,
                                                          std::shared_ptr<NSError>* error) {
    // The data comes back even when validation fails, so callers must look at *error to tell the
    // two apart.
    validateResponse(response, data, error);
    return data ? Value(*data) : Value();
}

std::shared_ptr<NKHTTPResponseSerializer> NKHTTPResponseSerializer::newInstance() const {
    return std::make_shared<NKHTTPResponseSerializer>();
}

std::shared_ptr<NKHTTPResponseSerializer> NKHTTPResponseSerializer::copy() const {
    auto serializer = newInstance();
    serializer->acceptableStatusCodes_ = acceptableStatusCodes_;
    serializer->acceptableContentTypes_ = acceptableContentTypes_;
    return serializer;
}

std::shared_ptr<NSError> NKHTTPResponseSerializer::errorWithUnderlyingError(
    const std::shared_ptr<NSError>& error, const std::shared_ptr<NSError>& underlyingError) {
    if (!error) return underlyingError;
    // An underlying error that is already present is kept rather than replaced.
    if (!underlyingError || error->underlyingError()) return error;
    Value userInfo = error->userInfo();
    userInfo.set(NSUnderlyingErrorKey, Value(underlyingError));
    // A new error is built, so the error passed in is left unchanged.
    return NSError::errorWithDomain(error->domain(), error->code(), std::move(userInfo));
}

void NKHTTPResponseSerializer::encodeWithCoder(NSCoder& coder) const {
    // An unset set stays a null Value, which decodeAcceptableSet() reads back as "no set". This
    // keeps "accept anything" through an archive.
    Value codes;
    if (acceptableStatusCodes_) {
        codes = Value::set();
        for (long code : *acceptableStatusCodes_) codes.addMember(code);
    }
    Value types;
    if (acceptableContentTypes_) {
        types = Value::set();
        for (const auto& type : *acceptableContentTypes_) types.addMember(type);
    }
    coder.encodeObject(codes, "acceptableStatusCodes");
    coder.encodeObject(types, "acceptableContentTypes");
}

std::shared_ptr<NKHTTPResponseSerializer> NKHTTPResponseSerializer::initWithCoder(NSCoder& decoder) {
    auto serializer = std::make_shared<NKHTTPResponseSerializer>();
    serializer->decodeWithCoder(decoder);
    return serializer;
}

void NKHTTPResponseSerializer::decodeWithCoder(NSCoder& decoder) {
    decodeAcceptableSet(decoder, "acceptableStatusCodes", acceptableStatusCodes_, [](const Value& member) {
        return member.isInteger() ? std::optional<long>(member.integerValue()) : std::nullopt;
    });
    decodeAcceptableSet(decoder, "acceptableContentTypes", acceptableContentTypes_, [](const Value& member) {
        return member.isText() ? std::optional<std::string>(*member.ifText()) : std::nullopt;
    });
}

bool NKHTTPResponseSerializer::errorRefusesDecoding(const std::shared_ptr<NSError>& error) {
    // A chain counts as refusing decoding when any link, even one nested under a status error, is
    // the content-type failure raised for a non-empty body.
    for (auto current = error; current; current = current->underlyingError())
        if (current->code() == kCannotDecodeContentData) return true;
    return false;
}
