#pragma once
// Pictures from HTTP for image views. A load first looks in the image cache
// of the view's class (the process-wide default NKImageCache unless one was
// set for that class); on a miss the view shows the placeholder while an
// NKHTTPRequestOperation fetches the picture on a shared operation queue and
// decodes it there, off the main thread, within UIImage's pixel budget.
//
// Each view has at most one pending load: a new load, or
// cancelImageRequestOperation (a grid cell calls it when it is reused),
// cancels the previous one. Only the view's current load may change its
// picture, so a slow reply can never replace a newer one, even for the same
// URL. A cancelled load reports the cancellation error to its own failure
// block and leaves the picture alone; a body that is not a picture fails
// with the serializer's error and the placeholder stays.
//
// The default cache is emptied on a memory warning; a cache set with
// setSharedImageCache is not. All functions are for the main thread, and
// the blocks are called there.

#include <functional>
#include <memory>
#include <typeinfo>

#include "networking/uikit/NKImageCache.h"

class NKHTTPRequestOperation;
class NKImageResponseSerializer;
class NSError;
class NSHTTPURLResponse;
class NSOperationQueue;
class NSURL;
class NSURLRequest;
class UIImage;
class UIImageView;

// On a cache hit the request and response are null and the view's picture
// is left to the block.
using NKImageViewSuccessBlock =
    std::function<void(const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSHTTPURLResponse>& response,
                       const std::shared_ptr<UIImage>& image)>;
using NKImageViewFailureBlock =
    std::function<void(const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSHTTPURLResponse>& response,
                       const std::shared_ptr<NSError>& error)>;

// The cache of an image view class (typeid of the class); subclasses do not
// inherit a cache set for their base class.
std::shared_ptr<NKImageCache> sharedImageCache(const std::type_info& imageViewClass);
void setSharedImageCache(const std::type_info& imageViewClass, std::shared_ptr<NKImageCache> cache);

// The view's serializer; all views share one default until one is set.
std::shared_ptr<NKImageResponseSerializer> imageResponseSerializer(const std::shared_ptr<UIImageView>& view);
void setImageResponseSerializer(const std::shared_ptr<UIImageView>& view,
                                std::shared_ptr<NKImageResponseSerializer> serializer);

// A GET of `URL` that adds "image/*" to its "Accept" header, with no blocks.
void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::shared_ptr<NSURL>& URL,
                     const std::shared_ptr<UIImage>& placeholderImage = nullptr);
// The load described above. A null placeholder clears the picture while the
// load runs. Without a success block the view shows the picture itself.
void setImageWithURLRequest(const std::shared_ptr<UIImageView>& view, const std::shared_ptr<NSURLRequest>& request,
                            const std::shared_ptr<UIImage>& placeholderImage, NKImageViewSuccessBlock success = {},
                            NKImageViewFailureBlock failure = {});
void cancelImageRequestOperation(const std::shared_ptr<UIImageView>& view);

// The view's pending load (nullptr when none) and the queue all loads run on
// (no fixed width).
std::shared_ptr<NKHTTPRequestOperation> nk_imageRequestOperation(const std::shared_ptr<UIImageView>& view);
std::shared_ptr<NSOperationQueue> nk_sharedImageRequestOperationQueue();
