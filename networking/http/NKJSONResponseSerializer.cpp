/*
 * Decodes JSON response bodies. Validation decides whether to go on. The body is then read as text
 * in the response's charset or the configured encoding, re-encoded to UTF-8 and parsed with the
 * reading options. The final error combines the parse error with the validation error through
 * errorWithUnderlyingError.
 */
#include "networking/http/NKJSONResponseSerializer.h"

#include "networking/http/NetkitErrors.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/Value.h"

namespace {

const NSCodingRegistration registration("NKJSONResponseSerializer", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKJSONResponseSerializer::initWithCoder(decoder);
});

}  // namespace

NKJSONResponseSerializer::NKJSONResponseSerializer() {
    setAcceptableContentTypes(std::set<std::string>{"application/json", "text/json", "text/javascript"});
}

std::shared_ptr<NKJSONResponseSerializer> NKJSONResponseSerializer::serializer() {
    return serializerWithReadingOptions(0);
}

std::shared_ptr<NKJSONResponseSerializer> NKJSONResponseSerializer::serializerWithReadingOptions(
    NSJSONReadingOptions options) {
    auto serializer = std::make_shared<NKJSONResponseSerializer>();
    serializer->setReadingOptions(options);
    return serializer;
}

Value NKJSONResponseSerializer::responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response,
                                                          const std::optional<NSData>& data,
                                                          std::shared_ptr<NSError>* error) {
    std::shared_ptr<NSError> validationError;
    // Only a validation error that errorRefusesDecoding accepts ends the call before any decoding.
    if (!validateResponse(response, data, &validationError) && errorRefusesDecoding(validationError)) {
        if (error) *error = validationError;
        return Value();
    }
    // A validation error that does not refuse decoding is reported now and kept for the final
    // combination.
    if (error) *error = validationError;

    NSStringEncoding encoding = stringEncoding();
    // A charset name the IANA lookup cannot map leaves stringEncoding() in force.
    if (response && response->textEncodingName())
        if (auto named = NSStringEncodingFromIANACharSetName(*response->textEncodingName())) encoding = *named;

    const auto text = data ? NSString::stringWithData(*data, encoding) : std::nullopt;
    // A body that is not valid text in the chosen encoding also returns here, with *error still
    // holding the validation error.
    if (!text || *text == " ") return Value();

    std::shared_ptr<NSError> parseError;
    Value object;
    auto utf8 = NSString::dataUsingEncoding(*text, NSUTF8StringEncoding);
    if (!utf8) {
        // A re-encoding failure becomes error -1016 in NetkitErrorDomain, whose failure reason
        // quotes the decoded text.
        parseError = NSError::errorWithDomain(
            NetkitErrorDomain, -1016,
            Value::dictionary({{NSLocalizedDescriptionKey, Value("Data failed decoding as a UTF-8 string")},
                               {NSLocalizedFailureReasonErrorKey, Value("Could not decode string: " + *text)}}));
    } else {
        // Text that re-encodes to zero bytes gives no object, and no parse error is added.
        if (utf8->empty()) return Value();
        auto parsed = NSJSONSerialization::JSONObjectWithData(*utf8, readingOptions_, &parseError);
        // A failed parse leaves object as an empty Value, with parseError filled by the JSON
        // reader.
        if (parsed) object = std::move(*parsed);
    }
    if (error) *error = errorWithUnderlyingError(parseError, validationError);
    return object;
}

std::shared_ptr<NKHTTPResponseSerializer> NKJSONResponseSerializer::copy() const {
    auto serializer = std::make_shared<NKJSONResponseSerializer>();
    serializer->setReadingOptions(readingOptions_);
    return serializer;
}

std::shared_ptr<NKHTTPResponseSerializer> NKJSONResponseSerializer::newInstance() const {
    return std::make_shared<NKJSONResponseSerializer>();
}

void NKJSONResponseSerializer::encodeWithCoder(NSCoder& coder) const {
    NKHTTPResponseSerializer::encodeWithCoder(coder);
    // The options are archived as a 64-bit integer and cast back on decode.
    coder.encodeInteger(static_cast<int64_t>(readingOptions_), "readingOptions");
}

std::shared_ptr<NKJSONResponseSerializer> NKJSONResponseSerializer::initWithCoder(NSCoder& decoder) {
    auto serializer = std::make_shared<NKJSONResponseSerializer>();
    serializer->decodeWithCoder(decoder);
    return serializer;
}

void NKJSONResponseSerializer::decodeWithCoder(NSCoder& decoder) {
    NKHTTPResponseSerializer::decodeWithCoder(decoder);
    readingOptions_ = static_cast<NSJSONReadingOptions>(decoder.decodeIntegerForKey("readingOptions"));
}
