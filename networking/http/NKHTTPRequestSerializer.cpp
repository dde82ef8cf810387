/*
 * Turns a method, a URL text and a parameter Value into a request. requestWithMethod() creates the
 * bare request, and requestBySerializingRequest() then adds the default header fields and places
 * the encoded parameters in the URL or in a form body. multipartFormRequestWithMethod() reuses
 * requestWithMethod() without parameters and writes each flattened parameter as a form part
 * instead. The constructor fills the "Accept-Language" and "User-Agent" defaults from the host.
 * copy() and the coder methods carry the header fields and query style between instances.
 */
#include "networking/http/NKHTTPRequestSerializer.h"

#include <cstdio>

#include "networking/http/NKHostEnvironment.h"
#include "networking/http/NKQueryStringPair.h"
#include "networking/http/NKStreamingMultipartFormData.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/UIGraphics.h"

namespace {

// Registers this class name with the coder, so an archive naming it is decoded through
// initWithCoder().
const NSCodingRegistration registration("NKHTTPRequestSerializer", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKHTTPRequestSerializer::initWithCoder(decoder);
});

// Formats one number into a 64-byte buffer; snprintf cuts off longer text instead of overrunning
// it.
std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Builds text such as "App/1.2 (model; iOS 17.0; Scale/2.00)". The bundle identifier stands in for
// a missing executable name, and any value still missing prints as "(null)".
std::string userAgent() {
    auto text = [](const std::optional<std::string>& value) { return value.value_or("(null)"); };
    auto name = NKHostEnvironment::bundleExecutable();
    if (!name) name = NKHostEnvironment::bundleIdentifier();
    std::string agent = text(name) + "/" + text(NKHostEnvironment::bundleVersion()) + " (" +
                        NKHostEnvironment::deviceModel() + "; iOS " + NKHostEnvironment::systemVersion() +
                        "; Scale/" + printed("%0.2f", UIGraphicsGetMainScreenScale()) + ")";
    // A header carries ASCII only: spell other letters in Latin and drop the rest.
    if (!NSString::canBeConvertedToEncoding(agent, NSASCIIStringEncoding)) {
        // If the transform yields nothing, the agent keeps its non-ASCII letters.
        if (auto ascii = NSString::stringByApplyingTransform(agent, "Any-Latin; Latin-ASCII; [:^ASCII:] Remove"))
            agent = *ascii;
    }
    return agent;
}

}  // namespace

std::string NKAcceptLanguageHeaderValue(const std::vector<std::string>& preferredLanguages) {
    std::vector<std::string> entries;
    // Trace: index 0 gives q=1 and prints "1"; index 1 gives "0.9"; index 5 gives "0.5", and the
    // check below then stops the loop. So a list of seven or more languages yields six entries,
    // and an empty list yields an empty string.
    for (std::size_t index = 0; index < preferredLanguages.size(); ++index) {
        // Single precision on purpose: the sixth entry must land on 0.5 exactly.
        const float q = static_cast<float>(index) * -0.1f + 1.0f;
        entries.push_back(preferredLanguages[index] + ";q=" + printed("%0.1g", static_cast<double>(q)));
        if (q <= 0.5f) break;
    }
    return NSString::componentsJoinedByString(entries, ", ");
}

NKHTTPRequestSerializer::NKHTTPRequestSerializer() {
    headers_.set("Accept-Language", NKAcceptLanguageHeaderValue(NKHostEnvironment::preferredLanguages()));
    headers_.set("User-Agent", userAgent());
}

std::shared_ptr<NKHTTPRequestSerializer> NKHTTPRequestSerializer::serializer() {
    return std::make_shared<NKHTTPRequestSerializer>();
}

// A value that is present replaces any earlier default for the field.
void NKHTTPRequestSerializer::setValue(const std::optional<std::string>& value, const std::string& field) {
    if (value)
        headers_.set(field, *value);
    else
        headers_.remove(field);
}

