/*
 * Turns an HTTP response into an unstarted XML parser over its body, once the base class has
 * validated it. The constructor narrows the accepted content types to the two XML ones.
 * serializer() and newInstance() both return a fresh default object, and initWithCoder() has the
 * base restore archived state into a new one.
 */
#include "networking/http/NKXMLParserResponseSerializer.h"

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSXMLParser.h"
#include "platform/foundation/Value.h"

namespace {

// Registered during static initialization, so an archive that names this class is decoded through
// initWithCoder below.
const NSCodingRegistration registration("NKXMLParserResponseSerializer", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKXMLParserResponseSerializer::initWithCoder(decoder);
});

}  // namespace

NKXMLParserResponseSerializer::NKXMLParserResponseSerializer() {
    setAcceptableContentTypes(std::set<std::string>{"application/xml", "text/xml"});
}

std::shared_ptr<NKXMLParserResponseSerializer> NKXMLParserResponseSerializer::serializer() {
    return std::make_shared<NKXMLParserResponseSerializer>();
}

Value NKXMLParserResponseSerializer::responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response,
                                                               const std::optional<NSData>& data,
                                                               std::shared_ptr<NSError>* error) {
    std::shared_ptr<NSError> validationError;
    const bool valid = validateResponse(response, data, &validationError);
    // The validation error reaches the caller even when a parser is still returned, as with a
    // refused status code; a null slot is skipped.
    if (error) *error = validationError;
    // A parser is withheld only when validation fails and errorRefusesDecoding accepts the error;
    // any other failure falls through.
    if (!valid && errorRefusesDecoding(validationError)) return Value();
    // A missing body gives a parser over empty data rather than no parser.
    return Value(std::make_shared<NSXMLParser>(data.value_or(NSData())));
}

std::shared_ptr<NKHTTPResponseSerializer> NKXMLParserResponseSerializer::newInstance() const {
    return std::make_shared<NKXMLParserResponseSerializer>();
}

std::shared_ptr<NKXMLParserResponseSerializer> NKXMLParserResponseSerializer::initWithCoder(NSCoder& decoder) {
    auto serializer = std::make_shared<NKXMLParserResponseSerializer>();
    serializer->decodeWithCoder(decoder);
    return serializer;
}
