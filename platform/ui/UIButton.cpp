/*
 * Each per-state value is kept in a PerState list, and every setter that changes what is shown
 * calls updateContent, which copies the current state's title, colours and image into the label
 * and image view and then asks for layout and redraw. layoutSubviews frames the image view and
 * label inside the content rectangle through imageRectForContentRect and titleRectForContentRect,
 * both of which place their part with placePart and the control's content alignment. drawRect
 * paints the bezel of rounded-rect and symbol types, then the background image, then the optional
 * touch glow; the label and image view draw themselves as subviews. Darkened and faded images come
 * from one cache shared by all buttons.
 */
#include "platform/ui/UIButton.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"

namespace {

// Symbol types are forced to this square in the constructor and in sizeThatFits, and drawBezel
// draws its circle inside it.
constexpr CGFloat kSymbolSize = 22;

std::shared_ptr<UIColor> roundedRectTitleColour() { return UIColor::colorWithRed(0.196, 0.310, 0.522, 1); }
std::shared_ptr<UIColor> highlightBlue() { return UIColor::colorWithRed(0.02, 0.45, 0.95, 1); }

// The four types that draw a small round symbol at a fixed size; custom and rounded-rect buttons
// are not among them.
bool isSymbolType(UIButtonType type) {
    return type == UIButtonTypeDetailDisclosure || type == UIButtonTypeInfoLight || type == UIButtonTypeInfoDark ||
           type == UIButtonTypeContactAdd;
}

// The image drawn over with black (darkened) or at half strength (faded),
// kept per image so that redrawing does not make new ones.
std::shared_ptr<UIImage> adjustedImage(const std::shared_ptr<UIImage>& image, bool darken) {
    if (!image) return nullptr;
    // Keyed by the source image's address and the darken flag. The weak pointer guards against a
    // new image reusing a freed image's address: such an entry no longer locks to the caller's
    // image, so it is erased and rebuilt.
    static std::map<std::pair<const UIImage*, bool>, std::pair<std::weak_ptr<UIImage>, std::shared_ptr<UIImage>>> cache;
    const auto key = std::make_pair(image.get(), darken);
    if (auto it = cache.find(key); it != cache.end()) {
        // A hit counts only when the stored weak pointer still leads to this exact image.
        if (it->second.first.lock() == image) return it->second.second;
        cache.erase(it);
    }
    // Forget images that are gone.
    for (auto it = cache.begin(); it != cache.end();) it = it->second.first.expired() ? cache.erase(it) : std::next(it);
    const CGSize size = image->size();
    // An empty image is returned as it is and is never cached.
    if (size.width <= 0 || size.height <= 0) return image;
    // The context uses the source's scale, so the copy keeps its pixel density.
    UIGraphicsBeginImageContextWithOptions(size, false, image->scale());
    auto context = UIGraphicsGetCurrentContext();
    const CGRect rect = CGRectMake(0, 0, size.width, size.height);
    if (darken) {
        image->drawInRect(rect);
        // Source-atop paints the 35% black only where the image already has pixels, so transparent
        // areas stay transparent.
        context->setBlendMode(kCGBlendModeSourceAtop);
        UIColor::colorWithWhite(0, 0.35)->setFill();
        context->fillRect(rect);
    } else {
        // Fading is the image drawn once at 45% opacity.
        image->drawInRect(rect, kCGBlendModeNormal, 0.45);
    }
    auto adjusted = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // When no image could be made, the source is returned uncached, so the next call tries again.
    if (!adjusted) return image;
    cache[key] = {image, adjusted};
    return adjusted;
}

}  // namespace

template <class T>
void UIButton::PerState<T>::set(UIControlState state, T value) {
    // "" for strings and nullptr for pointers count as empty. Setting an empty value removes the
    // state's own entry, so get falls back to the normal state's value.
    const bool empty = [&] {
        if constexpr (std::is_same_v<T, std::string>) return value.empty();
        else return value == nullptr;
    }();
    // Each state has at most one entry, because set replaces an existing entry instead of adding a
    // second.
    auto it = std::find_if(values.begin(), values.end(), [&](const auto& entry) { return entry.first == state; });
    if (empty) {
        if (it != values.end()) values.erase(it);
    } else if (it != values.end()) {
        it->second = std::move(value);
    } else {
        values.push_back({state, std::move(value)});
    }
}

