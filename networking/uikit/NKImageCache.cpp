#include "networking/uikit/NKImageCache.h"

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"

namespace {

const std::string* cacheKey(const NSURLRequest* request) {
    if (!request || !request->URL()) return nullptr;
    return &request->URL()->absoluteString();
}

// What the picture holds in memory: its pixels, and those of every frame
// of an animated picture.
std::size_t decodedByteCount(const UIImage& image) {
    auto bytesOf = [](const CGImageRef& bitmap) { return bitmap ? bitmap->bytesPerRow() * bitmap->height() : 0; };
    std::size_t bytes = bytesOf(image.CGImage());
    for (const auto& frame : image.images())
        if (frame && frame->CGImage() != image.CGImage()) bytes += bytesOf(frame->CGImage());
    return bytes;
}

}  // namespace

NKImageCache::NKImageCache() : NSCache(kDecodedByteCeiling) {}

std::shared_ptr<UIImage> NKImageCache::cachedImageForRequest(const NSURLRequest* request) {
    const std::string* key = cacheKey(request);
    if (!key) return nullptr;
    switch (request->cachePolicy()) {
    case NSURLRequestReloadIgnoringLocalCacheData:
    case NSURLRequestReloadIgnoringLocalAndRemoteCacheData:
        return nullptr;
    default:
        return objectForKey(*key).objectAs<UIImage>();
    }
}

void NKImageCache::cacheImage(const std::shared_ptr<UIImage>& image, const NSURLRequest* request) {
    const std::string* key = cacheKey(request);
    if (!image || !key) return;
    setObject(Value(image), *key, decodedByteCount(*image));
}
