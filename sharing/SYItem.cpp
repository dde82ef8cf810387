/*
 * Builds an SYItem of one kind. Each factory sets the type tag and only the matching payload; the
 * title and description stay empty until set.
 */
#include "sharing/SYItem.h"

#include "platform/graphics/UIImage.h"

std::shared_ptr<SYItem> SYItem::itemWithShareURL(std::optional<std::string> shareURL) {
    auto item = std::make_shared<SYItem>();
    item->type_ = SYItemTypeURL;
    item->shareURL_ = std::move(shareURL);
    return item;
}

std::shared_ptr<SYItem> SYItem::itemWithShareImage(std::shared_ptr<UIImage> image) {
    auto item = std::make_shared<SYItem>();
    item->type_ = SYItemTypeImage;
    item->shareImage_ = std::move(image);
    return item;
}
