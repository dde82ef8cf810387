/*
 * Draws and lays out a navigation bar driven by a stack of navigation items. Push, pop and
 * setItems change the stack, and each change calls showTopItem, which rebuilds the bar's subviews
 * from the top item: its left item or a generated back button, its right item, and its title view
 * or the shared title label. Every stacked item gets a change handler that redisplays the top
 * item, and the shown bar button items get one that requests layout; all of these handlers hold
 * the bar weakly. layoutSubviews places the side views at the edges and centres the title in the
 * room between them, and drawRect paints a vertical gradient from the tint or the bar style.
 */
#include "platform/ui/UINavigationBar.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"

namespace {

// Inset of the outermost side view from each edge of the bar, in points.
constexpr CGFloat kEdgeMargin = 5;
// Height given to a side view that has no height of its own or is taller than the bar.
constexpr CGFloat kButtonHeight = 30;
// Gap between a side view and whatever is placed next, further inward.
constexpr CGFloat kTitleGap = 8;

// The bar's colour: red, green, blue of the tint or the style's own.
void baseColour(const std::shared_ptr<UIColor>& tint, UIBarStyle style, CGFloat rgb[3]) {
    // A tint takes precedence over the style; its alpha is read but not used, because drawRect
    // picks the alpha from translucency.
    if (tint) {
        CGFloat alpha = 1;
        tint->getRed(&rgb[0], &rgb[1], &rgb[2], &alpha);
        return;
    }
    // Every style other than the default gets the same near-black.
    if (style != UIBarStyleDefault) {
        rgb[0] = rgb[1] = rgb[2] = 0.08;
        return;
    }
    rgb[0] = 0.43;
    rgb[1] = 0.52;
    rgb[2] = 0.64;
}

}  // namespace

// The title label is made once and stays a subview; showTopItem only changes its text and hides or
// shows it, while item views come and go.
UINavigationBar::UINavigationBar(CGRect frame) : UIView(frame) {
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setBackgroundColor(UIColor::clearColor());
    titleLabel_->setTextColor(UIColor::whiteColor());
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(20));
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    titleLabel_->setShadowColor(UIColor::colorWithWhite(0, 0.5));
    titleLabel_->setShadowOffset(CGSizeMake(0, -1));
    addSubview(titleLabel_);
}

UINavigationBar::~UINavigationBar() {
    // Clears the handlers of the stacked items, so items that outlive the bar are left without a
    // handler.
    for (const auto& item : items_) item->setChangeHandler(nullptr);
}

void UINavigationBar::setBarStyle(UIBarStyle style) {
    barStyle_ = style;
    // Black translucent turns translucency on; switching to another style leaves it on until
    // setTranslucent(false) is called.
    if (style == UIBarStyleBlackTranslucent) translucent_ = true;
    setNeedsDisplay();
}

void UINavigationBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setNeedsDisplay();
}

void UINavigationBar::setTintColor(std::shared_ptr<UIColor> color) {
    tintColor_ = std::move(color);
    setNeedsDisplay();
    // The back button is the one bar view the bar tints itself.
    if (backButton_) backButton_->setTintColor(tintColor_);
}

// Items.

std::shared_ptr<UINavigationItem> UINavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }

std::shared_ptr<UINavigationItem> UINavigationBar::backItem() const {
    // The item under the top one: with items A, B, C the back item is B; with fewer than two items
    // there is none.
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

// A change to any stacked item rebuilds the top item's views, even when the changed item is not on
// top.
void UINavigationBar::watch(const std::shared_ptr<UINavigationItem>& item) {
    std::weak_ptr<UINavigationBar> weak = sharedFromThis<UINavigationBar>();
    item->setChangeHandler([weak] {
        if (auto bar = weak.lock()) bar->showTopItem();
    });
}

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool) {
    // The old items' handlers are cleared before the items are dropped, and null entries in the
    // new list are skipped.
    for (const auto& item : items_) item->setChangeHandler(nullptr);
    items_.clear();
    for (auto& item : items)
        if (item) items_.push_back(std::move(item));
    for (const auto& item : items_) watch(item);
    showTopItem();
}

