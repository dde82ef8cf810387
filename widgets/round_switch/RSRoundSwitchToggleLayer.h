#pragma once
// RSRoundSwitchToggleLayer: the wide band that slides behind the round
// switch: the on side in the tint colour with its text, the light off side
// with its text, and the knob's outline ring between them. The switch marks
// it for redraw after changing drawOnTint or clip. Main thread only.

#include <memory>
#include <string>

#include "platform/graphics/CALayer.h"

class UIColor;
class UIFont;

class RSRoundSwitchToggleLayer : public CALayer {
public:
    RSRoundSwitchToggleLayer() = default;
    RSRoundSwitchToggleLayer(std::string onString, std::string offString, std::shared_ptr<UIColor> onTintColor);

    bool drawOnTint() const { return drawOnTint_; }
    void setDrawOnTint(bool value) { drawOnTint_ = value; }
    bool clip() const { return clip_; }
    void setClip(bool value) { clip_ = value; }
    const std::string& onString() const { return onString_; }
    void setOnString(std::string value) { onString_ = std::move(value); }
    const std::string& offString() const { return offString_; }
    void setOffString(std::string value) { offString_ = std::move(value); }
    const std::shared_ptr<UIColor>& onTintColor() const { return onTintColor_; }
    void setOnTintColor(std::shared_ptr<UIColor> color) { onTintColor_ = std::move(color); }
    // The bold system font of size ceil(bounds height × 0.6).
    std::shared_ptr<UIFont> labelFont() const;

    void drawInContext(CGContext& context) override;

private:
    bool drawOnTint_ = false;
    bool clip_ = false;
    std::string onString_;
    std::string offString_;
    std::shared_ptr<UIColor> onTintColor_;
};
