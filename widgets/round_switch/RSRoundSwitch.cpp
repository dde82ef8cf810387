/*
 * Drives a layered on/off switch: setup stacks a wide toggle band with the outline inside it and
 * the knob on top, and routes a tap and a pan recognizer to tapped and toggleDragged. Every
 * placement follows from the band's x: layoutSubviews and setOn pick it from on_, dragging moves
 * it, and positionLayersAndMask then pins outline and mask over the control and centres the knob
 * on the band. While the band moves a shape-layer mask clips it to the pill; at rest the band
 * clips itself in its drawing. ignoreTap_ blocks taps, touches and new gestures until a change has
 * finished.
 */
#include "widgets/round_switch/RSRoundSwitch.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CAAnimation.h"
#include "platform/graphics/CATransaction.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIPanGestureRecognizer.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITapGestureRecognizer.h"

namespace {

// How long the grip shows before the toggle moves, and how long it moves.
constexpr double kGripDuration = 0.014;
constexpr double kSlideDuration = 0.25;

// Handed to the toggle layer at setup; onTintColor_ itself stays empty, so onTintColor() is null
// until setOnTintColor.
std::shared_ptr<UIColor> defaultOnTint() { return UIColor::colorWithRed(0, 0.478, 0.882, 1.0); }

// Shows `layer` moving from `from` to its model position.
void animatePosition(CALayer& layer, CGPoint from, double duration) {
    if (from == layer.position()) return;
    auto animation = CABasicAnimation::animationWithKeyPath("position");
    animation->setFromValue(from);
    animation->setDuration(duration);
    // Added under the key "position", so it replaces any animation held under that key and shows
    // the slide from the old point while the model value is already the new one.
    layer.addAnimation(animation, "position");
}

}  // namespace

std::shared_ptr<RSRoundSwitch> RSRoundSwitch::create() { return create(CGRectMake(0, 0, 77, 27)); }

// setup needs shared_from_this, which works only once a shared_ptr owns the object, so it runs
// here after construction.
std::shared_ptr<RSRoundSwitch> RSRoundSwitch::create(CGRect frame) {
    auto control = std::make_shared<RSRoundSwitch>(frame);
    control->setup();
    return control;
}

RSRoundSwitch::RSRoundSwitch(CGRect frame) : UIControl(frame) {}

std::shared_ptr<RSRoundSwitchKnobLayer> RSRoundSwitch::knobLayerClass() const {
    return std::make_shared<RSRoundSwitchKnobLayer>();
}

std::shared_ptr<RSRoundSwitchOutlineLayer> RSRoundSwitch::outlineLayerClass() const {
    return std::make_shared<RSRoundSwitchOutlineLayer>();
}

std::shared_ptr<RSRoundSwitchToggleLayer> RSRoundSwitch::toggleLayerClass(std::string onString, std::string offString,
                                                                          std::shared_ptr<UIColor> onTintColor) const {
    return std::make_shared<RSRoundSwitchToggleLayer>(std::move(onString), std::move(offString), std::move(onTintColor));
}

void RSRoundSwitch::setup() {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    // Without the flexible width and height bits the switch keeps its size when its superview
    // resizes.
    setAutoresizingMask(autoresizingMask() & ~(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight));

    // The platform's own texts; this platform ships no translations of them.
    onText_ = "ON";
    offText_ = "OFF";

    toggleLayer_ = toggleLayerClass(onText_, offText_, defaultOnTint());
    // The switch starts off, so the tint is not drawn, and the band clips itself until a mask
    // takes over.
    toggleLayer_->setDrawOnTint(false);
    toggleLayer_->setClip(true);
    layer()->addSublayer(toggleLayer_);
    toggleLayer_->setNeedsDisplay();

    outlineLayer_ = outlineLayerClass();
    // As the band's sublayer the outline draws over it; positionLayersAndMask shifts it back so it
    // stays still over the control.
    toggleLayer_->addSublayer(outlineLayer_);
    outlineLayer_->setNeedsDisplay();

    knobLayer_ = knobLayerClass();
    layer()->addSublayer(knobLayer_);
    knobLayer_->setNeedsDisplay();

    const CGFloat scale = UIScreen::mainScreen()->scale();
    toggleLayer_->setContentsScale(scale);
    outlineLayer_->setContentsScale(scale);
    knobLayer_->setContentsScale(scale);

    auto self = std::static_pointer_cast<RSRoundSwitch>(shared_from_this());
    auto tap = std::make_shared<UITapGestureRecognizer>();
    // The actions hold only a weak pointer, so the recognizers the view owns do not keep the
    // switch alive.
    tap->addTarget(std::static_pointer_cast<NSObject>(self), "tapped:",
                   [weak = std::weak_ptr<RSRoundSwitch>(self)](const std::shared_ptr<NSObject>& sender, UIEvent*) {
                       auto control = weak.lock();
                       auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
                       if (control && recognizer) control->tapped(*recognizer);
                   });
    tap->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self));
    addGestureRecognizer(tap);
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    pan->addTarget(std::static_pointer_cast<NSObject>(self), "toggleDragged:",
                   [weak = std::weak_ptr<RSRoundSwitch>(self)](const std::shared_ptr<NSObject>& sender, UIEvent*) {
                       auto control = weak.lock();
                       auto recognizer = std::dynamic_pointer_cast<UIPanGestureRecognizer>(sender);
                       if (control && recognizer) control->toggleDragged(*recognizer);
                   });
    pan->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self));
    addGestureRecognizer(pan);

    setNeedsLayout();
    layoutSubviews();
}