void UINavigationBar::pushNavigationItem(const std::shared_ptr<UINavigationItem>& item, bool) {
    // Null items and items already on the stack are ignored, so pushing never adds the same item
    // twice.
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) return;
    // Holds a reference to the bar through the delegate calls, in case one of them drops the last
    // outside reference to it.
    auto self = sharedFromThis<UINavigationBar>();
    auto d = delegate();
    // The delegate may veto the push; didPushItem is only called after the bar already shows the
    // new item.
    if (d && !d->shouldPushItem(*this, item)) return;
    items_.push_back(item);
    watch(item);
    showTopItem();
    if (d) d->didPushItem(*this, item);
}

std::shared_ptr<UINavigationItem> UINavigationBar::popNavigationItemAnimated(bool) {
    if (items_.empty()) return nullptr;
    auto self = sharedFromThis<UINavigationBar>();
    auto item = items_.back();
    items_.pop_back();
    // The popped item's handler is cleared before showTopItem, so later edits to that item no
    // longer touch the bar; pop itself never asks shouldPopItem.
    item->setChangeHandler(nullptr);
    showTopItem();
    if (auto d = delegate()) d->didPopItem(*this, item);
    return item;
}

void UINavigationBar::backButtonTapped() {
    auto item = topItem();
    // The back button pops only when there is an item to go back to, and only after shouldPopItem
    // agrees.
    if (!item || items_.size() < 2) return;
    auto self = sharedFromThis<UINavigationBar>();
    if (auto d = delegate(); d && !d->shouldPopItem(*this, item)) return;
    popNavigationItemAnimated(true);
}

// The top item's views replace the ones shown before.
void UINavigationBar::showTopItem() {
    // Removes every view of the previous top item and drops the old back button before building
    // the new ones.
    for (const auto& view : itemViews_) view->removeFromSuperview();
    itemViews_.clear();
    backButton_.reset();
    auto item = topItem();
    titleLabel_->setText(item ? item->title() : "");
    // The label is hidden when there is no item or when the item brings its own title view.
    titleLabel_->setHidden(!item || item->titleView());
    if (item) {
        std::weak_ptr<UINavigationBar> weak = sharedFromThis<UINavigationBar>();
        auto relayout = [weak](UIBarButtonItem&) {
            if (auto bar = weak.lock()) bar->setNeedsLayout();
        };
        if (auto left = item->leftBarButtonItem()) {
            left->setChangeHandler(relayout);
            itemViews_.push_back(left->barView());
        } else if (auto below = backItem(); below && !item->hidesBackButton()) {
            // Back title: the lower item's back button title if it is not empty, else that item's
            // title, else "Back"; a lower item titled "Inbox" with no backBarButtonItem gives
            // "Inbox".
            const auto& custom = below->backBarButtonItem();
            std::string title = custom && !custom->title().empty() ? custom->title() : below->title();
            if (title.empty()) title = "Back";
            // The generated button calls back through a weak reference, so the button the bar owns
            // does not keep the bar alive.
            backButton_ = std::make_shared<UIBarButtonItem>(title, UIBarButtonItemStyleBordered, nullptr, "",
                                                            [weak](const std::shared_ptr<NSObject>&, UIEvent*) {
                                                                if (auto bar = weak.lock()) bar->backButtonTapped();
                                                            });
            backButton_->setTintColor(tintColor_);
            itemViews_.push_back(backButton_->barView());
        } else {
            itemViews_.push_back(nullptr);
        }
        if (auto right = item->rightBarButtonItem()) {
            right->setChangeHandler(relayout);
            itemViews_.push_back(right->barView());
        } else {
            itemViews_.push_back(nullptr);
        }
        itemViews_.push_back(item->titleView());
    }
    // Strips out the null placeholders for missing left, right and title views before the
    // remaining views are added.
    itemViews_.erase(std::remove(itemViews_.begin(), itemViews_.end(), nullptr), itemViews_.end());
    for (const auto& view : itemViews_) addSubview(view);
    setNeedsLayout();
    // Lays out at once, so the new views have frames before showTopItem returns.
    layoutIfNeeded();
}

