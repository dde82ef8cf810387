#include "networking/uikit/NKImageCache.h"

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/UIImage.h"

namespace {

const std::string* cacheKey(const NSURLRequest* request) {
    if (!request || !request->URL()) return nullptr;
    return &request->URL()->absoluteString();
}

}  // namespace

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
    setObject(Value(image), *key);
}
