/*
 * Loads button images and background images over HTTP, keeping at most one pending operation of
 * each kind per button in a process-wide table. load cancels the slot's previous operation, shows
 * the placeholder, records the new operation in the slot and adds it to the shared button queue.
 * Its completion blocks hold the button weakly and act only while the slot still holds that same
 * operation. The image and background paths share this code, told apart by a member pointer to the
 * slot and a member pointer to the UIButton setter; the cancel and query functions read the same
 * table.
 */
#include "networking/uikit/UIButton+Netkit.h"

#include "networking/http/NKHTTPRequestOperation.h"
#include "networking/http/NKImageResponseSerializer.h"
#include "networking/uikit/PerViewState.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIButton.h"

namespace {

// One slot per kind of picture, shared by all control states, so a background load for one state
// replaces a background load pending for another state.
struct ButtonLoads {
    std::shared_ptr<NKHTTPRequestOperation> image;
    std::shared_ptr<NKHTTPRequestOperation> background;
};

// Never destroyed: it holds loads that other threads still run while the process exits.
PerViewState<UIButton, ButtonLoads>& loads() {
    static ProcessLifetime<PerViewState<UIButton, ButtonLoads>> table;
    return *table;
}

using Slot = std::shared_ptr<NKHTTPRequestOperation> ButtonLoads::*;
using Setter = void (UIButton::*)(const std::shared_ptr<UIImage>&, UIControlState);

std::shared_ptr<NSURLRequest> imageRequest(const std::shared_ptr<NSURL>& URL) {
    auto request = NSMutableURLRequest::requestWithURL(URL);
    request->addValue("image/*", "Accept");
    return request;
}

// The slot is emptied before cancel() is called, so when the cancelled operation's failure block
// runs, isCurrent finds it no longer current. A null button, or one with nothing pending in this
// slot, does nothing.
void cancel(const std::shared_ptr<UIButton>& button, Slot slot) {
    ButtonLoads* pending = button ? loads().find(button) : nullptr;
    if (!pending || !(pending->*slot)) return;
    auto operation = std::move(pending->*slot);
    (pending->*slot).reset();
    operation->cancel();
}

void load(const std::shared_ptr<UIButton>& button, UIControlState state, const std::shared_ptr<NSURLRequest>& request,
          const std::shared_ptr<UIImage>& placeholderImage, NKButtonImageSuccessBlock success,
          NKButtonImageFailureBlock failure, Slot slot, Setter set) {
    // A null button or request starts nothing and leaves any pending load running.
    if (!button || !request) return;
    cancel(button, slot);
    ((*button).*set)(placeholderImage, state);

    auto operation = std::make_shared<NKHTTPRequestOperation>(request);
    operation->setResponseSerializer(NKImageResponseSerializer::serializer());
    // operator[] creates the button's entry on its first load. The slot is written before the
    // completion blocks are set, so isCurrent compares against this operation from the start.
    loads()[button].*slot = operation;

    // Only the button's current load may set its picture: a superseded load
    // that still finishes would otherwise show an older picture.
    std::weak_ptr<UIButton> weakButton = button;
    // True only while the slot still holds exactly this operation; after a newer load or a cancel
    // it is false.
    auto isCurrent = [slot](const std::shared_ptr<UIButton>& strong, const std::shared_ptr<NKHTTPRequestOperation>& op) {
        ButtonLoads* pending = loads().find(strong);
        return pending && pending->*slot == op;
    };
    operation->setCompletionBlockWithSuccess(
        [weakButton, state, success, slot, set, isCurrent](const std::shared_ptr<NKHTTPRequestOperation>& finished,
                                                           const Value& object) {
            auto strong = weakButton.lock();
            // Stops when the button is gone or the load was superseded; the success block is not
            // called in either case.
            if (!strong || !isCurrent(strong, finished)) return;
            (loads()[strong].*slot).reset();
            auto image = object.objectAs<UIImage>();
            // With a success block a null image is passed on as is; without one a null image
            // leaves the placeholder showing.
            if (success)
                success(finished->response(), image);
            else if (image)
                ((*strong).*set)(image, state);
        },
        [weakButton, failure, slot, isCurrent](const std::shared_ptr<NKHTTPRequestOperation>& finished,
                                               const std::shared_ptr<NSError>& error) {
            auto strong = weakButton.lock();
            if (!strong) return;
            const bool current = isCurrent(strong, finished);
            if (current) (loads()[strong].*slot).reset();
            // Example: load A is cancelled by a newer load B. A is no longer current but is
            // cancelled, so A's failure block still gets the error, and B's slot is left alone. If
            // A failed on its own without being cancelled, nothing is reported.
            if (failure && (current || finished->isCancelled())) failure(error);
        });
    nk_sharedButtonImageRequestOperationQueue()->addOperation(operation);
}

}  // namespace

void setImageForState(const std::shared_ptr<UIButton>& button, UIControlState state, const std::shared_ptr<NSURL>& URL,
                      const std::shared_ptr<UIImage>& placeholderImage) {
    setImageForState(button, state, imageRequest(URL), placeholderImage);
}

void setBackgroundImageForState(const std::shared_ptr<UIButton>& button, UIControlState state,
                                const std::shared_ptr<NSURL>& URL, const std::shared_ptr<UIImage>& placeholderImage) {
    setBackgroundImageForState(button, state, imageRequest(URL), placeholderImage);
}

void setImageForState(const std::shared_ptr<UIButton>& button, UIControlState state,
                      const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<UIImage>& placeholderImage,
                      NKButtonImageSuccessBlock success, NKButtonImageFailureBlock failure) {
    load(button, state, request, placeholderImage, std::move(success), std::move(failure), &ButtonLoads::image,
         &UIButton::setImage);
}

void setBackgroundImageForState(const std::shared_ptr<UIButton>& button, UIControlState state,
                                const std::shared_ptr<NSURLRequest>& request,
                                const std::shared_ptr<UIImage>& placeholderImage, NKButtonImageSuccessBlock success,
                                NKButtonImageFailureBlock failure) {
    load(button, state, request, placeholderImage, std::move(success), std::move(failure), &ButtonLoads::background,
         &UIButton::setBackgroundImage);
}

void cancelImageRequestOperation(const std::shared_ptr<UIButton>& button) { cancel(button, &ButtonLoads::image); }

void cancelBackgroundImageRequestOperation(const std::shared_ptr<UIButton>& button) {
    cancel(button, &ButtonLoads::background);
}

std::shared_ptr<NKHTTPRequestOperation> nk_imageRequestOperation(const std::shared_ptr<UIButton>& button) {
    const ButtonLoads* pending = button ? loads().find(button) : nullptr;
    return pending ? pending->image : nullptr;
}

std::shared_ptr<NKHTTPRequestOperation> nk_backgroundImageRequestOperation(const std::shared_ptr<UIButton>& button) {
    const ButtonLoads* pending = button ? loads().find(button) : nullptr;
    return pending ? pending->background : nullptr;
}

// Created on the first call and then shared by every button load; its width comes from the default
// maximum operation count.
std::shared_ptr<NSOperationQueue> nk_sharedButtonImageRequestOperationQueue() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* queue = new std::shared_ptr<NSOperationQueue>([] {
        auto made = std::make_shared<NSOperationQueue>();
        made->setMaxConcurrentOperationCount(NSOperationQueueDefaultMaxConcurrentOperationCount);
        return made;
    }());
    return *queue;
}