// Looks for the exact state value first, then for the normal state's, else returns an empty T.
// States are compared as whole values: with only a normal title "OK", a highlighted or a
// highlighted-and-selected button shows "OK" too.
template <class T>
T UIButton::PerState<T>::get(UIControlState state) const {
    for (const auto& [s, value] : values)
        if (s == state) return value;
    for (const auto& [s, value] : values)
        if (s == UIControlStateNormal) return value;
    return T();
}

UIButton::UIButton() : UIButton(CGRectZero) {}

UIButton::UIButton(CGRect frame, UIButtonType type) : UIControl(frame), buttonType_(type) {
    setOpaque(false);
    // The label and image view start hidden. They cannot be added as subviews here, because
    // weak_from_this is still empty inside the constructor, so attachParts adds them later.
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setBackgroundColor(nullptr);
    titleLabel_->setOpaque(false);
    titleLabel_->setFont(type == UIButtonTypeRoundedRect ? UIFont::boldSystemFontOfSize(15)
                                                         : UIFont::boldSystemFontOfSize(15));
    titleLabel_->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    titleLabel_->setShadowOffset(CGSizeZero);
    titleLabel_->setHidden(true);
    imageView_ = std::make_shared<UIImageView>();
    imageView_->setContentMode(UIViewContentModeScaleToFill);
    imageView_->setHidden(true);
    // Rounded-rect buttons get a dark blue normal title that turns white when highlighted or
    // selected; every other type starts with a white normal title.
    if (type == UIButtonTypeRoundedRect) {
        titleColors_.set(UIControlStateNormal, roundedRectTitleColour());
        titleColors_.set(UIControlStateHighlighted, UIColor::whiteColor());
        titleColors_.set(UIControlStateSelected, UIColor::whiteColor());
    } else {
        titleColors_.set(UIControlStateNormal, UIColor::whiteColor());
    }
    // Keeps the given origin but replaces the size with the 22-point symbol square.
    if (isSymbolType(type)) setFrame(CGRectMake(frame.origin.x, frame.origin.y, kSymbolSize, kSymbolSize));
    setContentMode(UIViewContentModeRedraw);
    // This fills the parts with the initial values; attachParts does nothing yet at this point.
    updateContent();
}

UIButton::~UIButton() = default;

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
    return std::make_shared<UIButton>(CGRectZero, type);
}

void UIButton::setTitle(const std::string& title, UIControlState state) {
    titles_.set(state, title);
    updateContent();
}

std::string UIButton::titleForState(UIControlState state) const { return titles_.get(state); }

void UIButton::setAttributedTitle(const std::shared_ptr<const NSAttributedString>& title, UIControlState state) {
    attributedTitles_.set(state, title ? title->copy() : nullptr);
    updateContent();
}

std::shared_ptr<NSAttributedString> UIButton::attributedTitleForState(UIControlState state) const {
    return attributedTitles_.get(state);
}

void UIButton::setTitleColor(const std::shared_ptr<UIColor>& color, UIControlState state) {
    titleColors_.set(state, color);
    updateContent();
}

std::shared_ptr<UIColor> UIButton::titleColorForState(UIControlState state) const {
    // Falls back to white, so this getter never returns null, unlike titleShadowColorForState.
    auto colour = titleColors_.get(state);
    return colour ? colour : UIColor::whiteColor();
}

void UIButton::setTitleShadowColor(const std::shared_ptr<UIColor>& color, UIControlState state) {
    titleShadowColors_.set(state, color);
    updateContent();
}

std::shared_ptr<UIColor> UIButton::titleShadowColorForState(UIControlState state) const {
    return titleShadowColors_.get(state);
}

void UIButton::setImage(const std::shared_ptr<UIImage>& image, UIControlState state) {
    images_.set(state, image);
    updateContent();
}

std::shared_ptr<UIImage> UIButton::imageForState(UIControlState state) const { return images_.get(state); }

