#pragma once
// RSRoundSwitchKnobLayer: the round switch's knob: a light disc with a thin
// ring, drawn darker while gripped (a finger on the switch or a state change
// running). Setting `gripped` marks the layer for redraw. Main thread only.

#include "platform/graphics/CALayer.h"

class RSRoundSwitchKnobLayer : public CALayer {
public:
    bool gripped() const { return gripped_; }
    void setGripped(bool gripped);
    void drawInContext(CGContext& context) override;

private:
    bool gripped_ = false;
};
