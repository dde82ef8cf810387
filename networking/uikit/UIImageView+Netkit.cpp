#include "networking/uikit/UIImageView+Netkit.h"

#include <map>
#include <mutex>
#include <typeindex>

#include "networking/http/NKHTTPRequestOperation.h"
#include "networking/http/NKImageResponseSerializer.h"
#include "networking/uikit/PerViewState.h"
#include "platform/foundation/MemoryWarning.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIImageView.h"

namespace {

struct ImageViewLoad {
    std::shared_ptr<NKHTTPRequestOperation> operation;
    std::shared_ptr<NKImageResponseSerializer> serializer;
};

// Never destroyed: it holds loads that other threads still run while the process exits.
PerViewState<UIImageView, ImageViewLoad>& loads() {
    static ProcessLifetime<PerViewState<UIImageView, ImageViewLoad>> table;
    return *table;
}

std::shared_ptr<NKImageCache> defaultImageCache() {
    // Never destroyed: worker threads and reply blocks may still reach it while
    // the process exits. The memory-warning registration is held beside the
    // cache, so that it too stays reachable for the whole run.
    struct DefaultCache {
        std::shared_ptr<NKImageCache> cache = std::make_shared<NKImageCache>();
        NSNotificationToken memoryWarning;
    };
    static const DefaultCache* shared = [] {
        auto* made = new DefaultCache;
        made->memoryWarning = NSNotificationCenter::defaultCenter()->addObserverForName(
            UIApplicationDidReceiveMemoryWarningNotification, nullptr, NSOperationQueue::mainQueue(),
            [cache = made->cache](const NSNotification&) { cache->removeAllObjects(); });
        return made;
    }();
    return shared->cache;
}

std::shared_ptr<NKImageResponseSerializer> defaultSerializer() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* serializer =
        new std::shared_ptr<NKImageResponseSerializer>(NKImageResponseSerializer::serializer());
    return *serializer;
}

std::mutex classCachesMutex;
std::map<std::type_index, std::shared_ptr<NKImageCache>>& classCaches() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* caches = new std::map<std::type_index, std::shared_ptr<NKImageCache>>;
    return *caches;
}

bool isCurrentOperation(const std::shared_ptr<UIImageView>& view, const std::shared_ptr<NKHTTPRequestOperation>& operation) {
    const ImageViewLoad* load = loads().find(view);
    return load && load->operation == operation;
}

}  // namespace

std::shared_ptr<NKImageCache> sharedImageCache(const std::type_info& imageViewClass) {
    {
        std::lock_guard lock(classCachesMutex);
        auto found = classCaches().find(std::type_index(imageViewClass));
        if (found != classCaches().end() && found->second) return found->second;
    }
    return defaultImageCache();
}

void setSharedImageCache(const std::type_info& imageViewClass, std::shared_ptr<NKImageCache> cache) {
    std::lock_guard lock(classCachesMutex);
    classCaches()[std::type_index(imageViewClass)] = std::move(cache);
}

std::shared_ptr<NKImageResponseSerializer> imageResponseSerializer(const std::shared_ptr<UIImageView>& view) {
    const ImageViewLoad* load = view ? loads().find(view) : nullptr;
    return load && load->serializer ? load->serializer : defaultSerializer();
}

void setImageResponseSerializer(const std::shared_ptr<UIImageView>& view,
                                std::shared_ptr<NKImageResponseSerializer> serializer) {
    if (view) loads()[view].serializer = std::move(serializer);
}

void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::shared_ptr<NSURL>& URL,
                     const std::shared_ptr<UIImage>& placeholderImage) {
    auto request = NSMutableURLRequest::requestWithURL(URL);
    request->addValue("image/*", "Accept");
    setImageWithURLRequest(view, request, placeholderImage);
}

void setImageWithURLRequest(const std::shared_ptr<UIImageView>& view, const std::shared_ptr<NSURLRequest>& request,
                            const std::shared_ptr<UIImage>& placeholderImage, NKImageViewSuccessBlock success,
                            NKImageViewFailureBlock failure) {
    if (!view || !request) return;
    cancelImageRequestOperation(view);

    if (auto cached = sharedImageCache(typeid(*view))->cachedImageForRequest(request.get())) {
        if (success)
            success(nullptr, nullptr, cached);
        else
            view->setImage(cached);
        return;
    }

    view->setImage(placeholderImage);
    auto operation = std::make_shared<NKHTTPRequestOperation>(request);
    operation->setResponseSerializer(imageResponseSerializer(view));
    loads()[view].operation = operation;

    // The operation must not keep the view alive, and only the view's current
    // operation may change its picture: a cancelled or superseded load that
    // still finishes would otherwise put an older picture over a newer one.
    std::weak_ptr<UIImageView> weakView = view;
    operation->setCompletionBlockWithSuccess(
        [weakView, request, success](const std::shared_ptr<NKHTTPRequestOperation>& finished, const Value& object) {
            auto strongView = weakView.lock();
            if (!strongView) return;
            auto image = object.objectAs<UIImage>();
            if (isCurrentOperation(strongView, finished)) {
                loads()[strongView].operation.reset();
                if (success)
                    success(request, finished->response(), image);
                else if (image)
                    strongView->setImage(image);
            }
            if (image) sharedImageCache(typeid(*strongView))->cacheImage(image, request.get());
        },
        [weakView, request, failure](const std::shared_ptr<NKHTTPRequestOperation>& finished,
                                     const std::shared_ptr<NSError>& error) {
            auto strongView = weakView.lock();
            if (!strongView) return;
            const bool current = isCurrentOperation(strongView, finished);
            if (current) loads()[strongView].operation.reset();
            // A cancelled load still tells its own caller why it ended.
            if (failure && (current || finished->isCancelled())) failure(request, finished->response(), error);
        });
    nk_sharedImageRequestOperationQueue()->addOperation(operation);
}

void cancelImageRequestOperation(const std::shared_ptr<UIImageView>& view) {
    ImageViewLoad* load = view ? loads().find(view) : nullptr;
    if (!load || !load->operation) return;
    auto operation = std::move(load->operation);
    load->operation.reset();
    operation->cancel();
}

std::shared_ptr<NKHTTPRequestOperation> nk_imageRequestOperation(const std::shared_ptr<UIImageView>& view) {
    const ImageViewLoad* load = view ? loads().find(view) : nullptr;
    return load ? load->operation : nullptr;
}

std::shared_ptr<NSOperationQueue> nk_sharedImageRequestOperationQueue() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* queue = new std::shared_ptr<NSOperationQueue>([] {
        auto made = std::make_shared<NSOperationQueue>();
        made->setMaxConcurrentOperationCount(NSOperationQueueDefaultMaxConcurrentOperationCount);
        return made;
    }());
    return *queue;
}
