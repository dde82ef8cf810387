#pragma once
// NKPropertyListResponseSerializer: accepts "application/x-plist" and reads
// the body as a property list (XML or binary; `format` is kept for callers
// and not used for reading). A read error reaches the caller with the
// validation error beneath it. Threading as its base.

#include <memory>
#include <set>
#include <string>

#include "networking/http/NKHTTPResponseSerializer.h"
#include "platform/foundation/NSPropertyListSerialization.h"

class NKPropertyListResponseSerializer : public NKHTTPResponseSerializer {
public:
    NKPropertyListResponseSerializer();
    static std::shared_ptr<NKPropertyListResponseSerializer> serializer();
    static std::shared_ptr<NKPropertyListResponseSerializer> serializerWithFormat(NSPropertyListFormat format,
                                                                                  NSPropertyListReadOptions options);
    // {"plist"}; kept for callers that choose a serializer by file name.
    static const std::set<std::string>& acceptablePathExtensions();

    NSPropertyListFormat format() const { return format_; }
    void setFormat(NSPropertyListFormat format) { format_ = format; }
    NSPropertyListReadOptions readOptions() const { return readOptions_; }
    void setReadOptions(NSPropertyListReadOptions options) { readOptions_ = options; }

    Value responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response, const std::optional<NSData>& data,
                                    std::shared_ptr<NSError>* error = nullptr) override;
    // A new serializer with the format and read options only.
    std::shared_ptr<NKHTTPResponseSerializer> copy() const override;

    // The base's keys, then "format" and "readOptions".
    void encodeWithCoder(NSCoder& coder) const override;
    static std::shared_ptr<NKPropertyListResponseSerializer> initWithCoder(NSCoder& decoder);

protected:
    std::shared_ptr<NKHTTPResponseSerializer> newInstance() const override;
    void decodeWithCoder(NSCoder& decoder) override;

private:
    NSPropertyListFormat format_ = NSPropertyListXMLFormat_v1_0;
    NSPropertyListReadOptions readOptions_ = 0;
};
