/*
 * Makes the application's switches at a 77 by 27 frame and gives them the flat outline layer.
 */
#include "screens/QDRoundSwitch.h"

#include "screens/QDRoundSwitchFlatOutlineLayer.h"

std::shared_ptr<QDRoundSwitch> QDRoundSwitch::create() {
    auto control = std::make_shared<QDRoundSwitch>(CGRectMake(0, 0, 77, 27));
    control->setup();
    return control;
}

std::shared_ptr<RSRoundSwitchOutlineLayer> QDRoundSwitch::outlineLayerClass() const {
    return std::make_shared<QDRoundSwitchFlatOutlineLayer>();
}
