#pragma once
// SNShadowLabel: a label whose text carries a faint shadow (black at 30 %,
// one point down, blur 1), as the login button's caption. Main thread only.

#include "platform/ui/UILabel.h"

class SNShadowLabel : public UILabel {
public:
    using UILabel::UILabel;
    void drawTextInRect(CGRect rect) override;
};