void RSRoundSwitch::layoutSubviews() {
    const CGRect b = bounds();
    const CGFloat k = knobDiameter();
    knobLayer_->setFrame(CGRectMake(0, 0, k, k));
    const CGFloat width = toggleWidth();
    // For 77 by 27: knob 29, band 129; on gives -1, off gives 14.5 - 64.5 - 1 = -51, equal to
    // setOn's -129/2 + 27/2.
    const CGFloat x = on_ ? -1 : k / 2 - width / 2 - 1;
    toggleLayer_->setFrame(CGRectMake(x, toggleLayer_->frame().origin.y, width, b.size.height));
    positionLayersAndMask();
}

void RSRoundSwitch::positionLayersAndMask() {
    const CGRect b = bounds();
    const CGRect toggle = toggleLayer_->frame();
    // Mask and outline live in band coordinates, so offsetting them by -x keeps them over the
    // control's bounds.
    if (auto mask = toggleLayer_->mask()) mask->setFrame(CGRectMake(-toggle.origin.x, 0, b.size.width, b.size.height));
    outlineLayer_->setFrame(CGRectMake(-toggle.origin.x, 0, b.size.width, b.size.height));
    const CGRect knob = knobLayer_->frame();
    // Knob x is band x + 64.5 - 14.5: -1 when off, 49 when on; y -1 lets the 29-point knob
    // overhang the 27-point height by a point each side.
    knobLayer_->setFrame(CGRectMake(toggle.origin.x + toggle.size.width / 2 - knob.size.width / 2, -1,
                                    knob.size.width, knob.size.height));
}

// While the band moves it stops clipping itself and draws its tint, and a pill mask of the
// control's size, corner radius half the height, clips instead; each call builds a new mask.
void RSRoundSwitch::useLayerMasking() {
    toggleLayer_->setClip(false);
    toggleLayer_->setDrawOnTint(true);
    toggleLayer_->setNeedsDisplay();
    const CGRect b = bounds();
    clipLayer_ = std::make_shared<CAShapeLayer>();
    clipLayer_->setFrame(b);
    clipLayer_->setPath(CGPath::createWithRoundedRect(CGRectMake(0, 0, b.size.width, b.size.height),
                                                      b.size.height / 2, b.size.height / 2));
    clipLayer_->setFillColor(CGColor::createGray(0, 1));
    toggleLayer_->setMask(clipLayer_);
}

void RSRoundSwitch::removeLayerMask() {
    // With actions off, dropping the mask and redrawing take effect at once, with no implicit
    // fade.
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    toggleLayer_->setMask(nullptr);
    toggleLayer_->setClip(true);
    // Off, the strip the band shows still reaches into the tint half under the knob, so tint is
    // drawn only when on.
    toggleLayer_->setDrawOnTint(on_);
    toggleLayer_->setNeedsDisplay();
    CATransaction::commit();
}

// on_ changes at once, so isOn() gives the new value during the animation. The first transaction,
// kGripDuration long, grips the knob and sets the mask; its completion slides band and knob, and
// the inner completion removes the mask, reopens input and sends value changed when on_ differs
// from the state before the call and events are not ignored.
void RSRoundSwitch::setOn(bool on, bool animated, bool ignoreControlEvents) {
    const bool previous = on_;
    on_ = on;
    ignoreTap_ = true;
    auto self = std::static_pointer_cast<RSRoundSwitch>(shared_from_this());

    CATransaction::begin();
    CATransaction::setAnimationDuration(kGripDuration);
    knobLayer_->setGripped(true);
    useLayerMasking();
    positionLayersAndMask();
    // The blocks hold a strong pointer, so the switch lives until its animations finish.
    CATransaction::setCompletionBlock([self, previous, animated, ignoreControlEvents] {
        CATransaction::begin();
        CATransaction::setDisableActions(!animated);
        if (animated) CATransaction::setAnimationDuration(kSlideDuration);
        const CGRect toggle = self->toggleLayer_->frame();
        // Read before setFrame, so these are the starting points of the explicit slide.
        const CGPoint toggleFrom = self->toggleLayer_->position();
        const CGPoint knobFrom = self->knobLayer_->position();
        const CGFloat x = self->on_ ? -1 : -toggle.size.width / 2 + toggle.size.height / 2;
        self->toggleLayer_->setFrame(CGRectMake(x, toggle.origin.y, toggle.size.width, toggle.size.height));
        if (!self->toggleLayer_->mask()) {
            self->useLayerMasking();
            self->toggleLayer_->setNeedsDisplay();
        }
        self->positionLayersAndMask();
        if (animated) {
            animatePosition(*self->toggleLayer_, toggleFrom, kSlideDuration);
            animatePosition(*self->knobLayer_, knobFrom, kSlideDuration);
        }
        self->knobLayer_->setGripped(false);
        CATransaction::setCompletionBlock([self, previous, ignoreControlEvents] {
            self->removeLayerMask();
            self->ignoreTap_ = false;
            if (previous != self->on_ && !ignoreControlEvents)
                self->sendActionsForControlEvents(UIControlEventValueChanged);
        });
        CATransaction::commit();
    });
    CATransaction::commit();
}

