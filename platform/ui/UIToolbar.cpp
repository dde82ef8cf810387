/*
 * Lays out a toolbar's bar button items in one row and paints its shaded background. setItems
 * holds the non-null items, gives each a change handler that asks the bar for a new layout, and
 * adds the barView of each non-space item as a subview. layoutSubviews first works out every
 * item's width, then hands the room left over to the flexible spaces and places the views left to
 * right. drawRect fills the top half a lighter shade of the base colour and the bottom half the
 * base colour, then draws a dark line along the top edge.
 */
#include "platform/ui/UIToolbar.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"

namespace {

// The bar's height: the default frame and sizeThatFits both use it.
constexpr CGFloat kHeight = 44;
// The room kept empty at the left and right ends of the row.
constexpr CGFloat kMargin = 12;
// The gap between two neighbouring non-space items, and the width of a fixed space that sets no
// width of its own.
constexpr CGFloat kSpacing = 10;

}  // namespace

// The default frame is 768 points wide and the standard height.
UIToolbar::UIToolbar() : UIToolbar(CGRectMake(0, 0, 768, kHeight)) {}

// Redraw mode, so a change of size paints the background again instead of stretching the old
// drawing.
UIToolbar::UIToolbar(CGRect frame) : UIView(frame) { setContentMode(UIViewContentModeRedraw); }

UIToolbar::~UIToolbar() {
    // Items can outlive the bar, so their change handlers are cleared.
    for (const auto& item : items_) item->setChangeHandler(nullptr);
}

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated) {
    (void)animated;
    // The old items stop reporting changes to this bar before they are dropped.
    for (const auto& item : items_) item->setChangeHandler(nullptr);
    // Only views still inside this bar are removed; a view that has since moved to another
    // superview stays where it is.
    for (const auto& view : itemViews_)
        if (view->superview().get() == this) view->removeFromSuperview();
    itemViews_.clear();
    items_.clear();
    for (auto& item : items)
        if (item) items_.push_back(std::move(item));
    std::weak_ptr<UIToolbar> weakSelf = sharedFromThis<UIToolbar>();
    for (const auto& item : items_) {
        // The handler holds the bar weakly, so items do not keep it alive. Spaces get a handler
        // too, since a change to a fixed space's width moves its neighbours.
        item->setChangeHandler([weakSelf](UIBarButtonItem&) {
            if (auto self = weakSelf.lock()) self->setNeedsLayout();
        });
        // Spaces take room in the row but have no view.
        if (item->isSpace()) continue;
        auto view = item->barView();
        if (view) {
            addSubview(view);
            itemViews_.push_back(view);
        }
    }
    setNeedsLayout();
}

void UIToolbar::setBarStyle(UIBarStyle style) {
    barStyle_ = style;
    setNeedsDisplay();
}

void UIToolbar::setTintColor(const std::shared_ptr<UIColor>& color) {
    tintColor_ = color;
    setNeedsDisplay();
}

void UIToolbar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setNeedsDisplay();
}

void UIToolbar::layoutSubviews() {
    const CGRect b = bounds();
    // Widths first: buttons their own, fixed spaces theirs, flexible ones a share of the rest.
    std::vector<CGFloat> widths;
    CGFloat used = 2 * kMargin;
    int flexible = 0;
    for (const auto& item : items_) {
        CGFloat width = 0;
        if (item->isSpace()) {
            if (item->systemItem() == UIBarButtonSystemItemFlexibleSpace) ++flexible;
            else width = item->width() > 0 ? item->width() : kSpacing;
        } else if (auto view = item->customView()) {
            width = item->width() > 0 ? item->width() : view->bounds().size.width;
        } else {
            // A plain button reports its own width through its barView's sizeThatFits.
            width = item->barView()->sizeThatFits(CGSizeZero).width;
        }
        widths.push_back(width);
        used += width;
    }
    // Buttons keep their spacing; spaces stand in for it.
    for (std::size_t i = 0; i + 1 < items_.size(); ++i)
        if (!items_[i]->isSpace() && !items_[i + 1]->isSpace()) used += kSpacing;
    // Example: a 768-point bar with a 60-point button, a flexible space and an 80-point button.
    // used is 24 + 60 + 80 = 164, and no spacing is added because each pair of neighbours includes
    // the space. The flexible space gets 604, so the buttons land at x 12 and 676. If the items
    // overflow the bar, the share is 0.
    const CGFloat share = flexible > 0 ? std::max<CGFloat>(0, b.size.width - used) / flexible : 0;
    CGFloat x = b.origin.x + kMargin;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        CGFloat width = widths[i];
        if (item->isSpace() && item->systemItem() == UIBarButtonSystemItemFlexibleSpace) width = share;
        if (!item->isSpace()) {
            auto view = item->barView();
            // A view taller than the bar is cut to the bar's height and centred vertically.
            const CGFloat height = std::min(view->bounds().size.height, b.size.height);
            view->setFrame(CGRectMake(std::round(x), std::round(b.origin.y + (b.size.height - height) / 2), width, height));
        }
        x += width;
        if (i + 1 < items_.size() && !item->isSpace() && !items_[i + 1]->isSpace()) x += kSpacing;
    }
}

void UIToolbar::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    std::shared_ptr<UIColor> base = tintColor_;
    if (!base)
        base = barStyle_ == UIBarStyleDefault ? UIColor::colorWithRed(0.43, 0.50, 0.58, 1)
                                               : UIColor::colorWithWhite(0.1, 1);
    // Either the translucent flag or the translucent black style gives the colour 0.8 alpha.
    if (translucent_ || barStyle_ == UIBarStyleBlackTranslucent) base = base->colorWithAlphaComponent(0.8);
    CGFloat r = 0, g = 0, bl = 0, a = 1;
    // A colour stored as grey cannot report RGB, so its white value is used for all three
    // channels.
    if (!base->getRed(&r, &g, &bl, &a)) {
        CGFloat w = 0;
        base->getWhite(&w, &a);
        r = g = bl = w;
    }
    // Lighter at the top, the tint at the bottom.
    UIColor::colorWithRed(std::min<CGFloat>(1, r + 0.12), std::min<CGFloat>(1, g + 0.12),
                          std::min<CGFloat>(1, bl + 0.12), a)
        ->setFill();
    context->fillRect(CGRectMake(b.origin.x, b.origin.y, b.size.width, b.size.height / 2));
    base->setFill();
    context->fillRect(CGRectMake(b.origin.x, b.origin.y + b.size.height / 2, b.size.width, b.size.height / 2));
    UIColor::colorWithWhite(0, 0.35)->setFill();
    // A 1-point line at 35% black along the top edge.
    context->fillRect(CGRectMake(b.origin.x, b.origin.y, b.size.width, 1));
}

CGSize UIToolbar::sizeThatFits(CGSize size) const {
    // The height is always kHeight. The width is the one asked for, or the current width when the
    // request is zero or less.
    return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kHeight);
}
