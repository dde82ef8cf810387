#pragma once
// NKJSONRequestSerializer: the HTTP request serializer that sends the
// parameters of body methods as a JSON body ("application/json;
// charset=utf-8"); GET, HEAD and DELETE still put them into the URL. A
// parameter object JSON cannot hold fills the error out-parameter and the
// request goes without a body. Threading as its base.

#include <memory>

#include "networking/http/NKHTTPRequestSerializer.h"
#include "platform/foundation/NSJSONSerialization.h"

class NKJSONRequestSerializer : public NKHTTPRequestSerializer {
public:
    static std::shared_ptr<NKJSONRequestSerializer> serializer();
    static std::shared_ptr<NKJSONRequestSerializer> serializerWithWritingOptions(NSJSONWritingOptions options);

    NSJSONWritingOptions writingOptions() const { return writingOptions_; }
    void setWritingOptions(NSJSONWritingOptions options) { writingOptions_ = options; }
    // Kept for callers; nothing reads it.
    unsigned long format() const { return format_; }
    void setFormat(unsigned long format) { format_ = format; }

    std::shared_ptr<NSMutableURLRequest> requestBySerializingRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                     const Value& parameters,
                                                                     std::shared_ptr<NSError>* error = nullptr) override;

    // Archived as its base, under its own class name: the options are not kept.
    static std::shared_ptr<NKJSONRequestSerializer> initWithCoder(NSCoder& decoder);

protected:
    std::shared_ptr<NKHTTPRequestSerializer> newInstance() const override;

private:
    NSJSONWritingOptions writingOptions_ = 0;
    unsigned long format_ = 0;
};
