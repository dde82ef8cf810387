#pragma once
// The base of every header popover's content: how wide the popover is,
// whether it spans the whole width, the frame's margins, and the hook
// through which the grid screen hands over the card list and the page it
// shows just before the popover opens (so a popover always shows the state
// of the moment it opens). Subclasses set their content size for the
// popover to popoverWidth and their height when they build their view and
// whenever the height changes. Main thread only.

#include <memory>

#include "platform/ui/UIViewController.h"

class APPopoverContainerViewProperties;
class QDCardList;
class QDPopoverViewController;

// How a popover asks its owner (the grid screen) to close it.
class QDPopoverViewControllerDelegate {
public:
    virtual ~QDPopoverViewControllerDelegate() = default;
    virtual void popoverDidFinish(QDPopoverViewController& popover) = 0;
};

class QDPopoverViewController : public UIViewController {
public:
    using UIViewController::UIViewController;

    // 333 points unless a subclass says otherwise.
    virtual CGFloat popoverWidth() const { return 333; }
    virtual bool popoverIsFullWidth() const { return false; }
    // A new record: 6-point background margins left (not when full width) and
    // below, 2-point content margins likewise, no images, so the frame paints
    // nothing and leaves room for the content's shadow.
    std::shared_ptr<APPopoverContainerViewProperties> generatePopoverProperties() const;
    // `page` is 1-based. Does nothing here.
    virtual void updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long page);

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
};
