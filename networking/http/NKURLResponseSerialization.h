#pragma once
// NKURLResponseSerialization: what turns a finished request's response and
// body into the object its completion receives (raw data, JSON, an XML
// parser, a property list, an image). The object is a Value: null for none,
// an object reference for a parser or an image.
//
// A response that fails validation is reported through the optional error
// out-parameter; whether an object is still returned depends on the
// serializer. Serializers hold no locks and are not changed while in use, so
// several requests may use one from several threads at once. Serializers are
// archivable, so that managers and operations holding one can be archived.

#include <memory>
#include <optional>

#include "platform/foundation/NSCoding.h"

class NSData;
class NSError;
class NSURLResponse;
class Value;

class NKURLResponseSerialization : public NSCoding {
public:
    virtual ~NKURLResponseSerialization() = default;

    // `data` is nullopt when the request received no body at all.
    virtual Value responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response,
                                            const std::optional<NSData>& data,
                                            std::shared_ptr<NSError>* error = nullptr) = 0;
};