std::optional<std::string> NKHTTPRequestSerializer::valueForHTTPHeaderField(const std::string& field) const {
    return headers_.value(field);
}

void NKHTTPRequestSerializer::setAuthorizationHeaderFieldWithUsername(const std::string& username,
                                                                      const std::string& password) {
    const NSData credentials = NSData::fromString(username + ":" + password);
    headers_.set("Authorization", "Basic " + credentials.base64EncodedStringWithOptions(0));
}

void NKHTTPRequestSerializer::setAuthorizationHeaderFieldWithToken(const std::string& token) {
    headers_.set("Authorization", "Token token=\"" + token + "\"");
}

void NKHTTPRequestSerializer::clearAuthorizationHeader() { headers_.remove("Authorization"); }

// Clearing the block matters because a block takes precedence over any style when the query is
// built.
void NKHTTPRequestSerializer::setQueryStringSerializationWithStyle(unsigned long style) {
    queryStringSerializationStyle_ = style;
    queryStringSerialization_ = nullptr;
}

void NKHTTPRequestSerializer::setQueryStringSerializationWithBlock(QueryStringSerializationBlock block) {
    queryStringSerialization_ = std::move(block);
}

std::shared_ptr<NSMutableURLRequest> NKHTTPRequestSerializer::requestWithMethod(const std::string& method,
                                                                                const std::string& URLString,
                                                                                const Value& parameters,
                                                                                std::shared_ptr<NSError>* error) {
    // When the text does not parse, the request has no URL. Serializing then leaves the parameters
    // out of the URL but still sends them as a body for methods that are not in the URI set.
    auto request = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString(URLString));
    request->setHTTPMethod(method);
    auto serialized = requestBySerializingRequest(request, parameters, error);
    // The serialized request is never null here, since the request passed in always exists. It is
    // copied once more before it is returned.
    return serialized ? serialized->mutableCopy() : nullptr;
}

std::shared_ptr<NSMutableURLRequest> NKHTTPRequestSerializer::multipartFormRequestWithMethod(
    const std::string& method, const std::string& URLString, const Value& parameters,
    const ConstructingBodyBlock& block, std::shared_ptr<NSError>* error) {
    // No parameters go in here, so the request gets only the default fields. The parameters become
    // parts below instead of a query string or form body.
    auto request = requestWithMethod(method, URLString, Value(), error);
    auto formData = std::make_shared<NKStreamingMultipartFormData>(request, NSUTF8StringEncoding);
    if (!parameters.isNull()) {
        // Each flattened pair supplies its field name through fieldDescription(), and nested keys
        // are spelled out there.
        for (const auto& pair : NKQueryStringPair::pairsFromParameters(parameters)) {
            std::optional<NSData> data;
            if (const auto* bytes = pair.value().ifData())
                data = *bytes;
            else if (pair.value().isNull())
                data = NSData();
            else
                data = NSString::dataUsingEncoding(pair.value().stringValue(), stringEncoding_);
            // Text that cannot be converted to stringEncoding yields no data, so that parameter is
            // left out without any error.
            if (data) formData->appendPartWithFormData(*data, pair.fieldDescription());
        }
    }
    // Parts from the block follow the parameter parts. Finalizing afterwards produces the request
    // that streams the body.
    if (block) block(*formData);
    return formData->requestByFinalizingMultipartFormData();
}

std::shared_ptr<NSMutableURLRequest> NKHTTPRequestSerializer::requestWithDefaultHeaders(
    const std::shared_ptr<NSURLRequest>& request) const {
    auto mutableRequest = request->mutableCopy();
    for (const auto& [field, value] : headers_)
        if (!request->valueForHTTPHeaderField(field)) mutableRequest->setValue(value, field);
    return mutableRequest;
}

