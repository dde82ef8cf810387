#pragma once
// NKJSONResponseSerializer: accepts "application/json", "text/json" and
// "text/javascript" and decodes the body as JSON: text in the response's
// character set (else stringEncoding), then UTF-8, then the JSON reader. A
// body that is empty or a single space gives no object and no error; a
// parse error reaches the caller with the validation error beneath it.
// Threading as its base.

#include <memory>

#include "networking/http/NKHTTPResponseSerializer.h"
#include "platform/foundation/NSJSONSerialization.h"

class NKJSONResponseSerializer : public NKHTTPResponseSerializer {
public:
    NKJSONResponseSerializer();
    static std::shared_ptr<NKJSONResponseSerializer> serializer();
    static std::shared_ptr<NKJSONResponseSerializer> serializerWithReadingOptions(NSJSONReadingOptions options);

    NSJSONReadingOptions readingOptions() const { return readingOptions_; }
    void setReadingOptions(NSJSONReadingOptions options) { readingOptions_ = options; }

    Value responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response, const std::optional<NSData>& data,
                                    std::shared_ptr<NSError>* error = nullptr) override;
    // A new JSON serializer with the reading options only.
    std::shared_ptr<NKHTTPResponseSerializer> copy() const override;

    // The base's keys, then "readingOptions".
    void encodeWithCoder(NSCoder& coder) const override;
    static std::shared_ptr<NKJSONResponseSerializer> initWithCoder(NSCoder& decoder);

protected:
    std::shared_ptr<NKHTTPResponseSerializer> newInstance() const override;
    void decodeWithCoder(NSCoder& decoder) override;

private:
    NSJSONReadingOptions readingOptions_ = 0;
};
