#pragma once
// UIScrollViewDelegate: what a scroll view tells its delegate about motion.
// Every method is optional (empty default). A user drag produces, in order:
// scrollViewWillBeginDragging, scrollViewDidScroll for each move,
// scrollViewWillEndDragging (the delegate may move the target offset),
// scrollViewDidEndDragging (willDecelerate: the content keeps moving), then,
// when it keeps moving, scrollViewWillBeginDecelerating, scrollViewDidScroll
// for each frame and scrollViewDidEndDecelerating. An animated programmatic
// scroll calls scrollViewDidScroll for each frame and then
// scrollViewDidEndScrollingAnimation. Main thread only.

#include "platform/graphics/CGGeometry.h"

class UIScrollView;

class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;

    virtual void scrollViewDidScroll(UIScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewWillBeginDragging(UIScrollView& scrollView) { (void)scrollView; }
    // velocity in points per millisecond; targetContentOffset may be changed.
    virtual void scrollViewWillEndDragging(UIScrollView& scrollView, CGPoint velocity, CGPoint* targetContentOffset) {
        (void)scrollView;
        (void)velocity;
        (void)targetContentOffset;
    }
    virtual void scrollViewDidEndDragging(UIScrollView& scrollView, bool willDecelerate) {
        (void)scrollView;
        (void)willDecelerate;
    }
    virtual void scrollViewWillBeginDecelerating(UIScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndDecelerating(UIScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) { (void)scrollView; }
    virtual bool scrollViewShouldScrollToTop(UIScrollView& scrollView) {
        (void)scrollView;
        return true;
    }
    virtual void scrollViewDidScrollToTop(UIScrollView& scrollView) { (void)scrollView; }
};
