/*
 * Works out where an arrowed popover's body and arrow go next to an anchor rectangle inside a
 * display area, then draws the stretched background and the chosen arrow image. create runs
 * initWithSize, which stores the properties and then runs computeCorrectedSize,
 * determineGeometryForSize and initFrame in that order. computeCorrectedSize adds the margins to
 * the requested content size. The geometry step tries each permitted side and keeps the best
 * placement. initFrame turns the result into the view's frame and shifts the rects into its own
 * bounds. updatePositionWithSize repeats those three steps, and contentRect derives the content
 * area from the result for both the content view's frame and hit testing.
 */
#include "widgets/popover/APPopoverContainerView.h"

#include <algorithm>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"

namespace {

// A missing image counts as zero size, so its arrow rect has no width or height and the arrow tip
// math collapses onto the body's edge.
CGSize imageSize(const std::shared_ptr<UIImage>& image) { return image ? image->size() : CGSizeMake(0, 0); }

std::shared_ptr<UIImage> imageNamed(const std::string& name) {
    // An empty name skips the lookup and yields nullptr, so that image is simply not drawn.
    return name.empty() ? nullptr : UIImage::imageNamed(name);
}

}  // namespace

APPopoverContainerView::APPopoverContainerView() : UIView(CGRectZero) {}

std::shared_ptr<APPopoverContainerView> APPopoverContainerView::create(
    CGSize size, CGRect anchorRect, CGRect displayArea, APPopoverArrowDirection permittedArrowDirections,
    std::shared_ptr<APPopoverContainerViewProperties> properties) {
    auto view = std::make_shared<APPopoverContainerView>();
    view->initWithSize(size, anchorRect, displayArea, permittedArrowDirections, std::move(properties));
    return view;
}

void APPopoverContainerView::initWithSize(CGSize size, CGRect anchorRect, CGRect displayArea,
                                          APPopoverArrowDirection permittedArrowDirections,
                                          std::shared_ptr<APPopoverContainerViewProperties> properties) {
    // Must come first: the next three steps dereference properties_. A null argument becomes a
    // fresh record with every margin 0 and no image names.
    setProperties(properties ? std::move(properties) : std::make_shared<APPopoverContainerViewProperties>());
    computeCorrectedSize(size);
    determineGeometryForSize(correctedSize_, anchorRect, displayArea, permittedArrowDirections);
    initFrame();
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    // The parameter was moved from on the first line, so only properties_ is read here.
    if (auto image = imageNamed(properties_->bgImageName))
        bgImage_ = image->stretchableImageWithLeftCapWidth(properties_->leftBgCapSize, properties_->topBgCapSize);
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
}

void APPopoverContainerView::updatePositionWithSize(CGSize size, CGRect anchorRect, CGRect displayArea,
                                                    APPopoverArrowDirection permittedArrowDirections) {
    // Same steps as in initWithSize, but the background image and properties are kept;
    // setNeedsDisplay is needed because the arrow image and both rects may have changed.
    computeCorrectedSize(size);
    determineGeometryForSize(correctedSize_, anchorRect, displayArea, permittedArrowDirections);
    initFrame();
    setNeedsDisplay();
}

void APPopoverContainerView::computeCorrectedSize(CGSize size) {
    const auto& p = *properties_;
    // Background and content margins on both sides are added. With the controller's default record
    // (6 and 2 per side), a 200x100 content gives 216x116.
    correctedSize_ = CGSizeMake(
        size.width + p.leftBgMargin + p.rightBgMargin + p.leftContentMargin + p.rightContentMargin,
        size.height + p.topBgMargin + p.bottomBgMargin + p.topContentMargin + p.bottomContentMargin);
}

