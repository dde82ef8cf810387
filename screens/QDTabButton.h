#pragma once
// A coloured tab above a list (the search popover's "filter by category"
// and "filter by tag"): rounded top corners, square bottom corners at any
// size, and one pair of background and title colours while active, another
// while inactive. A colour change shows at once. Main thread only.

#include <memory>

#include "platform/ui/UIButton.h"

class UIColor;

class QDTabButton : public UIButton {
public:
    // Active colours white on white and the inactive background white until
    // the screen sets its own.
    explicit QDTabButton(CGRect frame);

    bool active() const { return active_; }
    void setActive(bool active);
    const std::shared_ptr<UIColor>& activeBackgroundColor() const { return activeBackgroundColor_; }
    void setActiveBackgroundColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UIColor>& activeTextColor() const { return activeTextColor_; }
    void setActiveTextColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UIColor>& inactiveBackgroundColor() const { return inactiveBackgroundColor_; }
    void setInactiveBackgroundColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UIColor>& inactiveTextColor() const { return inactiveTextColor_; }
    void setInactiveTextColor(std::shared_ptr<UIColor> color);

    // Draws as a button, then cuts the top corners round.
    void drawRect(CGRect rect) override;

private:
    // The background image and title colour of the normal state, by `active`.
    void updateColors();

    bool active_ = false;
    std::shared_ptr<UIColor> activeBackgroundColor_;
    std::shared_ptr<UIColor> activeTextColor_;
    std::shared_ptr<UIColor> inactiveBackgroundColor_;
    std::shared_ptr<UIColor> inactiveTextColor_;
};
