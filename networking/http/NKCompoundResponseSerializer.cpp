/*
 * Registers the compound serializer with the coder so archives naming it decode through
 * initWithCoder, and implements its fallback chain. responseObjectForResponse walks
 * responseSerializers_ in stored order, skips null entries and stops at the first non-null object.
 * Only when every entry yields null does the base HTTP serializer answer, with the caller's own
 * error slot. Copies and archives carry the same list, and decoding rebuilds it after the base's
 * keys.
 */
#include "networking/http/NKCompoundResponseSerializer.h"

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

namespace {

const NSCodingRegistration registration("NKCompoundResponseSerializer", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKCompoundResponseSerializer::initWithCoder(decoder);
});

}  // namespace

std::shared_ptr<NKCompoundResponseSerializer> NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
    Serializers serializers) {
    auto compound = std::make_shared<NKCompoundResponseSerializer>();
    compound->setResponseSerializers(std::move(serializers));
    return compound;
}

Value NKCompoundResponseSerializer::responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response,
                                                              const std::optional<NSData>& data,
                                                              std::shared_ptr<NSError>* error) {
    // Order decides ties: with [JSON, image], a body both could read is always taken by JSON. The
    // error of a serializer that returned null is dropped with its local serializerError.
    for (const auto& serializer : responseSerializers_) {
        if (!serializer) continue;
        std::shared_ptr<NSError> serializerError;
        Value object = serializer->responseObjectForResponse(response, data, &serializerError);
        if (!object.isNull()) {
            // The winning serializer's error and whatever the caller's slot already held are
            // passed to errorWithUnderlyingError, and the result replaces that slot.
            if (error) *error = errorWithUnderlyingError(serializerError, *error);
            return object;
        }
    }
    return NKHTTPResponseSerializer::responseObjectForResponse(response, data, error);
}

std::shared_ptr<NKHTTPResponseSerializer> NKCompoundResponseSerializer::copy() const {
    // Only the vector is copied, so both compounds point to the same serializer objects.
    return compoundSerializerWithResponseSerializers(responseSerializers_);
}

std::shared_ptr<NKHTTPResponseSerializer> NKCompoundResponseSerializer::newInstance() const {
    return std::make_shared<NKCompoundResponseSerializer>();
}

void NKCompoundResponseSerializer::encodeWithCoder(NSCoder& coder) const {
    NKHTTPResponseSerializer::encodeWithCoder(coder);
    Value serializers = Value::array();
    for (const auto& serializer : responseSerializers_) serializers.append(Value(serializer));
    coder.encodeObject(serializers, "responseSerializers");
}

std::shared_ptr<NKCompoundResponseSerializer> NKCompoundResponseSerializer::initWithCoder(NSCoder& decoder) {
    auto serializer = std::make_shared<NKCompoundResponseSerializer>();
    serializer->decodeWithCoder(decoder);
    return serializer;
}

void NKCompoundResponseSerializer::decodeWithCoder(NSCoder& decoder) {
    NKHTTPResponseSerializer::decodeWithCoder(decoder);
    // Cleared first so that decoding into an object that already had serializers does not append
    // to them.
    responseSerializers_.clear();
    const Value serializers = decoder.decodeObjectForKey("responseSerializers");
    if (const auto* entries = serializers.ifArray())
        for (const Value& entry : *entries)
            if (auto serializer = entry.objectAs<NKHTTPResponseSerializer>()) responseSerializers_.push_back(serializer);
}
