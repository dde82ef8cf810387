#pragma once
// RSRoundSwitch: an on/off switch control drawn entirely with layers: a wide
// toggle layer sliding left and right behind a rounded clip, an outline layer
// over it and a round knob riding on the toggle's middle. It is tapped or
// dragged, animates between its states, and sends the control events of a
// standard switch; value changed only once a change of state has finished
// animating, and only when the state really changed.
//
// The layer classes come from knobLayerClass, outlineLayerClass and
// toggleLayerClass, asked on the instance's own class (virtual here), so a
// subclass replaces a piece of the drawing without touching the logic.
// While a change animates, taps, touches and new gestures are ignored.
//
// Main thread only. Made through create() (or a subclass's own factory
// calling setup() after construction).

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/CAShapeLayer.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIGestureRecognizerDelegate.h"
#include "widgets/round_switch/RSRoundSwitchKnobLayer.h"
#include "widgets/round_switch/RSRoundSwitchOutlineLayer.h"
#include "widgets/round_switch/RSRoundSwitchToggleLayer.h"

class UIColor;
class UIGestureRecognizer;
class UIPanGestureRecognizer;

class RSRoundSwitch : public UIControl, public UIGestureRecognizerDelegate {
public:
    // The frame (0, 0, 77, 27).
    static std::shared_ptr<RSRoundSwitch> create();
    static std::shared_ptr<RSRoundSwitch> create(CGRect frame);
    explicit RSRoundSwitch(CGRect frame);

    // The replaceable layers.
    virtual std::shared_ptr<RSRoundSwitchKnobLayer> knobLayerClass() const;
    virtual std::shared_ptr<RSRoundSwitchOutlineLayer> outlineLayerClass() const;
    virtual std::shared_ptr<RSRoundSwitchToggleLayer> toggleLayerClass(std::string onString, std::string offString,
                                                                       std::shared_ptr<UIColor> onTintColor) const;

    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated) { setOn(on, animated, false); }
    void setOn(bool on, bool animated, bool ignoreControlEvents);
    bool ignoreTap() const { return ignoreTap_; }

    const std::shared_ptr<UIColor>& onTintColor() const { return onTintColor_; }
    void setOnTintColor(std::shared_ptr<UIColor> color);
    const std::string& onText() const { return onText_; }
    void setOnText(const std::string& text);
    const std::string& offText() const { return offText_; }
    void setOffText(const std::string& text);

    const std::shared_ptr<RSRoundSwitchOutlineLayer>& outlineLayer() const { return outlineLayer_; }
    const std::shared_ptr<RSRoundSwitchToggleLayer>& toggleLayer() const { return toggleLayer_; }
    const std::shared_ptr<RSRoundSwitchKnobLayer>& knobLayer() const { return knobLayer_; }
    const std::shared_ptr<CAShapeLayer>& clipLayer() const { return clipLayer_; }

    CGSize sizeThatFits(CGSize size) const override;
    void sizeToFit();
    void layoutSubviews() override;
    void useLayerMasking();
    void removeLayerMask();
    void positionLayersAndMask();

    // The recognizers' actions.
    void tapped(UIGestureRecognizer& recognizer);
    void toggleDragged(UIPanGestureRecognizer& recognizer);
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    // Builds the layers and the recognizers; create() calls it.
    void setup();

private:
    CGFloat knobDiameter() const { return bounds().size.height + 2; }
    CGFloat toggleWidth() const { return 2 * bounds().size.width - (knobDiameter() - 4); }

    bool ignoreTap_ = false;
    bool on_ = false;
    std::shared_ptr<RSRoundSwitchOutlineLayer> outlineLayer_;
    std::shared_ptr<RSRoundSwitchToggleLayer> toggleLayer_;
    std::shared_ptr<RSRoundSwitchKnobLayer> knobLayer_;
    std::shared_ptr<CAShapeLayer> clipLayer_;
    std::string onText_;
    std::string offText_;
    std::shared_ptr<UIColor> onTintColor_;
};