void APPopoverContainerView::determineGeometryForSize(CGSize size, CGRect anchorRect, CGRect displayArea,
                                                      APPopoverArrowDirection permittedArrowDirections) {
    const auto& p = *properties_;
    // Reset so that, when no permitted direction is found, offset and rects are zero and the
    // direction reads Unknown.
    offset_ = CGPointZero;
    bgRect_ = CGRectZero;
    arrowRect_ = CGRectZero;
    arrowDirection_ = APPopoverArrowDirectionUnknown;

    const std::shared_ptr<UIImage> upImage = imageNamed(p.upArrowImageName);
    const std::shared_ptr<UIImage> downImage = imageNamed(p.downArrowImageName);
    const std::shared_ptr<UIImage> leftImage = imageNamed(p.leftArrowImageName);
    const std::shared_ptr<UIImage> rightImage = imageNamed(p.rightArrowImageName);

    const CGFloat w = size.width, h = size.height;
    const CGFloat areaWidth = displayArea.size.width, areaHeight = displayArea.size.height;
    // Both scores start at 0, so a candidate is taken only if its clipped area and smallest margin
    // are not negative.
    CGFloat biggestSurface = 0;
    CGFloat currentMinMargin = 0;

    // Tried in the order Up, Down, Left, Right; with the tie rule below, a later side wins an
    // equal score.
    const struct {
        APPopoverArrowDirection direction;
        const std::shared_ptr<UIImage>* image;
    } candidates[] = {{APPopoverArrowDirectionUp, &upImage},
                      {APPopoverArrowDirectionDown, &downImage},
                      {APPopoverArrowDirectionLeft, &leftImage},
                      {APPopoverArrowDirectionRight, &rightImage}};

    for (const auto& candidate : candidates) {
        const APPopoverArrowDirection d = candidate.direction;
        // Sides missing from the mask are skipped; Unknown has all bits set and so permits all
        // four.
        if (!(permittedArrowDirections & d)) continue;
        const bool vertical = d == APPopoverArrowDirectionUp || d == APPopoverArrowDirectionDown;

        // The anchor point, relative to the display area.
        CGPoint anchor;
        // The anchor is the middle of the anchor rectangle's edge that the tip touches. For Up,
        // the popover lies below, so this is the middle of the bottom edge.
        switch (d) {
        case APPopoverArrowDirectionUp:
            anchor = CGPointMake(CGRectGetMidX(anchorRect), CGRectGetMaxY(anchorRect));
            break;
        case APPopoverArrowDirectionDown:
            anchor = CGPointMake(CGRectGetMidX(anchorRect), CGRectGetMinY(anchorRect));
            break;
        case APPopoverArrowDirectionLeft:
            anchor = CGPointMake(CGRectGetMaxX(anchorRect), CGRectGetMidY(anchorRect));
            break;
        default:
            anchor = CGPointMake(CGRectGetMinX(anchorRect), CGRectGetMidY(anchorRect));
            break;
        }
        anchor.x -= displayArea.origin.x;
        anchor.y -= displayArea.origin.y;

        // Arrow and body placed so that the arrow's tip lies on the anchor.
        const CGSize arrowSize = imageSize(*candidate.image);
        const CGFloat aw = arrowSize.width, ah = arrowSize.height;
        CGFloat ax = 0, ay = 0, ox = 0, oy = 0;
        switch (d) {
        case APPopoverArrowDirectionUp:
            // ax and ay place the arrow relative to the body; ox and oy place the body relative to
            // the area. Example for Up: w=216, aw=20, ah=10, topBgMargin=6 and anchor (150,50)
            // give ax=98 and ay=-4. That puts the arrow's base on the margin line, with ox=42 and
            // oy=54. The tip lands at x=42+98+10=150 and y=54-4=50.
            ax = w / 2 - aw / 2;
            ay = p.topBgMargin - ah;
            ox = anchor.x - ax - aw / 2;
            oy = anchor.y - ay;
            break;
        case APPopoverArrowDirectionDown:
            ax = w / 2 - aw / 2;
            ay = h - p.bottomBgMargin;
            ox = anchor.x - ax - aw / 2;
            oy = anchor.y - ay - ah;
            break;
        case APPopoverArrowDirectionLeft:
            ax = p.leftBgMargin - aw;
            ay = h / 2 - ah / 2;
            ox = anchor.x - ax;
            oy = anchor.y - ay - ah / 2;
            break;
        default:
            ax = w - p.rightBgMargin;
            ay = h / 2 - ah / 2;
            ox = anchor.x - ax - aw;
            oy = anchor.y - ay - ah / 2;
            break;
        }

        // Slide the body along its side to stay in the area; the arrow keeps
        // its tip on the anchor but never comes nearer the body's edge than
        // the margins allow (the far bound wins when both cannot hold).
        if (vertical) {
            // Sliding the body moves the arrow the opposite way. For example, ox=-30 becomes ox=0
            // and ax becomes 98-30=68, so the tip stays at the same area x.
            if (ox < 0) {
                ax += ox;
                ox = 0;
            } else if (ox + w > areaWidth) {
                ax += ox + w - areaWidth;
                ox = areaWidth - w;
            }
            // With the defaults (w=216, aw=20), ax is held within 7..189. An anchor near the
            // area's edge can therefore leave the tip off the anchor.
            ax = std::max<CGFloat>(ax, p.leftBgMargin + p.arrowMargin);
            ax = std::min<CGFloat>(ax, w - p.rightBgMargin - p.arrowMargin - aw);
        } else {
            // The same slide and clamp along the vertical side, for Left and Right arrows.
            if (oy < 0) {
                ay += oy;
                oy = 0;
            } else if (oy + h > areaHeight) {
                ay += oy + h - areaHeight;
                oy = areaHeight - h;
            }
            ay = std::max<CGFloat>(ay, p.topBgMargin + p.arrowMargin);
            ay = std::min<CGFloat>(ay, h - p.bottomBgMargin - p.arrowMargin - ah);
        }

        // Clip to the display area; the distances are measured before clipping.
        const CGRect body = CGRectMake(ox, oy, w, h);
        CGFloat width = w, height = h;
        // Distances from the body to each area edge; a negative value is overflow. After the
        // slide, the sliding axis can overflow only when the body is larger than the area.
        CGFloat leftMargin = CGRectGetMinX(body);
        CGFloat rightMargin = areaWidth - CGRectGetMaxX(body);
        CGFloat topMargin = CGRectGetMinY(body);
        CGFloat bottomMargin = areaHeight - CGRectGetMaxY(body);
        // Left overflow moves the body right and narrows it by the same amount. For example,
        // ox=-10 and w=216 give ox=0 and width=206. A Right arrow is then set again against the
        // new right edge.
        if (leftMargin < 0) {
            ox -= leftMargin;
            width += leftMargin;
            leftMargin = 0;
            if (d == APPopoverArrowDirectionRight) ax = width - p.rightBgMargin;
        }
        if (rightMargin < 0) {
            width += rightMargin;
            rightMargin = 0;
            if (d == APPopoverArrowDirectionLeft) ax = -aw + p.leftBgMargin;
        }
        // Top overflow moves the body down and shortens it; a Down arrow is set again against the
        // new bottom edge.
        if (topMargin < 0) {
            oy -= topMargin;
            height += topMargin;
            topMargin = 0;
            if (d == APPopoverArrowDirectionDown) ay = height - p.bottomBgMargin;
        }
        if (bottomMargin < 0) {
            height += bottomMargin;
            bottomMargin = 0;
            if (d == APPopoverArrowDirectionUp) ay = -ah + p.topBgMargin;
        }

        const CGFloat surface = width * height;
        // Clipped margins are 0 here, so any side that needed clipping scores a smallest margin of
        // 0.
        const CGFloat minMargin = std::min({leftMargin, rightMargin, topMargin, bottomMargin});
        // Both must not get worse; ties go to the later direction.
        if (surface >= biggestSurface && minMargin >= currentMinMargin) {
            biggestSurface = surface;
            currentMinMargin = minMargin;
            // The offset goes back into the coordinates of the presenting view. The body rect
            // starts at (0,0) with its clipped size, and the arrow rect stays relative to the
            // body.
            offset_ = CGPointMake(displayArea.origin.x + ox, displayArea.origin.y + oy);
            arrowRect_ = CGRectMake(ax, ay, aw, ah);
            bgRect_ = CGRectMake(0, 0, width, height);
            arrowDirection_ = d;
        }
    }

    // The arrow image is the one for the chosen side, loaded on the first line of the loop setup.
    switch (arrowDirection_) {
    case APPopoverArrowDirectionUp: arrowImage_ = upImage; break;
    case APPopoverArrowDirectionDown: arrowImage_ = downImage; break;
    case APPopoverArrowDirectionLeft: arrowImage_ = leftImage; break;
    case APPopoverArrowDirectionRight: arrowImage_ = rightImage; break;
    default: break;
    }
}

