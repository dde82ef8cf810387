/*
 * Builds the kit's share button: create stores the item, sets the normal-state image and gives the
 * button flexible side and bottom margins, so it keeps its distance from its parent's top edge.
 */
#include "sharing/SYButton.h"

#include "platform/graphics/UIImage.h"

std::shared_ptr<SYButton> SYButton::create(CGRect frame, SYItemPtr item) {
    auto button = std::make_shared<SYButton>(frame);
    button->shareItem_ = std::move(item);
    button->setBackgroundImage(UIImage::imageNamed("SYResources.bundle/images/sharelyButton.png"), UIControlStateNormal);
    button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                UIViewAutoresizingFlexibleBottomMargin);
    return button;
}

SYButton::SYButton(CGRect frame) : UIButton(frame) {}
