/*
 * Implements bar button items. An item holds a custom view, a system item, a title or an image,
 * along with style, tint, width, per-state title attributes and an optional target-action. barView
 * builds a private control once and reuses it. That control draws the bezel and the title or
 * image, and on touch up inside it reaches back through a weak pointer to sendAction. Every setter
 * ends in changed(), which refreshes the built button and then calls the change handler. Missing
 * title attributes and tint fall back to the shared appearance proxy, which is itself an item.
 */
#include "platform/ui/UIBarButtonItem.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITextAttributes.h"

namespace {

// Height of every built button; both sizeThatFits and barView use it.
constexpr CGFloat kButtonHeight = 30;
// Added on each side of the measured title or image width.
constexpr CGFloat kHorizontalPadding = 10;
// Floor on the padded width: an empty title measures 0 + 20 and still gets 30.
constexpr CGFloat kMinimumWidth = 30;

// The item's own button: its title or image on a bezel for the bordered
// styles, sending the item's action on touch up inside.
class UIBarButtonItemView final : public UIControl {
public:
    // Keeps a plain pointer to its item. The item owns this view through buttonView_ and calls
    // detach from its destructor. After that, titleFont, titleColour, shownTitle, sizeThatFits and
    // drawRect fall back to defaults or draw nothing.
    explicit UIBarButtonItemView(UIBarButtonItem& item) : item_(&item) {
        setOpaque(false);
        setContentMode(UIViewContentModeRedraw);
    }

    void detach() { item_ = nullptr; }

    std::shared_ptr<UIFont> titleFont() const {
        if (!item_) return UIFont::boldSystemFontOfSize(12);
        // The attributes for the control's current state. The item falls back to its normal-state
        // entry and then to the appearance proxy.
        const ValueDictionary attributes = item_->titleTextAttributesForState(state());
        if (const Value* value = attributes.find(UITextAttributeFont))
            if (auto font = value->objectAs<UIFont>())
                // A size of 0 stands for the bar's usual size.
                return font->pointSize() > 0 ? font : font->fontWithSize(12);
        return UIFont::boldSystemFontOfSize(12);
    }

    std::shared_ptr<UIColor> titleColour() const {
        if (item_) {
            const ValueDictionary attributes = item_->titleTextAttributesForState(state());
            if (const Value* value = attributes.find(UITextAttributeTextColor))
                if (auto colour = value->objectAs<UIColor>()) return colour;
        }
        return UIColor::whiteColor();
    }

    // A system item always shows its fixed title, even if it has an image. An image item shows no
    // title.
    std::string shownTitle() const {
        if (!item_) return "";
        if (item_->isSystemItem()) return UIBarButtonItem::titleForSystemItem(item_->systemItem());
        return item_->image() ? "" : item_->title();
    }

    CGSize sizeThatFits(CGSize) const override {
        if (!item_) return CGSizeZero;
        CGFloat width = 0;
        // Measures the image for non-system image items and the shown title otherwise. For
        // example, a 25-point title gives 25 + 20 = 45.
        if (auto image = item_->image(); image && !item_->isSystemItem()) width = image->size().width;
        else width = sizeWithFont(shownTitle(), titleFont()).width;
        width = std::max(kMinimumWidth, width + 2 * kHorizontalPadding);
        // A width set on the item overrides the measured one. It is then rounded up, so 40.3 gives
        // 41.
        if (item_->width() > 0) width = item_->width();
        return CGSizeMake(std::ceil(width), kButtonHeight);
    }

