#pragma once
// SYItem: what the sharing kit shares: a page URL (type 0) or an image
// (type 1), with a title and a description. Every screen and sharer of the
// kit carries one. Title and description read as "" when unset, so URL
// building and composers always get a text.
//
// Main thread only; made with std::make_shared and shared by the screens
// that carry it.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"

class UIImage;

enum SYItemType : int {
    SYItemTypeURL = 0,
    SYItemTypeImage = 1,
};

class SYItem final : public NSObject {
public:
    // A URL item; nullopt leaves the URL unset (its sharing-page URL then
    // carries an empty "url=" value).
    static std::shared_ptr<SYItem> itemWithShareURL(std::optional<std::string> shareURL);
    // An image item; a null image is allowed (the dispatch refuses it).
    static std::shared_ptr<SYItem> itemWithShareImage(std::shared_ptr<UIImage> image);

    const std::optional<std::string>& shareURL() const { return shareURL_; }
    void setShareURL(std::optional<std::string> url) { shareURL_ = std::move(url); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // The item's description text ("" when unset).
    std::string description() const override { return description_; }
    void setDescription(std::string description) { description_ = std::move(description); }
    const std::shared_ptr<UIImage>& shareImage() const { return shareImage_; }
    void setShareImage(std::shared_ptr<UIImage> image) { shareImage_ = std::move(image); }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }

private:
    std::optional<std::string> shareURL_;
    std::string title_;
    std::string description_;
    std::shared_ptr<UIImage> shareImage_;
    int type_ = SYItemTypeURL;
};

using SYItemPtr = std::shared_ptr<SYItem>;