bool NKHTTPRequestSerializer::encodesParametersInURI(const std::string& method) const {
    // Only the method is upper-cased, so "get" matches "GET". An entry given to the setter in
    // lower case never matches.
    return methodsInURI_.count(NSString::uppercaseString(method)) > 0;
}

std::shared_ptr<NSMutableURLRequest> NKHTTPRequestSerializer::requestBySerializingRequest(
    const std::shared_ptr<NSURLRequest>& request, const Value& parameters, std::shared_ptr<NSError>* error) {
    if (!request) return nullptr;
    auto mutableRequest = requestWithDefaultHeaders(request);
    // A null Value leaves the URL and body untouched, and no "?" is appended.
    if (parameters.isNull()) return mutableRequest;

    std::optional<std::string> query;
    // The block wins over the style. A block returning nullopt, or a style other than the default
    // with no block, gives empty text, which is still appended or sent.
    if (queryStringSerialization_)
        query = queryStringSerialization_(request, parameters, error);
    else if (queryStringSerializationStyle_ == NKHTTPRequestQueryStringDefaultStyle)
        query = NKQueryStringFromParametersWithEncoding(parameters, stringEncoding_);
    const std::string text = query.value_or(std::string());

    if (encodesParametersInURI(request->HTTPMethod())) {
        if (const auto& URL = mutableRequest->URL()) {
            const std::string separator = URL->query() ? "&" : "?";
            mutableRequest->setURL(NSURL::URLWithString(URL->absoluteString() + separator + text));
        }
    } else {
        const auto charset = NSStringEncodingIANACharSetName(stringEncoding_).value_or("utf-8");
        // This overwrites any "Content-Type" the request already had. The charset falls back to
        // "utf-8" when the encoding has no IANA name.
        mutableRequest->setValue("application/x-www-form-urlencoded; charset=" + charset, "Content-Type");
        // If the text cannot be converted to stringEncoding, its UTF-8 bytes are sent instead.
        mutableRequest->setHTTPBody(NSString::dataUsingEncoding(text, stringEncoding_).value_or(NSData::fromString(text)));
    }
    return mutableRequest;
}

std::shared_ptr<NKHTTPRequestSerializer> NKHTTPRequestSerializer::newInstance() const {
    return std::make_shared<NKHTTPRequestSerializer>();
}

std::shared_ptr<NKHTTPRequestSerializer> NKHTTPRequestSerializer::copy() const {
    auto serializer = newInstance();
    serializer->headers_ = headers_;
    serializer->queryStringSerializationStyle_ = queryStringSerializationStyle_;
    serializer->queryStringSerialization_ = queryStringSerialization_;
    return serializer;
}

void NKHTTPRequestSerializer::encodeWithCoder(NSCoder& coder) const {
    Value headers = Value::dictionary();
    for (const auto& [name, value] : headers_) headers.set(name, value);
    coder.encodeObject(headers, "mutableHTTPRequestHeaders");
    coder.encodeInteger(static_cast<int64_t>(queryStringSerializationStyle_), "queryStringSerializationStyle");
}

std::shared_ptr<NKHTTPRequestSerializer> NKHTTPRequestSerializer::initWithCoder(NSCoder& decoder) {
    auto serializer = std::make_shared<NKHTTPRequestSerializer>();
    serializer->decodeWithCoder(decoder);
    return serializer;
}

void NKHTTPRequestSerializer::decodeWithCoder(NSCoder& decoder) {
    const Value headers = decoder.decodeObjectForKey("mutableHTTPRequestHeaders");
    if (const auto* fields = headers.ifDictionary()) {
        // Existing fields are dropped only once a dictionary is found. Entries whose value is not
        // text are skipped.
        headers_.clear();
        for (const auto& [name, value] : *fields)
            if (const std::string* text = value.ifText()) headers_.set(name, *text);
    }
    queryStringSerializationStyle_ =
        static_cast<unsigned long>(decoder.decodeIntegerForKey("queryStringSerializationStyle"));
}