    void drawRect(CGRect) override {
        auto context = UIGraphicsGetCurrentContext();
        if (!context || !item_) return;
        const CGRect b = bounds();
        context->saveGState();
        // The dimming is undone by restoreGState at the end, together with any fill colour set
        // below.
        if (!isEnabled()) context->setAlpha(0.5);
        // Bordered and Done styles fill a rounded bezel in the tint colour. Without a tint, Done
        // uses blue and other styles use dark grey, and a highlighted button always turns near
        // black. Plain items draw only a faint highlight while pressed.
        if (item_->style() != UIBarButtonItemStylePlain) {
            std::shared_ptr<UIColor> bezel = item_->tintColor();
            if (!bezel)
                bezel = item_->style() == UIBarButtonItemStyleDone ? UIColor::colorWithRed(0.16, 0.37, 0.78, 1)
                                                                   : UIColor::colorWithWhite(0.3, 1);
            if (isHighlighted()) bezel = UIColor::colorWithWhite(0.1, 1);
            bezel->setFill();
            UIBezierPath::bezierPathWithRoundedRect(CGRectInset(b, 0.5, 0.5), 5)->fill();
        } else if (isHighlighted()) {
            UIColor::colorWithWhite(1, 0.25)->setFill();
            UIBezierPath::bezierPathWithRoundedRect(b, 5)->fill();
        }
        if (auto image = item_->image(); image && !item_->isSystemItem()) {
            // The image is centred unscaled in the bounds minus imageInsets.
            const CGRect inner = UIEdgeInsetsInsetRect(b, item_->imageInsets());
            image->drawInRect(UIImageView::rectForContentMode(UIViewContentModeCenter, image->size(), inner));
        } else {
            const std::string title = shownTitle();
            auto font = titleFont();
            // Centres the text line vertically, rounded down: a height of 30 and a line height of
            // 15 give a top of 7. It keeps a margin of 4 points on each side, and the width is
            // clamped at 0 for very narrow buttons.
            const CGFloat top = std::floor((b.size.height - font->lineHeight()) / 2);
            titleColour()->setFill();
            drawInRect(title, CGRectMake(4, top, std::max<CGFloat>(0, b.size.width - 8), font->lineHeight()), font,
                       NSLineBreakByTruncatingTail, NSTextAlignmentCenter);
        }
        context->restoreGState();
    }

private:
    UIBarButtonItem* item_;
};

}  // namespace

// System items are bordered, except Done, which takes the Done style. An action is stored only
// when a target or a perform function is given. Otherwise target() is null, action() is empty and
// sendAction returns false.
UIBarButtonItem::UIBarButtonItem(UIBarButtonSystemItem systemItem, const std::shared_ptr<NSObject>& target,
                                 std::string action, UITargetAction::Perform perform)
    : systemItem_(systemItem), isSystemItem_(true), style_(UIBarButtonItemStyleBordered) {
    if (systemItem == UIBarButtonSystemItemDone) style_ = UIBarButtonItemStyleDone;
    if (target || perform) action_.emplace(target, std::move(action), std::move(perform));
}

UIBarButtonItem::UIBarButtonItem(std::string title, UIBarButtonItemStyle style,
                                 const std::shared_ptr<NSObject>& target, std::string action,
                                 UITargetAction::Perform perform)
    : title_(std::move(title)), style_(style) {
    if (target || perform) action_.emplace(target, std::move(action), std::move(perform));
}

UIBarButtonItem::UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                 const std::shared_ptr<NSObject>& target, std::string action,
                                 UITargetAction::Perform perform)
    : image_(std::move(image)), style_(style) {
    if (target || perform) action_.emplace(target, std::move(action), std::move(perform));
}

UIBarButtonItem::UIBarButtonItem(std::shared_ptr<UIView> customView) : customView_(std::move(customView)) {}

UIBarButtonItem::UIBarButtonItem() = default;

// Made on the first call and kept for the whole run. Its own title attributes and tint act as
// defaults for every other item.
const std::shared_ptr<UIBarButtonItem>& UIBarButtonItem::appearance() {
    static const auto proxy = std::make_shared<UIBarButtonItem>();
    return proxy;
}

UIBarButtonItem::~UIBarButtonItem() {
    // The button may outlive its item while a superview still holds it, so it must stop using the
    // pointer.
    if (auto view = std::dynamic_pointer_cast<UIBarButtonItemView>(buttonView_)) view->detach();
}

