#pragma once
// Bar button items that call a block when tapped, with the item as argument.
// The item is its own target (action "_handleAction:") and keeps the block
// as an associated value, so the block lives exactly as long as the item.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UIBarButtonItem.h"

struct UIBarButtonItemBlockExtras {
    using Handler = std::function<void(UIBarButtonItem& item)>;

    static std::shared_ptr<UIBarButtonItem> itemWithBarButtonSystemItem(UIBarButtonSystemItem systemItem,
                                                                        Handler handler);
    static std::shared_ptr<UIBarButtonItem> itemWithImage(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                                          Handler handler);
    static std::shared_ptr<UIBarButtonItem> itemWithTitle(std::string title, UIBarButtonItemStyle style,
                                                          Handler handler);
    // The item's block; empty when none was set.
    static Handler handler(const UIBarButtonItem& item);
};
