#pragma once
// SNUploadImage: a picture given as a request parameter. The client only
// needs its JPEG bytes; the drawing layer provides an implementation over its
// images, and anything else that can produce JPEG bytes may stand in.
// Implementations are immutable and may be read from any thread.

#include <optional>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"

class SNUploadImage : public NSObject {
public:
    // The picture as JPEG at `quality` (0 to 1); nullopt when it cannot be encoded.
    virtual std::optional<NSData> JPEGRepresentation(float quality) const = 0;
};