bool UIBarButtonItem::isSpace() const {
    return isSystemItem_ &&
           (systemItem_ == UIBarButtonSystemItemFlexibleSpace || systemItem_ == UIBarButtonSystemItemFixedSpace);
}

void UIBarButtonItem::changed() {
    if (buttonView_) {
        // Read aloud (and found by the driver) as the title it shows.
        buttonView_->setAccessibilityLabel(isSystemItem_ ? titleForSystemItem(systemItem_) : title_);
        buttonView_->setNeedsDisplay();
        if (auto control = std::dynamic_pointer_cast<UIControl>(buttonView_)) control->setEnabled(enabled_);
    }
    if (changeHandler_) {
        // The copy stays valid even if the handler replaces changeHandler_ while it runs.
        auto handler = changeHandler_;
        handler(*this);
    }
}

void UIBarButtonItem::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

void UIBarButtonItem::setImage(const std::shared_ptr<UIImage>& image) {
    image_ = image;
    changed();
}

void UIBarButtonItem::setImageInsets(UIEdgeInsets insets) {
    imageInsets_ = insets;
    changed();
}

void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) {
    style_ = style;
    changed();
}

void UIBarButtonItem::setCustomView(const std::shared_ptr<UIView>& view) {
    customView_ = view;
    changed();
}

void UIBarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void UIBarButtonItem::setWidth(CGFloat width) {
    // Negative widths become 0, and 0 lets sizeThatFits measure the content.
    width_ = std::max<CGFloat>(0, width);
    changed();
}

void UIBarButtonItem::setTintColor(const std::shared_ptr<UIColor>& color) {
    tintColor_ = color;
    changed();
}

void UIBarButtonItem::setTitleTextAttributes(const ValueDictionary& attributes, UIControlState state) {
    // One entry per state: an existing entry is replaced, and otherwise a new one is appended.
    for (auto& [s, a] : titleTextAttributes_)
        if (s == state) {
            a = attributes;
            changed();
            return;
        }
    titleTextAttributes_.push_back({state, attributes});
    changed();
}

// Takes the entry for the exact state, or else the normal-state entry, and returns false when
// neither exists. For example, asking for highlighted when only normal is set returns the normal
// attributes.
bool UIBarButtonItem::ownTitleTextAttributes(UIControlState state, ValueDictionary* attributes) const {
    const ValueDictionary* normal = nullptr;
    for (const auto& [s, a] : titleTextAttributes_) {
        if (s == state) {
            *attributes = a;
            return true;
        }
        if (s == UIControlStateNormal) normal = &a;
    }
    if (!normal) return false;
    *attributes = *normal;
    return true;
}

ValueDictionary UIBarButtonItem::titleTextAttributesForState(UIControlState state) const {
    ValueDictionary attributes;
    if (ownTitleTextAttributes(state, &attributes)) return attributes;
    const auto& proxy = appearance();
    // The proxy is skipped when it is asking itself, so it does not look itself up twice.
    if (proxy.get() != this) proxy->ownTitleTextAttributes(state, &attributes);
    return attributes;
}

std::shared_ptr<UIColor> UIBarButtonItem::tintColor() const {
    if (tintColor_) return tintColor_;
    const auto& proxy = appearance();
    // The proxy's own field is read directly, so a missing proxy tint ends the lookup with null.
    return proxy.get() != this ? proxy->tintColor_ : nullptr;
}

std::shared_ptr<NSObject> UIBarButtonItem::target() const { return action_ ? action_->target() : nullptr; }

const std::string& UIBarButtonItem::action() const {
    // A lasting empty string, so the returned reference stays valid when there is no action.
    static const std::string none;
    return action_ ? action_->action() : none;
}

void UIBarButtonItem::setTarget(const std::shared_ptr<NSObject>& target, std::string action,
                                UITargetAction::Perform perform) {
    setAction(UITargetAction(target, std::move(action), std::move(perform)));
}

void UIBarButtonItem::setAction(UITargetAction action) { action_.emplace(std::move(action)); }

void UIBarButtonItem::clearAction() { action_.reset(); }

