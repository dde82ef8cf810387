/*
 * Makes bar button items that call a block when tapped. Each factory builds an item and passes it
 * to withHandler, which boxes the block as the item's associated value under kHandlerKey and makes
 * the item its own target. The tap closure looks the block up again through handler on every tap,
 * so a block stored later under the same key is the one that runs. handler reads the block back by
 * unboxing it through std::any.
 */
#include "networking/blocks/UIBarButtonItem+BlockExtras.h"

#include "networking/blocks/BXHandlerBox.h"
#include "platform/runtime/AssociatedObjects.h"

namespace {

// Only the address of this variable matters: it is the association key.
char kHandlerKey;

std::shared_ptr<UIBarButtonItem> withHandler(std::shared_ptr<UIBarButtonItem> item,
                                             UIBarButtonItemBlockExtras::Handler handler) {
    objc_setAssociatedObject(*item, &kHandlerKey, std::make_shared<BXHandlerBox>(std::move(handler)),
                             OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    std::weak_ptr<UIBarButtonItem> weak = item;
    // The item is captured weakly so the closure never keeps it alive; a tap that arrives after
    // the item is gone does nothing.
    item->setTarget(item, "_handleAction:", [weak](const std::shared_ptr<NSObject>&, UIEvent*) {
        auto strong = weak.lock();
        if (!strong) return;
        if (auto handler = UIBarButtonItemBlockExtras::handler(*strong)) handler(*strong);
    });
    return item;
}

}  // namespace

std::shared_ptr<UIBarButtonItem> UIBarButtonItemBlockExtras::itemWithBarButtonSystemItem(
    UIBarButtonSystemItem systemItem, Handler handler) {
    return withHandler(std::make_shared<UIBarButtonItem>(systemItem), std::move(handler));
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItemBlockExtras::itemWithImage(std::shared_ptr<UIImage> image,
                                                                           UIBarButtonItemStyle style,
                                                                           Handler handler) {
    return withHandler(std::make_shared<UIBarButtonItem>(std::move(image), style), std::move(handler));
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItemBlockExtras::itemWithTitle(std::string title,
                                                                           UIBarButtonItemStyle style,
                                                                           Handler handler) {
    return withHandler(std::make_shared<UIBarButtonItem>(std::move(title), style), std::move(handler));
}

UIBarButtonItemBlockExtras::Handler UIBarButtonItemBlockExtras::handler(const UIBarButtonItem& item) {
    auto box = std::dynamic_pointer_cast<BXHandlerBox>(objc_getAssociatedObject(item, &kHandlerKey));
    if (!box) return {};
    // any_cast on a pointer gives null when the box holds some other type, so the caller gets an
    // empty handler instead of an exception.
    const auto* handler = std::any_cast<Handler>(&box->handler);
    return handler ? *handler : Handler();
}
