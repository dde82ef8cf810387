/*
 * Draws a layer tree through cairo and runs the layers' property animations. renderInContext
 * applies each layer's animated (presentation) values through PresentationScope, then calls
 * renderTree. renderTree picks the opacity, mask and shadow route and calls renderOwn. renderOwn
 * paints the background, contents, delegate drawing, sublayers and border. Each sublayer goes
 * through renderSublayer, which gives it its own PresentationScope and sends perspective
 * transforms to renderProjected. addAnimation records each animation's start value and sets a
 * main-run-loop timer for its end. The timer leads to animationEnded and stopped(true); removal
 * leads to stopped(false).
 */
#include "platform/graphics/CALayer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"
#include "platform/graphics/CATransaction.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CairoSupport.h"
#include "platform/graphics/UIImage.h"

namespace {

// Callback for CGContext::paintShadow with no extra data: the shadow takes the shape of whatever
// source is set.
void paintSource(cairo_t* cr, void*) { cairo_paint(cr); }

// Callback for paintShadow: `data` must point to a CGPath, whose filled shape casts the shadow.
void fillPath(cairo_t* cr, void* data) {
    AppendPathToCairo(cr, *static_cast<const CGPath*>(data));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

// The current clip in device space. It bounds the area in which a shadow of the content group is
// painted.
CGRect clipDeviceRect(cairo_t* cr) {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    return DeviceRectForUserRect(cr, CGRectMake(x1, y1, x2 - x1, y2 - y1));
}

// Projects a layer point; false when it lies behind the eye.
bool project(const CATransform3D& t, CGPoint p, CGPoint* out) {
    // Only x and y go in (the layer is flat at z = 0), so m34 plays no part. Row-vector form: m14,
    // m24 and m44 give the homogeneous w.
    const double w = p.x * t.m14 + p.y * t.m24 + t.m44;
    if (w <= 1e-6) return false;
    out->x = (p.x * t.m11 + p.y * t.m21 + t.m41) / w;
    out->y = (p.x * t.m12 + p.y * t.m22 + t.m42) / w;
    return true;
}

}  // namespace

// One animation on this layer. `from` is the start value resolved when it was added. `timer` ends
// it, and is null for an animation that repeats for ever.
struct CALayer::RunningAnimation {
    std::string key;
    std::shared_ptr<CABasicAnimation> animation;
    CAAnimationValue from;
    std::shared_ptr<NSTimer> timer;
};

// Shows a layer's presentation values for one render and puts the model
// values back afterwards.
class CALayer::PresentationScope {
public:
    // Later animations in the list overwrite earlier ones for the same key, so the last added one
    // shows.
    explicit PresentationScope(CALayer& layer) : layer_(layer) {
        if (layer.animations_.empty()) return;
        const double now = MonotonicClock::now();
        // Iterates a snapshot of animations_, not the live list.
        for (const auto& running : std::vector<RunningAnimation>(layer.animations_)) {
            const auto progress = running.animation->progressAt(now);
            if (!progress) continue;
            const std::string& key = running.animation->keyPath();
            auto model = layer.animatableValueForKey(key);
            if (!model) continue;
            // The value held before each overwrite is saved. A second animation on the same key
            // saves the first one's presented value, and the model value is saved first.
            saved_.emplace_back(key, *model);
            const CAAnimationValue to = running.animation->toValue().value_or(*model);
            layer.setAnimatableValueForKey(key, CAAnimationInterpolate(running.from, to, *progress));
        }
        // The destructor puts this flag back, so clearing needsDisplay_ during the render of an
        // animated layer does not stick.
        needsDisplay_ = layer.needsDisplay_;
    }
    ~PresentationScope() {
        if (saved_.empty()) return;
        // Restores in reverse so that, with several animations on one key, the first saved value
        // (the model value) is written last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) layer_.setAnimatableValueForKey(it->first, it->second);
        layer_.needsDisplay_ = needsDisplay_;
    }
    PresentationScope(const PresentationScope&) = delete;
    PresentationScope& operator=(const PresentationScope&) = delete;

private:
    CALayer& layer_;
    std::vector<std::pair<std::string, CAAnimationValue>> saved_;
    bool needsDisplay_ = false;
};

std::shared_ptr<CALayer> CALayer::layer() { return std::make_shared<CALayer>(); }

CALayer::CALayer() : borderColor_(CGColor::createGray(0, 1)), shadowColor_(CGColor::createGray(0, 1)) {}

// Sublayers outlive a parent only if held elsewhere; their back link is cleared. Each running
// animation is stopped as not finished, and its timer is invalidated so it cannot fire.
CALayer::~CALayer() {
    for (auto& sublayer : sublayers_) sublayer->superlayer_.reset();
    for (auto& running : animations_) {
        if (running.timer) running.timer->invalidate();
        running.animation->stopped(false);
    }
}

// Animations.

std::optional<CAAnimationValue> CALayer::animatableValueForKey(const std::string& key) const {
    // The thirteen animatable keys. Any other key gives nullopt, which addAnimation uses to refuse
    // the animation.
    if (key == "position") return position_;
    if (key == "bounds") return bounds_;
    if (key == "anchorPoint") return anchorPoint_;
    if (key == "opacity") return double(opacity_);
    if (key == "backgroundColor") return backgroundColor_;
    if (key == "transform") return transform_;
    if (key == "cornerRadius") return cornerRadius_;
    if (key == "borderWidth") return borderWidth_;
    if (key == "borderColor") return borderColor_;
    if (key == "shadowOpacity") return double(shadowOpacity_);
    if (key == "shadowRadius") return shadowRadius_;
    if (key == "shadowOffset") return shadowOffset_;
    if (key == "shadowColor") return shadowColor_;
    return std::nullopt;
}

void CALayer::setAnimatableValueForKey(const std::string& key, const CAAnimationValue& value) {
    // A value of the wrong kind for the key, or an unknown key, is ignored without error.
    const auto* number = std::get_if<double>(&value);
    const auto* point = std::get_if<CGPoint>(&value);
    const auto* size = std::get_if<CGSize>(&value);
    const auto* rect = std::get_if<CGRect>(&value);
    const auto* matrix = std::get_if<CATransform3D>(&value);
    const auto* color = std::get_if<CGColorRef>(&value);
    if (key == "position" && point) position_ = *point;
    else if (key == "bounds" && rect) bounds_ = *rect;
    else if (key == "anchorPoint" && point) anchorPoint_ = *point;
    else if (key == "opacity" && number) opacity_ = float(*number);
    else if (key == "backgroundColor" && color) backgroundColor_ = *color;
    else if (key == "transform" && matrix) transform_ = *matrix;
    else if (key == "cornerRadius" && number) cornerRadius_ = *number;
    else if (key == "borderWidth" && number) borderWidth_ = *number;
    else if (key == "borderColor" && color) borderColor_ = *color;
    else if (key == "shadowOpacity" && number) shadowOpacity_ = float(*number);
    else if (key == "shadowRadius" && number) shadowRadius_ = *number;
    else if (key == "shadowOffset" && size) shadowOffset_ = *size;
    else if (key == "shadowColor" && color) shadowColor_ = *color;
}

// Searches newest first; the first animation on this key that is shown now gives the value. With
// no such animation, the model value is returned.
std::optional<CAAnimationValue> CALayer::presentationValueForKey(const std::string& key) const {
    auto model = animatableValueForKey(key);
    if (!model) return model;
    const double now = MonotonicClock::now();
    for (auto it = animations_.rbegin(); it != animations_.rend(); ++it) {
        if (it->animation->keyPath() != key) continue;
        if (auto progress = it->animation->progressAt(now))
            return CAAnimationInterpolate(it->from, it->animation->toValue().value_or(*model), *progress);
    }
    return model;
}

// The copy has no sublayers, delegate or animations. Every key here is animatable, so the
// dereference always has a value.
std::shared_ptr<CALayer> CALayer::presentationLayer() const {
    auto copy = std::make_shared<CALayer>();
    for (const char* key : {"position", "bounds", "anchorPoint", "opacity", "backgroundColor", "transform",
                            "cornerRadius", "borderWidth", "borderColor", "shadowOpacity", "shadowRadius",
                            "shadowOffset", "shadowColor"})
        copy->setAnimatableValueForKey(key, *presentationValueForKey(key));
    copy->hidden_ = hidden_;
    copy->masksToBounds_ = masksToBounds_;
    copy->contents_ = contents_;
    copy->contentsScale_ = contentsScale_;
    copy->shadowPath_ = shadowPath_;
    return copy;
}

// The start value is read before any animation under `key` is removed. That way a replacing
// animation starts from what the old one showed at this moment, not from the model value.
void CALayer::addAnimation(const std::shared_ptr<CABasicAnimation>& animation, const std::string& key) {
    if (!animation) return;
    auto from = animation->fromValue();
    if (!from) from = presentationValueForKey(animation->keyPath());
    if (!from) return;  // not a property layers animate
    if (!key.empty()) removeAnimationForKey(key);
    const double now = MonotonicClock::now();
    // A beginTime of 0 or less means now. The time is written into the shared animation itself.
    if (animation->beginTime() <= 0) animation->setBeginTime(now);
    animation->started();
    CATransaction::animationAdded(*animation);
    RunningAnimation running{key, animation, *from, nullptr};
    const double end = animation->endTime();
    if (std::isfinite(end)) {
        // The timer holds the layer weakly, so a pending end does not keep the layer alive. It
        // finds its animation by address.
        std::weak_ptr<CALayer> weakLayer = sharedFromThis<CALayer>();
        const CABasicAnimation* identity = animation.get();
        // Example: added at 10 with duration 0.25 gives a timer of 0.25 seconds. An end already
        // past fires at once.
        running.timer = NSTimer::timerWithTimeInterval(std::max(0.0, end - now), false,
                                                       [weakLayer, identity](const std::shared_ptr<NSTimer>&) {
                                                           if (auto layer = weakLayer.lock()) layer->animationEnded(identity);
                                                       });
        NSRunLoop::mainRunLoop()->addTimer(running.timer, NSRunLoopCommonModes);
    }
    animations_.push_back(std::move(running));
}

void CALayer::animationEnded(const CABasicAnimation* animation) {
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const RunningAnimation& r) { return r.animation.get() == animation; });
    if (it == animations_.end()) return;
    // Holds the animation while it is erased from the list, so stopped(true) runs on a live
    // object.
    auto ended = it->animation;
    animations_.erase(it);
    ended->stopped(true);
}

