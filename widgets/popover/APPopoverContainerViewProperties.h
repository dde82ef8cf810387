#pragma once
// APPopoverContainerViewProperties: the appearance record of a popover's
// container view: which images it draws (background and the four arrows, by
// image name) and how wide the margins around and inside the background are.
// A fresh record has no names and every number 0; the popover controller's
// default record holds the usual values. A plain value holder: it does
// nothing itself and is read on the main thread by the container view.

#include <string>

class APPopoverContainerViewProperties final {
public:
    std::string bgImageName;
    std::string upArrowImageName;
    std::string downArrowImageName;
    std::string leftArrowImageName;
    std::string rightArrowImageName;
    // The part of the background image outside the visible body, per side.
    float leftBgMargin = 0;
    float rightBgMargin = 0;
    float topBgMargin = 0;
    float bottomBgMargin = 0;
    // Caps kept unstretched when the background is stretched.
    int topBgCapSize = 0;
    int leftBgCapSize = 0;
    // Least distance kept between the arrow and the background margins.
    float arrowMargin = 0;
    // Inset of the content inside the body, per side.
    float leftContentMargin = 0;
    float rightContentMargin = 0;
    float topContentMargin = 0;
    float bottomContentMargin = 0;
};
