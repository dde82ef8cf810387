// links: networking
// The HTTP response serializers (plain, JSON, XML parser, property list,
// image, and a compound of them all) over a made-up response. The input gives,
// in order: a byte choosing the serializer, a byte for the status code (100
// to 610), a byte saying whether there is a body at all, then a line with the
// "Content-Type" field, a line with the "Content-Length" field, and the body.
// Checked: a status outside 200-299 always gives an error, and each
// serializer gives only the kind of object it makes. An XML parser given back
// is run to the end; images decode under a 256 × 256 pixel budget.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "networking/http/NKCompoundResponseSerializer.h"
#include "networking/http/NKImageResponseSerializer.h"
#include "networking/http/NKJSONResponseSerializer.h"
#include "networking/http/NKPropertyListResponseSerializer.h"
#include "networking/http/NKXMLParserResponseSerializer.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSXMLParser.h"
#include "platform/graphics/UIImage.h"

namespace {

enum class Kind { plain, json, xml, propertyList, image, compound, count };

std::shared_ptr<NKHTTPResponseSerializer> serializerOfKind(Kind kind) {
    switch (kind) {
    case Kind::json: return NKJSONResponseSerializer::serializer();
    case Kind::xml: return NKXMLParserResponseSerializer::serializer();
    case Kind::propertyList: return NKPropertyListResponseSerializer::serializer();
    case Kind::image: return NKImageResponseSerializer::serializer();
    case Kind::compound:
        return NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
            {NKJSONResponseSerializer::serializer(), NKXMLParserResponseSerializer::serializer(),
             NKPropertyListResponseSerializer::serializer(), NKImageResponseSerializer::serializer()});
    default: return NKHTTPResponseSerializer::serializer();
    }
}

void checkObjectKind(Kind kind, const Value& object) {
    if (object.isNull()) return;
    switch (kind) {
    case Kind::plain: fuzzCheck(object.isData(), "the plain serializer gives data"); break;
    case Kind::xml: fuzzCheck(object.objectAs<NSXMLParser>() != nullptr, "the XML serializer gives a parser"); break;
    case Kind::image: fuzzCheck(object.objectAs<UIImage>() != nullptr, "the image serializer gives an image"); break;
    case Kind::json:
    case Kind::propertyList: fuzzCheck(!object.isObject(), "a decoded body holds no objects"); break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UIImage::setMaximumPixelCount(256 * 256);
    FuzzInput input(data, size);
    const auto kind = static_cast<Kind>(input.takeByte() % static_cast<uint8_t>(Kind::count));
    const long statusCode = 100 + 2 * long(input.takeByte());
    const bool hasBody = (input.takeByte() & 1) == 0;
    HTTPHeaderFields fields;
    fields.set("Content-Type", input.takeLine());
    fields.set("Content-Length", input.takeLine());
    const std::string_view body = input.rest();

    static const auto URL = NSURL::URLWithString("http://127.0.0.1/reply");
    const auto response = std::make_shared<NSHTTPURLResponse>(URL, statusCode, "HTTP/1.1", fields);
    (void)response->description();
    std::optional<NSData> bodyData;
    if (hasBody) bodyData = NSData(body.data(), body.size());

    std::shared_ptr<NSError> error;
    const Value object = serializerOfKind(kind)->responseObjectForResponse(response, bodyData, &error);
    if (statusCode < 200 || statusCode > 299) fuzzCheck(error != nullptr, "a status outside 200-299 is an error");
    checkObjectKind(kind, object);
    if (auto parser = object.objectAs<NSXMLParser>()) (void)parser->parse();
    return 0;
}