// Returns the first match. The empty key, used by unkeyed animations, matches the first unkeyed
// one.
std::shared_ptr<CABasicAnimation> CALayer::animationForKey(const std::string& key) const {
    for (const auto& running : animations_)
        if (running.key == key) return running.animation;
    return nullptr;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const RunningAnimation& r) { return r.key == key; });
    if (it == animations_.end()) return;
    // Moved out and erased before stopping, so the layer's list is already current when stopped()
    // runs.
    RunningAnimation removed = std::move(*it);
    animations_.erase(it);
    if (removed.timer) removed.timer->invalidate();
    removed.animation->stopped(false);
}

void CALayer::removeAllAnimations() {
    // Moved into a local first, so animations_ is empty before any animation is stopped.
    auto removed = std::move(animations_);
    animations_.clear();
    for (auto& running : removed) {
        if (running.timer) running.timer->invalidate();
        running.animation->stopped(false);
    }
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& running : animations_) keys.push_back(running.key);
    return keys;
}

void CALayer::setBounds(CGRect bounds) {
    // Only a change of size marks the layer for redisplay, and only when
    // needsDisplayOnBoundsChange_ is set. Moving the origin does not.
    const bool resized = bounds.size != bounds_.size;
    bounds_ = bounds;
    if (resized && needsDisplayOnBoundsChange_) needsDisplay_ = true;
}

