#pragma once
// RSRoundSwitchOutlineLayer: gloss and outline drawn over the round switch's
// rounded shape. Applications replace the look by overriding drawInContext
// in a subclass (and answering it from the switch's outlineLayerClass).
// Main thread only.

#include "platform/graphics/CALayer.h"

class RSRoundSwitchOutlineLayer : public CALayer {
public:
    void drawInContext(CGContext& context) override;
};
