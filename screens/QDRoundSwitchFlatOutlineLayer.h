#pragma once
// The flat outline of the application's switches: inside the switch's
// capsule, a 0.5-point grey rim stroked twice under a shadow falling one
// point down, so only its inner half shows, softly shaded. No gradient and
// no gloss, whatever the switch's state. Main thread only.

#include "widgets/round_switch/RSRoundSwitchOutlineLayer.h"

class QDRoundSwitchFlatOutlineLayer final : public RSRoundSwitchOutlineLayer {
public:
    void drawInContext(CGContext& context) override;
};
