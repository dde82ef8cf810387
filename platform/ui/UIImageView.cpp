/*
 * Draws the image, or the highlighted image while highlighted, placed in the bounds by
 * rectForContentMode. The setters store the new value and ask for a redraw only when something
 * drawn changes. drawRect, sizeThatFits and intrinsicContentSize all go through displayedImage, so
 * highlighting changes the reported size too. Placement is a static function that needs no
 * instance.
 */
#include "platform/ui/UIImageView.h"

#include <algorithm>

#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

UIImageView::UIImageView() : UIImageView(CGRectZero) {}

UIImageView::UIImageView(CGRect frame) : UIView(frame) {
    // Touches pass through unless interaction is turned on, and the area around the image is not
    // assumed to be filled.
    setUserInteractionEnabled(false);
    setOpaque(false);
}

UIImageView::UIImageView(const std::shared_ptr<UIImage>& image, const std::shared_ptr<UIImage>& highlightedImage)
    : UIImageView(CGRectZero) {
    image_ = image;
    highlightedImage_ = highlightedImage;
    // The frame takes the plain image's size at the origin; with no image it stays zero, and the
    // highlighted image plays no part.
    if (image) setFrame(CGRectMake(0, 0, image->size().width, image->size().height));
}

UIImageView::~UIImageView() = default;

void UIImageView::setImage(const std::shared_ptr<UIImage>& image) {
    // Only the same pointer counts as unchanged; a different image object with equal content still
    // redraws.
    if (image_ == image) return;
    image_ = image;
    setNeedsDisplay();
}

void UIImageView::setHighlightedImage(const std::shared_ptr<UIImage>& image) {
    if (highlightedImage_ == image) return;
    highlightedImage_ = image;
    // The highlighted image is drawn only while highlighted, so otherwise nothing visible changes.
    if (highlighted_) setNeedsDisplay();
}

void UIImageView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UIImageView::displayedImage() const {
    // Highlighted with no highlighted image falls back to the plain image.
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

CGRect UIImageView::rectForContentMode(UIViewContentMode mode, CGSize size, CGRect bounds) {
    const CGFloat w = bounds.size.width, h = bounds.size.height;
    switch (mode) {
        case UIViewContentModeScaleToFill:
        case UIViewContentModeRedraw: return bounds;
        case UIViewContentModeScaleAspectFit:
        case UIViewContentModeScaleAspectFill: {
            // A zero or negative image size would divide by zero, so such an image fills the
            // bounds instead.
            if (size.width <= 0 || size.height <= 0) return bounds;
            const CGFloat sx = w / size.width, sy = h / size.height;
            // Fit takes the smaller ratio so the whole image shows; fill takes the larger so the
            // bounds are covered. Example: a 200×100 image in 100×100 bounds gives sx 0.5 and sy
            // 1; fit gives 100×50 at y 25, fill gives 200×100 at x −50.
            const CGFloat s = mode == UIViewContentModeScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            const CGSize scaled = CGSizeMake(size.width * s, size.height * s);
            return CGRectMake(bounds.origin.x + (w - scaled.width) / 2, bounds.origin.y + (h - scaled.height) / 2,
                              scaled.width, scaled.height);
        }
        default: break;
    }
    // The other modes keep the image unscaled: centred on both axes first, then each edge the mode
    // names pins one axis. An image larger than the bounds gets a negative offset and overhangs.
    CGFloat x = bounds.origin.x + (w - size.width) / 2;
    CGFloat y = bounds.origin.y + (h - size.height) / 2;
    if (mode == UIViewContentModeLeft || mode == UIViewContentModeTopLeft || mode == UIViewContentModeBottomLeft)
        x = bounds.origin.x;
    if (mode == UIViewContentModeRight || mode == UIViewContentModeTopRight || mode == UIViewContentModeBottomRight)
        x = bounds.origin.x + w - size.width;
    if (mode == UIViewContentModeTop || mode == UIViewContentModeTopLeft || mode == UIViewContentModeTopRight)
        y = bounds.origin.y;
    if (mode == UIViewContentModeBottom || mode == UIViewContentModeBottomLeft || mode == UIViewContentModeBottomRight)
        y = bounds.origin.y + h - size.height;
    return CGRectMake(x, y, size.width, size.height);
}

void UIImageView::drawRect(CGRect) {
    auto image = displayedImage();
    if (!image) return;
    // An animated image stands still on its first frame.
    if (!image->images().empty()) image = image->images().front();
    // Placement uses the drawn image's own size, so an animated image is placed by its first
    // frame.
    image->drawInRect(rectForContentMode(contentMode(), image->size(), bounds()));
}

CGSize UIImageView::sizeThatFits(CGSize) const {
    auto image = displayedImage();
    return image ? image->size() : CGSizeZero;
}

CGSize UIImageView::intrinsicContentSize() const {
    auto image = displayedImage();
    // With nothing shown, −1 on each axis means there is no natural size.
    return image ? image->size() : CGSizeMake(-1, -1);
}
