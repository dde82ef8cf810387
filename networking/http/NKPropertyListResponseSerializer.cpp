/*
 * Reads a response body as a property list. The constructor limits the acceptable content types to
 * the plist type. responseObjectForResponse validates first, decodes unless the validation error
 * refuses it, and reports the read error with the validation error beneath it. The format and read
 * options are set through the factories, carried by copy and written after the base's keys when
 * encoding. A registration rebuilds the serializer from an archive by its class name.
 */
#include "networking/http/NKPropertyListResponseSerializer.h"

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/Value.h"

namespace {

// Registers the decoder factory under this class name, so decoding an archived serializer goes
// through initWithCoder.
const NSCodingRegistration registration("NKPropertyListResponseSerializer", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKPropertyListResponseSerializer::initWithCoder(decoder);
});

}  // namespace

NKPropertyListResponseSerializer::NKPropertyListResponseSerializer() {
    // Replaces whatever acceptable types the base starts with by the single plist type.
    setAcceptableContentTypes(std::set<std::string>{"application/x-plist"});
}

std::shared_ptr<NKPropertyListResponseSerializer> NKPropertyListResponseSerializer::serializer() {
    return serializerWithFormat(NSPropertyListXMLFormat_v1_0, 0);
}

std::shared_ptr<NKPropertyListResponseSerializer> NKPropertyListResponseSerializer::serializerWithFormat(
    NSPropertyListFormat format, NSPropertyListReadOptions options) {
    auto serializer = std::make_shared<NKPropertyListResponseSerializer>();
    serializer->setFormat(format);
    serializer->setReadOptions(options);
    return serializer;
}

const std::set<std::string>& NKPropertyListResponseSerializer::acceptablePathExtensions() {
    // Never destroyed: serializers run on worker threads, also while the process exits.
    static const ProcessLifetime<std::set<std::string>> extensions(std::set<std::string>{"plist"});
    return *extensions;
}

Value NKPropertyListResponseSerializer::responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response,
                                                                  const std::optional<NSData>& data,
                                                                  std::shared_ptr<NSError>* error) {
    std::shared_ptr<NSError> validationError;
    const bool valid = validateResponse(response, data, &validationError);
    // The validation error reaches the caller even when decoding then goes ahead.
    if (error) *error = validationError;
    // A failed validation still lets the body be decoded, unless errorRefusesDecoding says that
    // error rules decoding out. Missing data gives a null Value.
    if ((!valid && errorRefusesDecoding(validationError)) || !data) return Value();
    std::shared_ptr<NSError> readError;
    // Passing nullptr for the format drops the format that was read, and format_ plays no part
    // here.
    auto plist = NSPropertyListSerialization::propertyListWithData(*data, readOptions_, nullptr, &readError);
    // Replaces the error set above, so the caller gets the read error with the validation error
    // beneath it.
    if (error) *error = errorWithUnderlyingError(readError, validationError);
    // A body that is no property list gives a null Value.
    return plist ? std::move(*plist) : Value();
}

std::shared_ptr<NKHTTPResponseSerializer> NKPropertyListResponseSerializer::copy() const {
    auto serializer = std::make_shared<NKPropertyListResponseSerializer>();
    serializer->setFormat(format_);
    serializer->setReadOptions(readOptions_);
    return serializer;
}

std::shared_ptr<NKHTTPResponseSerializer> NKPropertyListResponseSerializer::newInstance() const {
    return std::make_shared<NKPropertyListResponseSerializer>();
}

void NKPropertyListResponseSerializer::encodeWithCoder(NSCoder& coder) const {
    NKHTTPResponseSerializer::encodeWithCoder(coder);
    coder.encodeInteger(static_cast<int64_t>(format_), "format");
    coder.encodeInteger(static_cast<int64_t>(readOptions_), "readOptions");
}

std::shared_ptr<NKPropertyListResponseSerializer> NKPropertyListResponseSerializer::initWithCoder(NSCoder& decoder) {
    auto serializer = std::make_shared<NKPropertyListResponseSerializer>();
    // Decoding happens after construction, so values missing from the archive start from the
    // constructor's defaults.
    serializer->decodeWithCoder(decoder);
    return serializer;
}

void NKPropertyListResponseSerializer::decodeWithCoder(NSCoder& decoder) {
    NKHTTPResponseSerializer::decodeWithCoder(decoder);
    format_ = static_cast<NSPropertyListFormat>(decoder.decodeIntegerForKey("format"));
    readOptions_ = static_cast<NSPropertyListReadOptions>(decoder.decodeIntegerForKey("readOptions"));
}
