#pragma once
// Layer animations: CABasicAnimation moves one property of a layer
// (CALayer::addAnimation) from a value to a value over a duration, paced by a
// timing function, on MonotonicClock's time (so a test's virtual clock drives
// it). The layer's model value is not touched: only what is drawn (the
// presentation) follows the animation, and once it ends the model shows again.
//
// The property names a layer animates: "position", "bounds", "anchorPoint",
// "opacity", "backgroundColor", "transform", "cornerRadius", "borderWidth",
// "borderColor", "shadowOpacity", "shadowRadius", "shadowOffset", "shadowColor".
//
// didStop runs on the main queue once: finished true when the animation ran
// to its end, false when it was removed or replaced first. Main thread only;
// animations are shared by std::shared_ptr and must not be changed once added.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CAMediaTimingFunction.h"
#include "platform/graphics/CATransform3D.h"
#include "platform/graphics/CGColor.h"

using CAAnimationValue = std::variant<double, CGPoint, CGSize, CGRect, CATransform3D, CGColorRef>;

// Mixes two values of the same kind; `fraction` 0 gives `from`, 1 gives `to`.
// Affine transforms turn through their rotation; others mix element by element.
CAAnimationValue CAAnimationInterpolate(const CAAnimationValue& from, const CAAnimationValue& to, double fraction);

class CAAnimation : public NSObject {
public:
    ~CAAnimation() override;

    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    // MonotonicClock seconds; 0 means "when added".
    double beginTime() const { return beginTime_; }
    void setBeginTime(double time) { beginTime_ = time; }
    const CAMediaTimingFunction& timingFunction() const { return timing_; }
    void setTimingFunction(CAMediaTimingFunction function) { timing_ = function; }
    // Shows the start value already before beginTime (a delayed animation).
    bool fillsBackwards() const { return fillsBackwards_; }
    void setFillsBackwards(bool fills) { fillsBackwards_ = fills; }
    double repeatCount() const { return repeatCount_; }
    void setRepeatCount(double count) { repeatCount_ = count; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool value) { autoreverses_ = value; }

    std::function<void(bool finished)> didStop;

    // When the animation is over, in MonotonicClock seconds (infinite when
    // repeating for ever).
    double endTime() const;
    // The paced progress (0...1) at `now`; nullopt when not shown at `now`.
    std::optional<double> progressAt(double now) const;

    // Animations added to layers and not yet stopped, process-wide (for
    // hosts that wait until the interface is idle).
    static long runningCount();

private:
    friend class CALayer;
    void started();
    void stopped(bool finished);

    double duration_ = 0.25;
    double beginTime_ = 0;
    CAMediaTimingFunction timing_ = CAMediaTimingFunction::defaultFunction();
    bool fillsBackwards_ = false;
    double repeatCount_ = 0;
    bool autoreverses_ = false;
    bool running_ = false;
};

class CABasicAnimation final : public CAAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(std::string keyPath);
    explicit CABasicAnimation(std::string keyPath) : keyPath_(std::move(keyPath)) {}

    const std::string& keyPath() const { return keyPath_; }
    // An unset fromValue starts from the layer's presentation value when the
    // animation is added; an unset toValue ends at the layer's model value.
    const std::optional<CAAnimationValue>& fromValue() const { return from_; }
    void setFromValue(CAAnimationValue value) { from_ = std::move(value); }
    const std::optional<CAAnimationValue>& toValue() const { return to_; }
    void setToValue(CAAnimationValue value) { to_ = std::move(value); }

private:
    std::string keyPath_;
    std::optional<CAAnimationValue> from_;
    std::optional<CAAnimationValue> to_;
};

using CAAnimationPtr = std::shared_ptr<CAAnimation>;