CATransform3D CALayer::transformToSuperlayer() const {
    // The anchor point in bounds coordinates. Example: bounds (0,0,100,50) with anchor (0.5,0.5)
    // gives (50,25). That point is moved to the origin, transformed, then moved to position.
    const CGFloat ax = anchorPoint_.x * bounds_.size.width + bounds_.origin.x;
    const CGFloat ay = anchorPoint_.y * bounds_.size.height + bounds_.origin.y;
    CATransform3D t = CATransform3DMakeTranslation(-ax, -ay, 0);
    t = CATransform3DConcat(t, transform_);
    return CATransform3DConcat(t, CATransform3DMakeTranslation(position_.x, position_.y, 0));
}

// The smallest box around the four projected corners, so a rotated layer's frame grows.
CGRect CALayer::frame() const {
    const CATransform3D t = transformToSuperlayer();
    const CGRect b = bounds_;
    const CGPoint corners[4] = {b.origin, CGPointMake(CGRectGetMaxX(b), b.origin.y),
                                CGPointMake(b.origin.x, CGRectGetMaxY(b)), CGPointMake(CGRectGetMaxX(b), CGRectGetMaxY(b))};
    CGRect box = CGRectNull;
    for (const CGPoint& corner : corners) box = CGRectUnion(box, CGRect{CATransform3DProjectPoint(t, corner), CGSizeZero});
    return box;
}