// Layout: left and right items at the edges, the title centred in the room between.
void UINavigationBar::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    auto item = topItem();
    CGFloat left = kEdgeMargin;
    CGFloat right = b.size.width - kEdgeMargin;
    // Gives a view its own size, or the width it asks for when it has none, and moves that side's
    // edge of the free room inward past it plus the gap.
    const auto place = [&](const std::shared_ptr<UIView>& view, bool atLeft) {
        if (!view) return;
        CGSize size = view->bounds().size;
        if (size.width <= 0) size.width = view->sizeThatFits(CGSizeZero).width;
        // On a 44-point-high bar, a view 0 or 50 points high gets 30 points and sits at y 7.
        const CGFloat height = size.height > 0 && size.height < b.size.height ? size.height : kButtonHeight;
        const CGFloat y = std::round((b.size.height - height) / 2);
        if (atLeft) {
            view->setFrame(CGRectMake(left, y, size.width, height));
            left += size.width + kTitleGap;
        } else {
            right -= size.width;
            view->setFrame(CGRectMake(right, y, size.width, height));
            right -= kTitleGap;
        }
    };
    if (item) {
        // The left item takes the left slot ahead of the back button; when neither exists, nothing
        // is placed on the left.
        if (auto l = item->leftBarButtonItem()) place(l->barView(), true);
        else if (backButton_) place(backButton_->barView(), true);
        if (auto r = item->rightBarButtonItem()) place(r->barView(), false);
    }
    // Centred on the bar when the room allows, else in the room left.
    const CGFloat room = std::max<CGFloat>(0, right - left);
    const auto centre = [&](CGFloat width) {
        width = std::min(width, room);
        CGFloat x = std::round((b.size.width - width) / 2);
        // With a bar width of 320, a left edge at 120 and a right edge at 300, a 100-wide title
        // would centre at x 110 but is clamped to 120 so it clears the left view.
        x = std::clamp(x, left, std::max(left, right - width));
        return CGRectMake(x, 0, width, b.size.height);
    };
    if (item && item->titleView()) {
        auto view = item->titleView();
        CGRect frame = centre(view->bounds().size.width);
        // A title view keeps its own height, capped at the bar's, and is centred vertically; the
        // title label spans the bar's full height.
        const CGFloat height = std::min(view->bounds().size.height, b.size.height);
        frame.origin.y = std::round((b.size.height - height) / 2);
        frame.size.height = height;
        view->setFrame(frame);
    } else {
        titleLabel_->setFrame(centre(titleLabel_->intrinsicContentSize().width));
    }
}

// The given width passes through, or the current width when it is 0 or less; the height is always
// kHeight.
CGSize UINavigationBar::sizeThatFits(CGSize size) const { return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kHeight); }

void UINavigationBar::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    CGFloat rgb[3];
    baseColour(tintColor_, barStyle_, rgb);
    // Translucent bars draw at 85% opacity, in both the gradient and the bottom line.
    const CGFloat alpha = translucent_ ? 0.85 : 1;
    // Each channel moves 35% of the way to white for the top of the gradient: the default red of
    // 0.43 becomes 0.43 + 0.57 × 0.35 ≈ 0.63.
    const auto lighter = [&](int i) { return std::min<CGFloat>(1, rgb[i] + (1 - rgb[i]) * 0.35); };
    auto gradient = CGGradient::createWithColors({CGColor::createRGB(lighter(0), lighter(1), lighter(2), alpha),
                                                  CGColor::createRGB(rgb[0], rgb[1], rgb[2], alpha)});
    context->saveGState();
    // The clip is needed because the gradient is drawn past both of its ends and would otherwise
    // fill beyond the bounds.
    context->clipToRect(b);
    context->drawLinearGradient(*gradient, CGPointMake(0, 0), CGPointMake(0, b.size.height),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    context->restoreGState();
    // A dark line along the bottom sets the bar off from the content.
    context->setRGBFillColor(rgb[0] * 0.5, rgb[1] * 0.5, rgb[2] * 0.5, alpha);
    // The line is one point high and uses half of each channel of the bar colour.
    context->fillRect(CGRectMake(0, b.size.height - 1, b.size.width, 1));
}
