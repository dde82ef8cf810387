/*
 * Shared defaults for header popover content: the frame properties record, an empty card-list
 * hook, and rotation allowed in every orientation.
 */
#include "screens/QDPopoverViewController.h"

#include "widgets/popover/APPopoverContainerViewProperties.h"

std::shared_ptr<APPopoverContainerViewProperties> QDPopoverViewController::generatePopoverProperties() const {
    const bool fullWidth = popoverIsFullWidth();
    auto properties = std::make_shared<APPopoverContainerViewProperties>();
    // A full-width popover drops its left margins to 0 so its content reaches the left edge.
    properties->leftBgMargin = fullWidth ? 0 : 6;
    properties->rightBgMargin = 0;
    properties->topBgMargin = 0;
    properties->bottomBgMargin = 6;
    properties->leftBgCapSize = 0;
    properties->topBgCapSize = 0;
    properties->leftContentMargin = fullWidth ? 0 : 2;
    properties->rightContentMargin = 0;
    properties->topContentMargin = 0;
    properties->bottomContentMargin = 2;
    properties->arrowMargin = 1;
    return properties;
}

// Subclasses that show list state override this; the base ignores both arguments.
void QDPopoverViewController::updateViewWithCardList(const std::shared_ptr<QDCardList>&, long) {}

// Returns true for every orientation.
bool QDPopoverViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const { return true; }
