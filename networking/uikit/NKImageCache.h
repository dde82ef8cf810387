#pragma once
// NKImageCache: decoded pictures kept in memory, keyed by the absolute text
// of the request's URL, so that showing a picture again costs no transfer and
// no decoding. Requests that ask to ignore local data (policies 1 and 4)
// always miss; two requests for one URL with different headers share an
// entry. No count or cost limit is set (NSCache's own ceiling applies).
//
// Another cache can be used by deriving from this class and overriding the
// two operations. Safe from any thread, as NSCache is.

#include <memory>

#include "platform/foundation/NSCache.h"

class NSURLRequest;
class UIImage;

class NKImageCache : public NSCache {
public:
    // nullptr on a miss, for a request without a URL, or when the request's
    // cache policy says to reload.
    virtual std::shared_ptr<UIImage> cachedImageForRequest(const NSURLRequest* request);
    // Nothing happens when either is null.
    virtual void cacheImage(const std::shared_ptr<UIImage>& image, const NSURLRequest* request);
};
