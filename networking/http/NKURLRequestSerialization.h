#pragma once
// NKURLRequestSerialization: what builds the requests of an operation
// manager: a request and a parameter object in, a new request out, with the
// parameters encoded into it. A null Value stands for no parameters.
//
// Serializers report failures (a parameter object their format cannot
// write) through the optional error out-parameter and still return the
// request; they are configured once and then used from the building thread.
// Serializers are archivable, so that the managers holding one can be archived.

#include <memory>

#include "platform/foundation/NSCoding.h"

class NSError;
class NSMutableURLRequest;
class NSURLRequest;
class Value;

class NKURLRequestSerialization : public NSCoding {
public:
    virtual ~NKURLRequestSerialization() = default;

    virtual std::shared_ptr<NSMutableURLRequest> requestBySerializingRequest(
        const std::shared_ptr<NSURLRequest>& request, const Value& parameters,
        std::shared_ptr<NSError>* error = nullptr) = 0;
};
