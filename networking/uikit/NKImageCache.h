#pragma once
// NKImageCache: decoded pictures kept in memory, keyed by the absolute text
// of the request's URL, so that showing a picture again costs no transfer and
// no decoding. Requests that ask to ignore local data (policies 1 and 4)
// always miss; two requests for one URL with different headers share an
// entry. No count or cost limit is set; each picture costs the bytes of its
// decoded pixels, and with no memory warnings on this system the cache keeps
// them under its own ceiling, kDecodedByteCeiling (least recently used go
// first), instead of growing with every picture ever shown. Every few
// megabytes of pictures let go, the freed pages are handed back to the system
// in the background, so that resident memory stays flat.
//
// Another cache can be used by deriving from this class and overriding the
// two operations. Safe from any thread, as NSCache is.

#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/foundation/NSCache.h"

class NSURLRequest;
class UIImage;

class NKImageCache : public NSCache {
public:
    // About five screen pages of grid pictures (480 x 360 each): paging back
    // and forth near the current page stays served from memory.
    static constexpr std::size_t kDecodedByteCeiling = 48u * 1024 * 1024;

    NKImageCache();

    // nullptr on a miss, for a request without a URL, or when the request's
    // cache policy says to reload.
    virtual std::shared_ptr<UIImage> cachedImageForRequest(const NSURLRequest* request);
    // Nothing happens when either is null.
    virtual void cacheImage(const std::shared_ptr<UIImage>& image, const NSURLRequest* request);

private:
    // Bytes of pictures let go since the freed memory was last handed back.
    std::atomic<std::size_t> bytesLetGo_{0};
};
