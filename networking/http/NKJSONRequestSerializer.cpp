/*
 * Serializes request parameters as a JSON body for body-carrying methods and leaves URI-encoded
 * methods to the base HTTP request serializer; the writing options are the only state of its own
 * that shapes the output.
 */
#include "networking/http/NKJSONRequestSerializer.h"

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/Value.h"

namespace {

// Lets an archive naming this class be rebuilt through initWithCoder.
const NSCodingRegistration registration("NKJSONRequestSerializer", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKJSONRequestSerializer::initWithCoder(decoder);
});

}  // namespace

std::shared_ptr<NKJSONRequestSerializer> NKJSONRequestSerializer::serializer() {
    return serializerWithWritingOptions(0);
}

std::shared_ptr<NKJSONRequestSerializer> NKJSONRequestSerializer::serializerWithWritingOptions(
    NSJSONWritingOptions options) {
    auto serializer = std::make_shared<NKJSONRequestSerializer>();
    serializer->setWritingOptions(options);
    return serializer;
}

std::shared_ptr<NSMutableURLRequest> NKJSONRequestSerializer::requestBySerializingRequest(
    const std::shared_ptr<NSURLRequest>& request, const Value& parameters, std::shared_ptr<NSError>* error) {
    if (!request) return nullptr;
    // Methods that encode parameters in the URI skip JSON entirely and get the base class's URL
    // encoding.
    if (encodesParametersInURI(request->HTTPMethod()))
        return NKHTTPRequestSerializer::requestBySerializingRequest(request, parameters, error);
    auto mutableRequest = requestWithDefaultHeaders(request);
    // Null parameters leave the request without a body and without a Content-Type set here.
    if (!parameters.isNull()) {
        mutableRequest->setValue(std::string("application/json; charset=utf-8"), "Content-Type");
        mutableRequest->setHTTPBody(NSJSONSerialization::dataWithJSONObject(parameters, writingOptions_, error));
    }
    return mutableRequest;
}

std::shared_ptr<NKHTTPRequestSerializer> NKJSONRequestSerializer::newInstance() const {
    return std::make_shared<NKJSONRequestSerializer>();
}

// Only the base class's state is decoded, so the writing options stay 0.
std::shared_ptr<NKJSONRequestSerializer> NKJSONRequestSerializer::initWithCoder(NSCoder& decoder) {
    auto serializer = std::make_shared<NKJSONRequestSerializer>();
    serializer->decodeWithCoder(decoder);
    return serializer;
}
