/*
 * Sends request parameters as a property-list body under a fixed plist Content-Type. Methods that
 * carry their parameters in the URI go to the base serializer unchanged. The format and write
 * options are set through the factories, carried by copy and written after the base's keys when
 * encoding. The registration lets a coder rebuild the serializer from an archive by its class
 * name.
 */
#include "networking/http/NKPropertyListRequestSerializer.h"

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/Value.h"

namespace {

// Registers the decoder factory under this class name, so decoding an archived serializer goes
// through initWithCoder.
const NSCodingRegistration registration("NKPropertyListRequestSerializer", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKPropertyListRequestSerializer::initWithCoder(decoder);
});

}  // namespace

std::shared_ptr<NKPropertyListRequestSerializer> NKPropertyListRequestSerializer::serializer() {
    return serializerWithFormat(NSPropertyListXMLFormat_v1_0, 0);
}

std::shared_ptr<NKPropertyListRequestSerializer> NKPropertyListRequestSerializer::serializerWithFormat(
    NSPropertyListFormat format, NSPropertyListWriteOptions options) {
    auto serializer = std::make_shared<NKPropertyListRequestSerializer>();
    serializer->setFormat(format);
    serializer->setWriteOptions(options);
    return serializer;
}

std::shared_ptr<NSMutableURLRequest> NKPropertyListRequestSerializer::requestBySerializingRequest(
    const std::shared_ptr<NSURLRequest>& request, const Value& parameters, std::shared_ptr<NSError>* error) {
    // A null request gives a null result, and the error is left untouched.
    if (!request) return nullptr;
    // For these methods the base puts the parameters into the URL, and no plist body is made.
    if (encodesParametersInURI(request->HTTPMethod()))
        return NKHTTPRequestSerializer::requestBySerializingRequest(request, parameters, error);
    // A mutable copy of the request, with the serializer's default headers applied.
    auto mutableRequest = requestWithDefaultHeaders(request);
    mutableRequest->setValue(std::string("application/x-plist; charset=utf-8"), "Content-Type");
    // The body is the property list written in format_ with writeOptions_. The error pointer is
    // passed straight through to the property-list writer.
    mutableRequest->setHTTPBody(
        NSPropertyListSerialization::dataWithPropertyList(parameters, format_, writeOptions_, error));
    return mutableRequest;
}

std::shared_ptr<NKHTTPRequestSerializer> NKPropertyListRequestSerializer::copy() const {
    auto serializer = std::make_shared<NKPropertyListRequestSerializer>();
    serializer->setFormat(format_);
    serializer->setWriteOptions(writeOptions_);
    return serializer;
}

std::shared_ptr<NKHTTPRequestSerializer> NKPropertyListRequestSerializer::newInstance() const {
    return std::make_shared<NKPropertyListRequestSerializer>();
}

void NKPropertyListRequestSerializer::encodeWithCoder(NSCoder& coder) const {
    NKHTTPRequestSerializer::encodeWithCoder(coder);
    coder.encodeInteger(static_cast<int64_t>(format_), "format");
    coder.encodeInteger(static_cast<int64_t>(writeOptions_), "writeOptions");
}

std::shared_ptr<NKPropertyListRequestSerializer> NKPropertyListRequestSerializer::initWithCoder(NSCoder& decoder) {
    auto serializer = std::make_shared<NKPropertyListRequestSerializer>();
    // Decoding happens after construction, so values missing from the archive start from the
    // constructor's defaults.
    serializer->decodeWithCoder(decoder);
    return serializer;
}

void NKPropertyListRequestSerializer::decodeWithCoder(NSCoder& decoder) {
    NKHTTPRequestSerializer::decodeWithCoder(decoder);
    // The decoded integers are cast straight back to the enum and option types.
    format_ = static_cast<NSPropertyListFormat>(decoder.decodeIntegerForKey("format"));
    writeOptions_ = static_cast<NSPropertyListWriteOptions>(decoder.decodeIntegerForKey("writeOptions"));
}