void CALayer::setFrame(CGRect frame) {
    frame = CGRectStandardize(frame);
    // The bounds origin is kept; only its size follows the frame. Position is then placed by the
    // anchor point. Example: frame (10,20,100,50) with anchor (0.5,0.5) gives position (60,45).
    setBounds(CGRect{bounds_.origin, frame.size});
    position_ = CGPointMake(frame.origin.x + anchorPoint_.x * frame.size.width,
                            frame.origin.y + anchorPoint_.y * frame.size.height);
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertSublayer(layer, sublayers_.size()); }

void CALayer::insertSublayer(const std::shared_ptr<CALayer>& layer, std::size_t index) {
    // A null layer and the layer itself are refused.
    if (!layer || layer.get() == this) return;
    // Removal happens before the index is clamped, so re-inserting a layer into the same parent
    // clamps to the shortened list.
    layer->removeFromSuperlayer();
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + std::ptrdiff_t(index), layer);
    layer->superlayer_ = sharedFromThis<CALayer>();
}

void CALayer::insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const CALayer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](const auto& l) { return l.get() == sibling; });
    // A sibling that is not found puts the layer at the bottom (index 0). In insertSublayerAbove,
    // it puts the layer on top.
    insertSublayer(layer, it == sublayers_.end() ? 0 : std::size_t(it - sublayers_.begin()));
}

void CALayer::insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const CALayer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](const auto& l) { return l.get() == sibling; });
    insertSublayer(layer, it == sublayers_.end() ? sublayers_.size() : std::size_t(it - sublayers_.begin()) + 1);
}

void CALayer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    // Cleared before the parent's list changes, whether or not the parent still exists.
    superlayer_.reset();
    if (!parent) return;
    auto& siblings = parent->sublayers_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto& l) { return l.get() == this; }),
                   siblings.end());
}

void CALayer::drawInContext(CGContext& context) {
    if (auto d = delegate_.lock()) d->drawLayerInContext(*this, context);
}

CGPathRef CALayer::boundsPath(CGFloat inset) const {
    const CGRect rect = CGRectInset(bounds_, inset, inset);
    // An inset larger than the bounds gives a null rectangle and an empty path. The corner radius
    // shrinks by the inset, so an inset border keeps a parallel curve.
    if (CGRectIsNull(rect)) return CGPath::create();
    const CGFloat radius = std::max(CGFloat(0), cornerRadius_ - inset);
    return radius > 0 ? CGPath::createWithRoundedRect(rect, radius, radius) : CGPath::createWithRect(rect);
}

void CALayer::renderInContext(CGContext& context) {
    // Cleared before the scope saves the flag, so this layer's flag stays cleared after rendering.
    needsDisplay_ = false;
    PresentationScope presentation(*this);
    renderTree(context);
}

void CALayer::renderTree(CGContext& context) {
    cairo_t* cr = context.cairo();
    // A shadow is drawn only with positive shadowOpacity and a colour that is not fully clear.
    const bool shadow = shadowOpacity_ > 0 && shadowColor_ && shadowColor_->alpha() > 0;
    if (opacity_ >= 1 && !mask_ && !shadow) {
        renderOwn(context);
        return;
    }
    // With an explicit shadowPath and full opacity, the shadow is painted first and the content on
    // top, with no offscreen group.
    if (opacity_ >= 1 && !mask_ && shadowPath_) {
        // The shadow's shape is known without drawing the content: paint the
        // shadow, then the layer straight over it, with no group to composite.
        context.saveGState();
        context.setShadowWithColor(shadowOffset_, shadowRadius_,
                                   shadowColor_->createCopyWithAlpha(shadowColor_->alpha() * shadowOpacity_ * opacity_));
        context.paintPathShadow(*shadowPath_);
        context.restoreGState();
        renderOwn(context);
        return;
    }
    context.saveGState();
    // Content goes into a group so opacity, mask and shadow apply to the whole tree at once.
    cairo_push_group(cr);
    renderOwn(context);
    cairo_pattern_t* content = cairo_pop_group(cr);
    if (mask_) {
        cairo_push_group(cr);
        // The mask is drawn as a sublayer of this layer, with its own transform and presentation
        // values. Only its alpha matters to cairo_mask.
        renderSublayer(context, *mask_);
        cairo_pattern_t* maskPattern = cairo_pop_group(cr);
        cairo_push_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, maskPattern);
        cairo_pattern_destroy(maskPattern);
        cairo_pattern_destroy(content);
        content = cairo_pop_group(cr);
    }
    if (shadow) {
        context.setShadowWithColor(shadowOffset_, shadowRadius_,
                                   shadowColor_->createCopyWithAlpha(shadowColor_->alpha() * shadowOpacity_ * opacity_));
        if (shadowPath_) {
            cairo_pattern_t* black = cairo_pattern_create_rgba(0, 0, 0, 1);
            const CGRect box = shadowPath_->isEmpty() ? CGRectZero : shadowPath_->boundingBox();
            context.paintShadow(black, DeviceRectForUserRect(cr, box), fillPath, shadowPath_.get());
            cairo_pattern_destroy(black);
        } else {
            // With no shadowPath, the shadow is cast by the masked content itself, over the
            // current clip.
            context.paintShadow(content, clipDeviceRect(cr), paintSource, nullptr);
        }
    }
    // The content is painted after the shadow, so it sits on top.
    cairo_set_source(cr, content);
    cairo_paint_with_alpha(cr, std::clamp(double(opacity_), 0.0, 1.0));
    cairo_pattern_destroy(content);
    context.restoreGState();
}

