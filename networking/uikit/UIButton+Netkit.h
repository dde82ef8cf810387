#pragma once
// Button images (and background images) from HTTP. Each button has one
// pending image load and one pending background-image load, whatever the
// control state: a new load cancels the pending one of its kind, even for
// another state. The placeholder shows while the load runs; the picture is
// decoded off the main thread by a new NKImageResponseSerializer. There is
// no image cache.
//
// Only the button's current load may set its picture, so a load that ends
// after a newer one started (even for the same URL) changes nothing; a
// cancelled load reports the cancellation error to its failure block. Main
// thread only; the blocks are called there.

#include <functional>
#include <memory>

#include "platform/ui/UIControl.h"

class NKHTTPRequestOperation;
class NSError;
class NSHTTPURLResponse;
class NSOperationQueue;
class NSURL;
class NSURLRequest;
class UIButton;
class UIImage;

using NKButtonImageSuccessBlock =
    std::function<void(const std::shared_ptr<NSHTTPURLResponse>& response, const std::shared_ptr<UIImage>& image)>;
using NKButtonImageFailureBlock = std::function<void(const std::shared_ptr<NSError>& error)>;

// GETs of `URL` that add "image/*" to their "Accept" header, with no blocks.
void setImageForState(const std::shared_ptr<UIButton>& button, UIControlState state,
                      const std::shared_ptr<NSURL>& URL, const std::shared_ptr<UIImage>& placeholderImage = nullptr);
void setBackgroundImageForState(const std::shared_ptr<UIButton>& button, UIControlState state,
                                const std::shared_ptr<NSURL>& URL,
                                const std::shared_ptr<UIImage>& placeholderImage = nullptr);
// The loads. Without a success block the button shows a non-null picture itself.
void setImageForState(const std::shared_ptr<UIButton>& button, UIControlState state,
                      const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<UIImage>& placeholderImage,
                      NKButtonImageSuccessBlock success = {}, NKButtonImageFailureBlock failure = {});
void setBackgroundImageForState(const std::shared_ptr<UIButton>& button, UIControlState state,
                                const std::shared_ptr<NSURLRequest>& request,
                                const std::shared_ptr<UIImage>& placeholderImage,
                                NKButtonImageSuccessBlock success = {}, NKButtonImageFailureBlock failure = {});

void cancelImageRequestOperation(const std::shared_ptr<UIButton>& button);
void cancelBackgroundImageRequestOperation(const std::shared_ptr<UIButton>& button);

// The pending loads (nullptr when none) and the buttons' own queue (no fixed width).
std::shared_ptr<NKHTTPRequestOperation> nk_imageRequestOperation(const std::shared_ptr<UIButton>& button);
std::shared_ptr<NKHTTPRequestOperation> nk_backgroundImageRequestOperation(const std::shared_ptr<UIButton>& button);
std::shared_ptr<NSOperationQueue> nk_sharedButtonImageRequestOperationQueue();
