#include "networking/http/NKCompoundResponseSerializer.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

std::shared_ptr<NKCompoundResponseSerializer> NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
    Serializers serializers) {
    auto compound = std::make_shared<NKCompoundResponseSerializer>();
    compound->setResponseSerializers(std::move(serializers));
    return compound;
}

Value NKCompoundResponseSerializer::responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response,
                                                              const std::optional<NSData>& data,
                                                              std::shared_ptr<NSError>* error) {
    for (const auto& serializer : responseSerializers_) {
        if (!serializer) continue;
        std::shared_ptr<NSError> serializerError;
        Value object = serializer->responseObjectForResponse(response, data, &serializerError);
        if (!object.isNull()) {
            if (error) *error = errorWithUnderlyingError(serializerError, *error);
            return object;
        }
    }
    return NKHTTPResponseSerializer::responseObjectForResponse(response, data, error);
}

std::shared_ptr<NKHTTPResponseSerializer> NKCompoundResponseSerializer::copy() const {
    return compoundSerializerWithResponseSerializers(responseSerializers_);
}

std::shared_ptr<NKHTTPResponseSerializer> NKCompoundResponseSerializer::newInstance() const {
    return std::make_shared<NKCompoundResponseSerializer>();
}
