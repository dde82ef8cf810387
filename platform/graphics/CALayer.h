#pragma once
// A layer of the retained drawing tree: geometry (bounds, position, anchor
// point, a 3-D transform), appearance (background, border, corner radius,
// opacity, shadow, mask, an image as contents, custom drawing) and
// sublayers. renderInContext draws the layer and everything under it in the
// layer's own coordinates; a transform with depth or perspective is drawn as
// its projection onto the screen plane.
//
// Layers are shared by std::shared_ptr; a layer holds its sublayers and its
// mask, and only a weak reference to its superlayer and delegate. The tree
// belongs to the main thread. Layers draw afresh at every render: nothing is
// cached, so setNeedsDisplay only marks the layer for the host.
//
// Animations (CAAnimation.h) change what is drawn, never the model values
// the getters return: rendering shows each animated property at its
// presentation value for the clock's time now, and presentationLayer() gives
// those values as a layer. An animation added under a key replaces the one
// that had that key (which stops unfinished).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CAAnimation.h"
#include "platform/graphics/CATransform3D.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGPath.h"

class CGContext;
class UIImage;
class CALayer;
class NSTimer;

// Draws a layer's content for it (views are the delegates of their layers).
class CALayerDelegate {
public:
    virtual ~CALayerDelegate() = default;
    virtual void drawLayerInContext(CALayer& layer, CGContext& context) {
        (void)layer;
        (void)context;
    }
};

class CALayer : public NSObject {
public:
    static std::shared_ptr<CALayer> layer();
    CALayer();
    ~CALayer() override;

    // Geometry, in the superlayer's coordinates except bounds.
    CGRect bounds() const { return bounds_; }
    void setBounds(CGRect bounds);
    CGPoint position() const { return position_; }
    void setPosition(CGPoint position) { position_ = position; }
    // In units of the bounds' size: (0.5, 0.5) is the centre.
    CGPoint anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(CGPoint anchorPoint) { anchorPoint_ = anchorPoint; }
    // The bounding box of the bounds after the transform, where the superlayer sees them.
    CGRect frame() const;
    // Sets position and bounds' size so that, untransformed, the layer covers frame.
    void setFrame(CGRect frame);
    const CATransform3D& transform() const { return transform_; }
    void setTransform(const CATransform3D& transform) { transform_ = transform; }
    CGAffineTransform affineTransform() const { return CATransform3DGetAffineTransform(transform_); }
    void setAffineTransform(const CGAffineTransform& t) { transform_ = CATransform3DMakeAffineTransform(t); }
    // From this layer's coordinates to the superlayer's (with perspective).
    CATransform3D transformToSuperlayer() const;

    // Appearance.
    float opacity() const { return opacity_; }
    void setOpacity(float opacity) { opacity_ = opacity; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    const CGColorRef& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(CGColorRef color) { backgroundColor_ = std::move(color); }
    const CGColorRef& borderColor() const { return borderColor_; }
    void setBorderColor(CGColorRef color) { borderColor_ = std::move(color); }
    CGFloat borderWidth() const { return borderWidth_; }
    void setBorderWidth(CGFloat width) { borderWidth_ = width; }
    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat radius) { cornerRadius_ = radius; }
    // Clips contents, drawing and sublayers to the (rounded) bounds.
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
    const CGColorRef& shadowColor() const { return shadowColor_; }
    void setShadowColor(CGColorRef color) { shadowColor_ = std::move(color); }
    float shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(float opacity) { shadowOpacity_ = opacity; }
    // y grows downwards: (0, 3) casts the shadow below.
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset) { shadowOffset_ = offset; }
    CGFloat shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(CGFloat radius) { shadowRadius_ = radius; }
    // The shape of the shadow; without one the shadow follows what is drawn.
    const CGPathRef& shadowPath() const { return shadowPath_; }
    void setShadowPath(CGPathRef path) { shadowPath_ = std::move(path); }
    // Only where the mask layer (in this layer's coordinates) is opaque is drawn.
    const std::shared_ptr<CALayer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<CALayer> mask) { mask_ = std::move(mask); }
    // An image stretched over the bounds.
    const std::shared_ptr<UIImage>& contents() const { return contents_; }
    void setContents(std::shared_ptr<UIImage> image) { contents_ = std::move(image); }
    CGFloat contentsScale() const { return contentsScale_; }
    void setContentsScale(CGFloat scale) { contentsScale_ = scale; }

    // The tree.
    std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    // Adding a layer takes it from its former superlayer first.
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void insertSublayer(const std::shared_ptr<CALayer>& layer, std::size_t index);
    void insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const CALayer* sibling);
    void insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const CALayer* sibling);
    void removeFromSuperlayer();

    // Drawing.
    std::shared_ptr<CALayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CALayerDelegate>& delegate) { delegate_ = delegate; }
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
    void setNeedsDisplayOnBoundsChange(bool value) { needsDisplayOnBoundsChange_ = value; }
    // The layer's own drawing, in its coordinates; by default the delegate's.
    virtual void drawInContext(CGContext& context);
    // Draws the layer and its sublayers into the context in the layer's own
    // coordinates (its position and transform are not applied).
    void renderInContext(CGContext& context);

    // Animations.
    void addAnimation(const std::shared_ptr<CABasicAnimation>& animation, const std::string& key);
    std::shared_ptr<CABasicAnimation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    // A copy of this layer without sublayers, holding what is drawn now.
    std::shared_ptr<CALayer> presentationLayer() const;
    // An animatable property by name (see CAAnimation.h); nullopt for other names.
    std::optional<CAAnimationValue> animatableValueForKey(const std::string& key) const;
    void setAnimatableValueForKey(const std::string& key, const CAAnimationValue& value);
    // The value drawn now: the running animation's, else the model's.
    std::optional<CAAnimationValue> presentationValueForKey(const std::string& key) const;

protected:
    // False lets drawInContext paint outside the bounds (shape layers).
    virtual bool clipsDrawingToBounds() const { return true; }
    // The bounds' outline with the corner radius.
    CGPathRef boundsPath(CGFloat inset = 0) const;

private:
    struct RunningAnimation;
    class PresentationScope;
    void animationEnded(const CABasicAnimation* animation);
    void renderTree(CGContext& context);
    void renderOwn(CGContext& context);
    void renderSublayer(CGContext& context, CALayer& sublayer);
    void renderProjected(CGContext& context, CALayer& sublayer, const CATransform3D& transform);

    CGRect bounds_;
    CGPoint position_;
    CGPoint anchorPoint_{0.5, 0.5};
    CATransform3D transform_;
    float opacity_ = 1;
    bool hidden_ = false;
    CGColorRef backgroundColor_;
    CGColorRef borderColor_;
    CGFloat borderWidth_ = 0;
    CGFloat cornerRadius_ = 0;
    bool masksToBounds_ = false;
    CGColorRef shadowColor_;
    float shadowOpacity_ = 0;
    CGSize shadowOffset_{0, -3};
    CGFloat shadowRadius_ = 3;
    CGPathRef shadowPath_;
    std::shared_ptr<CALayer> mask_;
    std::shared_ptr<UIImage> contents_;
    CGFloat contentsScale_ = 1;
    std::weak_ptr<CALayer> superlayer_;
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::weak_ptr<CALayerDelegate> delegate_;
    bool needsDisplay_ = false;
    bool needsDisplayOnBoundsChange_ = false;
    std::vector<RunningAnimation> animations_;
};

using CALayerPtr = std::shared_ptr<CALayer>;
