#pragma once
// NKPropertyListRequestSerializer: the HTTP request serializer that sends
// the parameters of body methods as a property-list body
// ("application/x-plist; charset=utf-8", XML form by default); GET, HEAD and
// DELETE still put them into the URL. A parameter object a property list
// cannot hold fills the error out-parameter. Threading as its base.

#include <memory>

#include "networking/http/NKHTTPRequestSerializer.h"
#include "platform/foundation/NSPropertyListSerialization.h"

class NKPropertyListRequestSerializer : public NKHTTPRequestSerializer {
public:
    static std::shared_ptr<NKPropertyListRequestSerializer> serializer();
    static std::shared_ptr<NKPropertyListRequestSerializer> serializerWithFormat(NSPropertyListFormat format,
                                                                                 NSPropertyListWriteOptions options);

    NSPropertyListFormat format() const { return format_; }
    void setFormat(NSPropertyListFormat format) { format_ = format; }
    NSPropertyListWriteOptions writeOptions() const { return writeOptions_; }
    void setWriteOptions(NSPropertyListWriteOptions options) { writeOptions_ = options; }

    std::shared_ptr<NSMutableURLRequest> requestBySerializingRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                     const Value& parameters,
                                                                     std::shared_ptr<NSError>* error = nullptr) override;
    // A new serializer with the format and write options only.
    std::shared_ptr<NKHTTPRequestSerializer> copy() const override;

    // The base's keys, then "format" and "writeOptions".
    void encodeWithCoder(NSCoder& coder) const override;
    static std::shared_ptr<NKPropertyListRequestSerializer> initWithCoder(NSCoder& decoder);

protected:
    std::shared_ptr<NKHTTPRequestSerializer> newInstance() const override;
    void decodeWithCoder(NSCoder& decoder) override;

private:
    NSPropertyListFormat format_ = NSPropertyListXMLFormat_v1_0;
    NSPropertyListWriteOptions writeOptions_ = 0;
};