void UIButton::setBackgroundImage(const std::shared_ptr<UIImage>& image, UIControlState state) {
    backgroundImages_.set(state, image);
    updateContent();
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(UIControlState state) const {
    return backgroundImages_.get(state);
}

// Insets change only frames, so a new layout is enough and the content stays as it is.
void UIButton::setContentEdgeInsets(UIEdgeInsets insets) {
    contentEdgeInsets_ = insets;
    setNeedsLayout();
}

void UIButton::setTitleEdgeInsets(UIEdgeInsets insets) {
    titleEdgeInsets_ = insets;
    setNeedsLayout();
}

void UIButton::setImageEdgeInsets(UIEdgeInsets insets) {
    imageEdgeInsets_ = insets;
    setNeedsLayout();
}

void UIButton::setAdjustsImageWhenHighlighted(bool adjusts) {
    adjustsImageWhenHighlighted_ = adjusts;
    updateContent();
}

void UIButton::setAdjustsImageWhenDisabled(bool adjusts) {
    adjustsImageWhenDisabled_ = adjusts;
    updateContent();
}

// The glow exists only in drawRect, so a redraw is all that is needed.
void UIButton::setShowsTouchWhenHighlighted(bool shows) {
    showsTouchWhenHighlighted_ = shows;
    setNeedsDisplay();
}

void UIButton::setReversesTitleShadowWhenHighlighted(bool reverses) {
    reversesTitleShadowWhenHighlighted_ = reverses;
    updateContent();
}

// Every per-state lookup reads state(), so each state change has to refresh the content.
void UIButton::setEnabled(bool enabled) {
    UIControl::setEnabled(enabled);
    updateContent();
}

void UIButton::setSelected(bool selected) {
    UIControl::setSelected(selected);
    updateContent();
}

void UIButton::setHighlighted(bool highlighted) {
    UIControl::setHighlighted(highlighted);
    updateContent();
}

// The label and image view join the button once it is shared (a view made
// in its constructor cannot be anyone's superview yet).
void UIButton::attachParts() {
    // Expired until a shared_ptr owns the button, for example during construction. The first call
    // made after that attaches the parts.
    if (weak_from_this().expired()) return;
    // Adds each part only when it is not already a child. The image goes at index 0 and the label
    // at 1, so the label lies above the image.
    if (imageView_->superview().get() != this) insertSubview(imageView_, 0);
    if (titleLabel_->superview().get() != this) insertSubview(titleLabel_, 1);
}

void UIButton::willMoveToSuperview(const std::shared_ptr<UIView>& newSuperview) {
    UIControl::willMoveToSuperview(newSuperview);
    attachParts();
}

void UIButton::updateContent() {
    attachParts();
    const UIControlState current = state();
    // An attributed title for the state wins over the plain one.
    if (auto attributed = attributedTitleForState(current)) {
        titleLabel_->setAttributedText(attributed);
    } else {
        titleLabel_->setText(titleForState(current));
    }
    titleLabel_->setTextColor(titleColorForState(current));
    titleLabel_->setShadowColor(titleShadowColorForState(current));
    // The label holds the caller's offset, or its reverse while it shows that.
    const bool reverse = isHighlighted() && reversesTitleShadowWhenHighlighted_;
    // titleShadowReversed_ records whether the label's offset is negated now, and the offset flips
    // only when that changes. Example: offset (0,1) becomes (0,-1) when the button is highlighted
    // and goes back on release. An offset the caller sets while it is reversed is negated at the
    // next flip.
    if (reverse != titleShadowReversed_) {
        const CGSize offset = titleLabel_->shadowOffset();
        titleLabel_->setShadowOffset(CGSizeMake(-offset.width, -offset.height));
        titleShadowReversed_ = reverse;
    }
    // A label with no text is hidden, so it neither draws nor covers the image.
    titleLabel_->setHidden(titleLabel_->text().empty());

    // Darkens or fades only when the shown image is the normal state's, so an image set for the
    // highlighted state is shown as it was given. Highlighting is checked before disabling.
    std::shared_ptr<UIImage> image = currentImage();
    // Darken only when no image of its own was given for the highlighted state.
    if (image && isHighlighted() && adjustsImageWhenHighlighted_ && image == images_.get(UIControlStateNormal))
        image = adjustedImage(image, true);
    else if (image && !isEnabled() && adjustsImageWhenDisabled_ && image == images_.get(UIControlStateNormal))
        image = adjustedImage(image, false);
    imageView_->setImage(image);
    imageView_->setHidden(image == nullptr);
    // Both layout and redraw are needed: a new title or image changes the frames, and the state
    // changes the bezel colour.
    setNeedsLayout();
    setNeedsDisplay();
}

// Geometry.

CGSize UIButton::titleSize() const {
    // An empty title takes no room in layout or in the natural size.
    if (titleLabel_->text().empty()) return CGSizeZero;
    return titleLabel_->sizeThatFits(CGSizeZero);
}

CGSize UIButton::imageSize() const {
    auto image = currentImage();
    return image ? image->size() : CGSizeZero;
}

CGRect UIButton::backgroundRectForBounds(CGRect bounds) const { return bounds; }

CGRect UIButton::contentRectForBounds(CGRect bounds) const {
    return UIEdgeInsetsInsetRect(bounds, contentEdgeInsets_);
}

// Horizontally, `before` and `after` reserve the other part's width. Example, centred: rect x 0
// and width 100, image 20 wide, title 50 wide. The title has before=20, total 70,
// x=(100-70)/2+20=35; the image has after=50, x=15. Fill stretches the width to whatever the
// neighbours leave. Vertically they are ignored. Only the origin is rounded to whole points.
CGRect UIButton::placePart(CGRect rect, CGSize size, CGFloat before, CGFloat after) const {
    const CGFloat total = before + size.width + after;
    CGFloat x = 0;
    CGFloat width = size.width;
    switch (contentHorizontalAlignment()) {
        case UIControlContentHorizontalAlignmentLeft: x = rect.origin.x + before; break;
        case UIControlContentHorizontalAlignmentRight: x = CGRectGetMaxX(rect) - total + before; break;
        case UIControlContentHorizontalAlignmentFill:
            x = rect.origin.x + before;
            width = std::max<CGFloat>(0, rect.size.width - before - after);
            break;
        case UIControlContentHorizontalAlignmentCenter:
            x = rect.origin.x + (rect.size.width - total) / 2 + before;
            break;
    }
    CGFloat y = 0;
    CGFloat height = size.height;
    switch (contentVerticalAlignment()) {
        case UIControlContentVerticalAlignmentTop: y = rect.origin.y; break;
        case UIControlContentVerticalAlignmentBottom: y = CGRectGetMaxY(rect) - size.height; break;
        case UIControlContentVerticalAlignmentFill:
            y = rect.origin.y;
            height = rect.size.height;
            break;
        case UIControlContentVerticalAlignmentCenter: y = rect.origin.y + (rect.size.height - size.height) / 2; break;
    }
    return CGRectMake(std::round(x), std::round(y), width, height);
}

CGRect UIButton::titleRectForContentRect(CGRect contentRect) const {
    const CGRect rect = UIEdgeInsetsInsetRect(contentRect, titleEdgeInsets_);
    const CGSize image = imageSize();
    CGSize title = titleSize();
    // The title gives way to the image when both do not fit.
    title.width = std::max<CGFloat>(0, std::min(title.width, rect.size.width - image.width));
    title.height = std::min(title.height, std::max<CGFloat>(0, rect.size.height));
    return placePart(rect, title, image.width, 0);
}

CGRect UIButton::imageRectForContentRect(CGRect contentRect) const {
    const CGRect rect = UIEdgeInsetsInsetRect(contentRect, imageEdgeInsets_);
    CGSize image = imageSize();
    const CGSize title = titleSize();
    // Reserves the title's width clamped the same way, but measured against the rect after the
    // image insets, not the title insets.
    const CGFloat titleWidth = std::max<CGFloat>(0, std::min(title.width, rect.size.width - image.width));
    return placePart(rect, image, 0, titleWidth);
}

void UIButton::layoutSubviews() {
    // Attaches the parts first, because layout can run before any content update that happens
    // after the button is shared.
    attachParts();
    const CGRect content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

CGSize UIButton::sizeThatFits(CGSize) const {
    // Symbol types ignore their content and always answer 22 by 22.
    if (isSymbolType(buttonType_)) return CGSizeMake(kSymbolSize, kSymbolSize);
    const CGSize image = imageSize();
    const CGSize title = titleSize();
    // Example: a 20x20 image, a 50x18 title and insets of 5 on every side give 80x30. A 100x25
    // background widens that to 100x30, and the result is rounded up.
    CGSize size = CGSizeMake(image.width + title.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
                             std::max(image.height, title.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom);
    if (auto background = currentBackgroundImage()) {
        size.width = std::max(size.width, background->size().width);
        size.height = std::max(size.height, background->size().height);
    }
    return CGSizeMake(std::ceil(size.width), std::ceil(size.height));
}

CGSize UIButton::intrinsicContentSize() const { return sizeThatFits(CGSizeZero); }

// Drawing.

void UIButton::drawBezel(CGRect b) {
    auto context = UIGraphicsGetCurrentContext();
    if (buttonType_ == UIButtonTypeRoundedRect) {
        // Inset by half a point so the 1-point stroke stays inside the bounds; corner radius 9.
        auto path = UIBezierPath::bezierPathWithRoundedRect(CGRectInset(b, 0.5, 0.5), 9);
        (isHighlighted() || isSelected() ? highlightBlue() : UIColor::whiteColor())->setFill();
        path->fill();
        UIColor::colorWithWhite(0.55, 1)->setStroke();
        path->setLineWidth(1);
        path->stroke();
        return;
    }
    // Custom buttons have no bezel and leave here.
    if (!isSymbolType(buttonType_)) return;
    const CGRect circle = CGRectInset(CGRectMake(0, 0, kSymbolSize, kSymbolSize), 1, 1);
    const bool light = buttonType_ == UIButtonTypeInfoLight;
    std::shared_ptr<UIColor> fill = buttonType_ == UIButtonTypeDetailDisclosure ? highlightBlue()
                                    : light                                     ? UIColor::whiteColor()
                                                                                : UIColor::darkGrayColor();
    // A highlighted symbol is filled at 60% opacity.
    if (isHighlighted()) fill = fill->colorWithAlphaComponent(0.6);
    fill->setFill();
    UIBezierPath::bezierPathWithOvalInRect(circle)->fill();
    // "+" for contact-add, the chevron for detail disclosure and "i" for both info types.
    const char* symbol = buttonType_ == UIButtonTypeContactAdd        ? "+"
                         : buttonType_ == UIButtonTypeDetailDisclosure ? "\xE2\x80\xBA"  // ›
                                                                       : "i";
    (light ? UIColor::darkGrayColor() : UIColor::whiteColor())->setFill();
    auto font = UIFont::boldSystemFontOfSize(15);
    // The text is drawn between a save and a restore, so its drawing state does not reach later
    // drawing.
    context->saveGState();
    ::drawInRect(symbol, CGRectMake(0, (kSymbolSize - font->lineHeight()) / 2, kSymbolSize, font->lineHeight()), font,
                 NSLineBreakByClipping, NSTextAlignmentCenter);
    context->restoreGState();
}

void UIButton::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    // Without a current context nothing is drawn.
    if (!context) return;
    const CGRect b = bounds();
    context->saveGState();
    drawBezel(b);
    // The background is darkened the same way as the image, only when highlighted and when it is
    // the normal state's. It is never faded for a disabled button.
    if (auto background = currentBackgroundImage()) {
        if (isHighlighted() && adjustsImageWhenHighlighted_ &&
            background == backgroundImages_.get(UIControlStateNormal))
            background = adjustedImage(background, true);
        background->drawInRect(backgroundRectForBounds(b));
    }
    // The glow is a 60%-white circle of radius 20 at the centre of the bounds.
    if (showsTouchWhenHighlighted_ && isHighlighted()) {
        const CGFloat radius = 20;
        UIColor::colorWithWhite(1, 0.6)->setFill();
        UIBezierPath::bezierPathWithOvalInRect(
            CGRectMake(CGRectGetMidX(b) - radius, CGRectGetMidY(b) - radius, 2 * radius, 2 * radius))
            ->fill();
    }
    context->restoreGState();
}