void CALayer::renderOwn(CGContext& context) {
    // The background is filled before the masksToBounds clip, and always follows the rounded
    // bounds.
    if (backgroundColor_) {
        context.saveGState();
        context.setFillColorWithColor(backgroundColor_);
        context.beginPath();
        context.addPath(*boundsPath());
        context.fillPath();
        context.restoreGState();
    }
    context.saveGState();
    if (masksToBounds_) {
        context.beginPath();
        context.addPath(*boundsPath());
        context.clip();
    }
    if (contents_) contents_->drawInContext(context, bounds_);
    context.saveGState();
    if (clipsDrawingToBounds()) context.clipToRect(bounds_);
    drawInContext(context);
    context.restoreGState();
    // Iterates a copy, so a delegate's drawing that adds or removes sublayers does not disturb the
    // loop.
    for (const auto& sublayer : std::vector<std::shared_ptr<CALayer>>(sublayers_)) renderSublayer(context, *sublayer);
    context.restoreGState();
    // Stroked after the clip is restored, so the border sits above the sublayers. The path is
    // inset by half the width so the stroke lies inside the bounds. Example: width 4 gives an
    // inset of 2, covering 0 to 4.
    if (borderWidth_ > 0 && borderColor_) {
        context.saveGState();
        context.setStrokeColorWithColor(borderColor_);
        context.setLineWidth(borderWidth_);
        context.beginPath();
        context.addPath(*boundsPath(borderWidth_ / 2));
        context.strokePath();
        context.restoreGState();
    }
}

void CALayer::renderSublayer(CGContext& context, CALayer& sublayer) {
    // The scope comes first so that hidden and opacity are tested on the presentation values. An
    // opacity fading to 0 hides the layer.
    PresentationScope presentation(sublayer);
    if (sublayer.hidden_ || sublayer.opacity_ <= 0) return;
    sublayer.needsDisplay_ = false;
    const CATransform3D t = sublayer.transformToSuperlayer();
    // Depth alone flattens to an affine map; perspective does not.
    if (t.m14 != 0 || t.m24 != 0 || t.m44 != 1) {
        renderProjected(context, sublayer, t);
        return;
    }
    context.saveGState();
    context.concatCTM(CATransform3DGetAffineTransform(t));
    sublayer.renderTree(context);
    context.restoreGState();
}

