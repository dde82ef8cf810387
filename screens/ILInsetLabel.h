#pragma once
// A label that keeps its text inside margins, and that can grow or shrink
// its height to the text it holds (its origin and width stay). Main thread only.

#include "platform/graphics/UIEdgeInsets.h"
#include "platform/ui/UILabel.h"

class ILInsetLabel : public UILabel {
public:
    using UILabel::UILabel;

    UIEdgeInsets insets() const { return insets_; }
    void setInsets(UIEdgeInsets insets);

    // Draws as a plain label would in the rectangle less the insets.
    void drawTextInRect(CGRect rect) override;
    // Height = the text measured within the width less the insets, plus the top and bottom insets.
    void resizeHeightToFitText();

private:
    UIEdgeInsets insets_ = {0, 0, 0, 0};
};
