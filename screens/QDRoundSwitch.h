#pragma once
// The application's on/off switch: the round switch widget with a flat
// outline (a thin grey rim with a soft inner shadow, no gloss) in place of
// the widget's glossy one. Knob, toggle, texts, tint, animation and state
// are the widget's own. Main thread only; made through create().

#include <memory>

#include "widgets/round_switch/RSRoundSwitch.h"

class QDRoundSwitch final : public RSRoundSwitch {
public:
    // The widget's frame (0, 0, 77, 27), built with the flat outline.
    static std::shared_ptr<QDRoundSwitch> create();
    explicit QDRoundSwitch(CGRect frame) : RSRoundSwitch(frame) {}

    std::shared_ptr<RSRoundSwitchOutlineLayer> outlineLayerClass() const override;
};