bool UIBarButtonItem::sendAction(UIEvent* event) {
    if (!enabled_ || !action_) return false;
    // The call may replace the action or release the item.
    const UITargetAction action = *action_;
    auto self = sharedFromThis<NSObject>();
    return action.send(self, event);
}

std::shared_ptr<UIView> UIBarButtonItem::barView() {
    // A custom view wins and is never wrapped. Otherwise the built button is made once and kept in
    // buttonView_.
    if (customView_) return customView_;
    if (!buttonView_) {
        auto view = std::make_shared<UIBarButtonItemView>(*this);
        std::weak_ptr<UIBarButtonItem> weakItem = sharedFromThis<UIBarButtonItem>();
        // The callback captures only a weak pointer. This is because the item owns the view, and a
        // strong capture would keep both alive. Taps after the item is gone do nothing.
        view->addTarget(nullptr, "", [weakItem](const std::shared_ptr<NSObject>&, UIEvent* event) {
            if (auto item = weakItem.lock()) item->sendAction(event);
        }, UIControlEventTouchUpInside);
        view->setEnabled(enabled_);
        // The starting width comes from sizeThatFits, at the fixed height.
        view->setFrame(CGRectMake(0, 0, view->sizeThatFits(CGSizeZero).width, kButtonHeight));
        view->setAccessibilityLabel(isSystemItem_ ? titleForSystemItem(systemItem_) : title_);
        buttonView_ = view;
    }
    return buttonView_;
}

std::shared_ptr<UIView> UIBarButtonItem::view() const {
    const auto& shown = customView_ ? customView_ : buttonView_;
    // Answers only while the shown view is in a superview, so a built but unplaced button gives
    // null.
    return shown && shown->superview() ? shown : nullptr;
}

// Both space items give an empty title. Values outside the listed cases also end in an empty
// string.
std::string UIBarButtonItem::titleForSystemItem(UIBarButtonSystemItem item) {
    switch (item) {
        case UIBarButtonSystemItemDone: return "Done";
        case UIBarButtonSystemItemCancel: return "Cancel";
        case UIBarButtonSystemItemEdit: return "Edit";
        case UIBarButtonSystemItemSave: return "Save";
        case UIBarButtonSystemItemUndo: return "Undo";
        case UIBarButtonSystemItemRedo: return "Redo";
        case UIBarButtonSystemItemAdd: return "+";
        case UIBarButtonSystemItemCompose: return "\xE2\x9C\x8E";      // ✎
        case UIBarButtonSystemItemReply: return "\xE2\x86\xA9";        // ↩
        case UIBarButtonSystemItemAction: return "\xE2\x87\xAA";       // ⇪
        case UIBarButtonSystemItemOrganize: return "\xE2\x96\xA4";     // ▤
        case UIBarButtonSystemItemBookmarks: return "\xE2\x98\xB0";    // ☰
        case UIBarButtonSystemItemSearch: return "\xE2\x8C\x95";       // ⌕
        case UIBarButtonSystemItemRefresh: return "\xE2\x86\xBB";      // ↻
        case UIBarButtonSystemItemStop: return "\xE2\x9C\x95";         // ✕
        case UIBarButtonSystemItemCamera: return "\xE2\x97\x89";       // ◉
        case UIBarButtonSystemItemTrash: return "\xE2\x8C\xAB";        // ⌫
        case UIBarButtonSystemItemPlay: return "\xE2\x96\xB6";         // ▶
        case UIBarButtonSystemItemPause: return "\xE2\x8F\xB8";        // ⏸
        case UIBarButtonSystemItemRewind: return "\xE2\x8F\xAA";       // ⏪
        case UIBarButtonSystemItemFastForward: return "\xE2\x8F\xA9";  // ⏩
        case UIBarButtonSystemItemPageCurl: return "\xE2\x86\xB7";     // ↷
        case UIBarButtonSystemItemFlexibleSpace:
        case UIBarButtonSystemItemFixedSpace: return "";
    }
    return "";
}
