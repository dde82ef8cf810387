#pragma once
// NKXMLParserResponseSerializer: accepts "application/xml" and "text/xml"
// and returns a new, not yet started NSXMLParser over the body (an object
// reference in the Value), so the caller chooses the delegate and the thread
// that parses. A refused content type on a non-empty body gives no parser; a
// refused status code still gives one, with the error set. Threading as its base.

#include <memory>

#include "networking/http/NKHTTPResponseSerializer.h"

class NKXMLParserResponseSerializer : public NKHTTPResponseSerializer {
public:
    NKXMLParserResponseSerializer();
    static std::shared_ptr<NKXMLParserResponseSerializer> serializer();

    Value responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response, const std::optional<NSData>& data,
                                    std::shared_ptr<NSError>* error = nullptr) override;

    // Archived as its base, under its own class name.
    static std::shared_ptr<NKXMLParserResponseSerializer> initWithCoder(NSCoder& decoder);

protected:
    std::shared_ptr<NKHTTPResponseSerializer> newInstance() const override;
};