void APPopoverContainerView::initFrame() {
    // The frame spans body and arrow, whose origin may be negative, e.g. y=-4 for Up. arrowOffset_
    // then shifts both rects so that span starts at (0,0): for Up, bgRect_ moves to y=4 and the
    // arrow to y=0. Run once after each geometry step. A second call sees non-negative arrow
    // coordinates and resets arrowOffset_ to zero, and contentRect relies on that offset.
    const CGRect frame = CGRectOffset(CGRectUnion(bgRect_, arrowRect_), offset_.x, offset_.y);
    arrowOffset_ = CGPointMake(arrowRect_.origin.x < 0 ? -arrowRect_.origin.x : 0,
                               arrowRect_.origin.y < 0 ? -arrowRect_.origin.y : 0);
    bgRect_ = CGRectOffset(bgRect_, arrowOffset_.x, arrowOffset_.y);
    arrowRect_ = CGRectOffset(arrowRect_, arrowOffset_.x, arrowOffset_.y);
    // Rounded outward to whole points, so the frame may be slightly larger than the union.
    setFrame(CGRectIntegral(frame));
}

CGRect APPopoverContainerView::contentRect() const {
    const auto& p = *properties_;
    // Example with the defaults, a 216x116 body and arrowOffset (0,4): (8, 12, 200, 100). A body
    // that was clipped yields a smaller content rect than requested.
    return CGRectMake(p.leftBgMargin + p.leftContentMargin + arrowOffset_.x,
                      p.topBgMargin + p.topContentMargin + arrowOffset_.y,
                      bgRect_.size.width - p.leftBgMargin - p.rightBgMargin - p.leftContentMargin -
                          p.rightContentMargin,
                      bgRect_.size.height - p.topBgMargin - p.bottomBgMargin - p.topContentMargin -
                          p.bottomContentMargin);
}

void APPopoverContainerView::setContentView(const std::shared_ptr<UIView>& view) {
    // Setting the same view again does nothing; nullptr only clears the reference.
    if (view == contentView_) return;
    contentView_ = view;
    if (!view) return;
    view->setFrame(contentRect());
    addSubview(view);
}

void APPopoverContainerView::drawRect(CGRect) {
    // The background is drawn first so the arrow lies over its margin.
    if (bgImage_) bgImage_->drawInRect(bgRect_, kCGBlendModeNormal, 1.0);
    if (arrowImage_) arrowImage_->drawInRect(arrowRect_, kCGBlendModeNormal, 1.0);
}

bool APPopoverContainerView::pointInside(CGPoint point, UIEvent*) const {
    // Both the point and contentRect are in the view's own bounds.
    return CGRectContainsPoint(contentRect(), point);
}

void APPopoverContainerView::touchesBegan(const UITouchSet&, UIEvent*) {}
void APPopoverContainerView::touchesMoved(const UITouchSet&, UIEvent*) {}
void APPopoverContainerView::touchesEnded(const UITouchSet&, UIEvent*) {}
void APPopoverContainerView::touchesCancelled(const UITouchSet&, UIEvent*) {}
