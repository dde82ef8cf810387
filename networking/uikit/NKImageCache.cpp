#include "networking/uikit/NKImageCache.h"

#include <malloc.h>

#include <atomic>

#include "platform/foundation/Dispatch.h"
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

// Pictures are decoded on worker threads, so the allocator spreads their
// pixels and the decoder's scratch bitmaps over per-thread arenas, and what
// the cache lets go stays resident there, in holes between live blocks. A
// trim hands those free pages back; it walks every arena (tens of
// milliseconds), so it runs on a background queue, one at a time, about
// twice per screen page of pictures let go: rarer trims leave a sawtooth of
// resident memory as high as the batch.
constexpr std::size_t kBytesLetGoBetweenMemoryReturns = 4u * 1024 * 1024;

void returnFreedMemoryInTheBackground() {
    static std::atomic<bool> pending{false};
    if (pending.exchange(true)) return;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [] {
        malloc_trim(0);
        pending = false;
    });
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
    const std::size_t bytes = decodedByteCount(*image);
    // Whatever this entry pushes over the ceiling is let go by the cache.
    const std::size_t ceiling = totalCostLimit() ? totalCostLimit() : kDecodedByteCeiling;
    const std::size_t keptBefore = totalCost();
    setObject(Value(image), *key, bytes);
    if (keptBefore + bytes <= ceiling) return;
    if (bytesLetGo_.fetch_add(bytes) + bytes < kBytesLetGoBetweenMemoryReturns) return;
    bytesLetGo_ = 0;
    returnFreedMemoryInTheBackground();
}