void RSRoundSwitch::setOnTintColor(std::shared_ptr<UIColor> color) {
    // Pointer comparison: the same object is skipped, an equal color in another object still
    // redraws.
    if (color == onTintColor_) return;
    onTintColor_ = color;
    toggleLayer_->setOnTintColor(std::move(color));
    toggleLayer_->setNeedsDisplay();
}

void RSRoundSwitch::setOnText(const std::string& text) {
    if (text == onText_) return;
    onText_ = text;
    toggleLayer_->setOnString(text);
    toggleLayer_->setNeedsDisplay();
}

void RSRoundSwitch::setOffText(const std::string& text) {
    if (text == offText_) return;
    offText_ = text;
    toggleLayer_->setOffString(text);
    toggleLayer_->setNeedsDisplay();
}

CGSize RSRoundSwitch::sizeThatFits(CGSize) const {
    const auto font = toggleLayer_->labelFont();
    const CGFloat textWidth = std::max(sizeWithFont(toggleLayer_->onString(), font).width,
                                       sizeWithFont(toggleLayer_->offString(), font).width);
    // Width is the wider label plus twice the band's width; the height stays as it is, whatever
    // size is asked.
    return CGSizeMake(textWidth + 2 * toggleLayer_->bounds().size.width, bounds().size.height);
}

void RSRoundSwitch::sizeToFit() {
    // Keeps the right edge where it was.
    const CGRect old = frame();
    const CGSize size = sizeThatFits(old.size);
    // x + old width - new width keeps the right edge, so the switch grows or shrinks to the left.
    setFrame(CGRectMake(old.origin.x + old.size.width - size.width, old.origin.y, size.width, old.size.height));
}

bool RSRoundSwitch::gestureRecognizerShouldBegin(UIGestureRecognizer&) { return !ignoreTap_; }

void RSRoundSwitch::tapped(UIGestureRecognizer& recognizer) {
    if (ignoreTap_) return;
    if (recognizer.state() == UIGestureRecognizerStateEnded) setOn(!on_, true);
}

void RSRoundSwitch::toggleDragged(UIPanGestureRecognizer& recognizer) {
    const CGRect b = bounds();
    switch (recognizer.state()) {
    case UIGestureRecognizerStateBegan:
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        useLayerMasking();
        positionLayersAndMask();
        knobLayer_->setGripped(true);
        CATransaction::commit();
        break;
    case UIGestureRecognizerStateChanged: {
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        if (!knobLayer_->gripped()) knobLayer_->setGripped(true);
        const CGRect toggle = toggleLayer_->frame();
        const CGFloat lowest = -toggle.size.width / 2 + toggle.size.height / 2;
        // Held between fully off, -w/2 + h/2 (-51 for 129 by 27), and fully on, -1.
        const CGFloat x = std::clamp<CGFloat>(toggle.origin.x + recognizer.translationInView(this).x, lowest, -1);
        toggleLayer_->setFrame(CGRectMake(x, toggle.origin.y, toggle.size.width, toggle.size.height));
        positionLayersAndMask();
        // Zeroing the translation makes the next event add only its own movement.
        recognizer.setTranslation(CGPointMake(0, 0), this);
        CATransaction::commit();
        break;
    }
    case UIGestureRecognizerStateEnded:
        // On once the band's middle passes the control's: x + 64.5 > 38.5, so any x above -26,
        // halfway between -51 and -1.
        setOn(CGRectGetMidX(toggleLayer_->frame()) > CGRectGetMidX(b), true);
        break;
    default:
        break;
    }
    // Sent after every drag state, ended included, by whether the finger is inside the bounds.
    sendActionsForControlEvents(CGRectContainsPoint(b, recognizer.locationInView(this))
                                    ? UIControlEventTouchDragInside
                                    : UIControlEventTouchDragOutside);
}

// The control's own tracking sends touch down and touch up (inside or
// outside); sending them again here would report every touch twice.
void RSRoundSwitch::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // During a change the touch stops here and never reaches the base class, so no touch down is
    // sent.
    if (ignoreTap_) return;
    UIControl::touchesBegan(touches, event);
    knobLayer_->setGripped(true);
}

void RSRoundSwitch::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesEnded(touches, event);
}

// A touch taken over by a tap or a drag ends, for the switch's targets, as a
// touch up outside.
void RSRoundSwitch::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesCancelled(touches, event);
    sendActionsForControlEvents(UIControlEventTouchUpOutside);
}
