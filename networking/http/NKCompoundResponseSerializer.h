#pragma once
// NKCompoundResponseSerializer: asks its serializers in order and returns
// the first object one of them gives, with that serializer's error; when
// none gives one, it behaves as the plain HTTP serializer. Threading as its base.

#include <memory>
#include <vector>

#include "networking/http/NKHTTPResponseSerializer.h"

class NKCompoundResponseSerializer : public NKHTTPResponseSerializer {
public:
    using Serializers = std::vector<std::shared_ptr<NKHTTPResponseSerializer>>;

    static std::shared_ptr<NKCompoundResponseSerializer> compoundSerializerWithResponseSerializers(Serializers serializers);

    const Serializers& responseSerializers() const { return responseSerializers_; }
    void setResponseSerializers(Serializers serializers) { responseSerializers_ = std::move(serializers); }

    Value responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response, const std::optional<NSData>& data,
                                    std::shared_ptr<NSError>* error = nullptr) override;
    // A new compound sharing the same serializers.
    std::shared_ptr<NKHTTPResponseSerializer> copy() const override;

    // The base's keys, then "responseSerializers" (an array of serializers).
    void encodeWithCoder(NSCoder& coder) const override;
    static std::shared_ptr<NKCompoundResponseSerializer> initWithCoder(NSCoder& decoder);

protected:
    std::shared_ptr<NKHTTPResponseSerializer> newInstance() const override;
    // Entries that are not response serializers are dropped.
    void decodeWithCoder(NSCoder& decoder) override;

private:
    Serializers responseSerializers_;
};