// Draws the sublayer flattened into an image, then maps that image onto the
// projected quadrilateral in small triangles, each an exact affine map.
void CALayer::renderProjected(CGContext& context, CALayer& sublayer, const CATransform3D& t) {
    const CGRect b = sublayer.bounds_;
    if (CGRectIsEmpty(b)) return;
    const CGAffineTransform ctm = context.getCTM();
    // The device scale of the current transform, so the flattened image matches the final
    // resolution. A degenerate transform falls back to 1.
    double scale = std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
    if (!(scale > 0)) scale = 1;
    // Example: bounds 100×50 at scale 2 gives a 200×100 bitmap. Each side is capped at 4096
    // pixels.
    const int width = int(std::ceil(std::min(4096.0, b.size.width * scale)));
    const int height = int(std::ceil(std::min(4096.0, b.size.height * scale)));
    if (width <= 0 || height <= 0) return;
    auto offscreen = CGContext::createBitmap(std::size_t(width), std::size_t(height), 8, 0, kCGColorSpaceModelRGB,
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    if (!offscreen) return;
    // Maps the sublayer's bounds exactly onto the bitmap, whatever the rounding and capping did.
    const double sx = width / b.size.width, sy = height / b.size.height;
    offscreen->scaleCTM(sx, sy);
    offscreen->translateCTM(-b.origin.x, -b.origin.y);
    sublayer.renderTree(*offscreen);
    auto image = offscreen->createImage();
    if (!image) return;

    // A 12×12 grid of cells, two triangles each. Any one of its 169 corners behind the eye drops
    // the whole layer.
    constexpr int kGrid = 12;
    CGPoint mapped[kGrid + 1][kGrid + 1];
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            const CGPoint p = CGPointMake(b.origin.x + b.size.width * i / kGrid, b.origin.y + b.size.height * j / kGrid);
            if (!project(t, p, &mapped[j][i])) return;  // partly behind the eye: not drawn
        }
    cairo_t* cr = context.cairo();
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->cairoSurface());
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // PAD repeats the edge pixels, so the slightly grown triangles sample colour rather than
    // transparency at the image's border.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    auto drawTriangle = [&](CGPoint s0, CGPoint s1, CGPoint s2, CGPoint d0, CGPoint d1, CGPoint d2) {
        const double du1 = s1.x - s0.x, dv1 = s1.y - s0.y, du2 = s2.x - s0.x, dv2 = s2.y - s0.y;
        const double det = du1 * dv2 - du2 * dv1;
        if (std::fabs(det) < 1e-12) return;
        // Solves the affine map from bitmap coordinates to destination coordinates that sends s0,
        // s1 and s2 onto d0, d1 and d2. A degenerate source triangle is skipped.
        const double a = ((d1.x - d0.x) * dv2 - (d2.x - d0.x) * dv1) / det;
        const double c = ((d2.x - d0.x) * du1 - (d1.x - d0.x) * du2) / det;
        const double bb = ((d1.y - d0.y) * dv2 - (d2.y - d0.y) * dv1) / det;
        const double d = ((d2.y - d0.y) * du1 - (d1.y - d0.y) * du2) / det;
        cairo_matrix_t map;
        cairo_matrix_init(&map, a, bb, c, d, d0.x - a * s0.x - c * s0.y, d0.y - bb * s0.x - d * s0.y);
        cairo_matrix_t inverse = map;
        if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
        // Grow the triangle a little about its centre so neighbours overlap
        // instead of leaving hairline seams.
        const double cx = (d0.x + d1.x + d2.x) / 3, cy = (d0.y + d1.y + d2.y) / 3;
        // Growth shrinks as the triangle gets bigger in device pixels. Example: edge 10 at scale 2
        // gives 1 + 0.6/20 = 1.03.
        const double grow = 1.0 + 0.6 / std::max(1.0, scale * std::max({std::hypot(d1.x - d0.x, d1.y - d0.y),
                                                                       std::hypot(d2.x - d0.x, d2.y - d0.y), 1.0}));
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, cx + (d0.x - cx) * grow, cy + (d0.y - cy) * grow);
        cairo_line_to(cr, cx + (d1.x - cx) * grow, cy + (d1.y - cy) * grow);
        cairo_line_to(cr, cx + (d2.x - cx) * grow, cy + (d2.y - cy) * grow);
        cairo_close_path(cr);
        cairo_clip(cr);
        cairo_transform(cr, &map);
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_restore(cr);
    };
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            // Source points are in bitmap pixels, matching the pattern's space. Each cell is split
            // along the s00–s11 diagonal.
            const CGPoint s00 = CGPointMake(double(width) * i / kGrid, double(height) * j / kGrid);
            const CGPoint s10 = CGPointMake(double(width) * (i + 1) / kGrid, double(height) * j / kGrid);
            const CGPoint s01 = CGPointMake(double(width) * i / kGrid, double(height) * (j + 1) / kGrid);
            const CGPoint s11 = CGPointMake(double(width) * (i + 1) / kGrid, double(height) * (j + 1) / kGrid);
            drawTriangle(s00, s10, s11, mapped[j][i], mapped[j][i + 1], mapped[j + 1][i + 1]);
            drawTriangle(s00, s11, s01, mapped[j][i], mapped[j + 1][i + 1], mapped[j + 1][i]);
        }
    cairo_pattern_destroy(pattern);
}
