#pragma once
// HeadlessViewFinder: finds views on the screen as a person looking at it
// would, for scripts that name what to tap or wait for. A view counts as
// visible when it and its ancestors are shown (not hidden, not transparent),
// it lies in a visible window, and some of it is on the screen once every
// clipping ancestor has cut it. "Frontmost" follows the drawing order: later
// windows before earlier ones, subviews before their superview, later
// siblings before earlier ones.
//
// Main thread only; it keeps nothing between calls.

#include <memory>
#include <string>

#include "platform/graphics/CGGeometry.h"

class UIScrollView;
class UIView;

class HeadlessViewFinder final {
public:
    // The part of `view` one can see, in screen points; CGRectNull when none.
    static CGRect visibleRectOnScreen(const UIView& view);

    // The frontmost visible view whose accessibility label, label text or
    // button title equals `text`; a button's own title label stands for the button.
    static std::shared_ptr<UIView> viewShowingText(const std::string& text);

    // The frontmost visible scroll view that pages and has more than one page across.
    static std::shared_ptr<UIScrollView> horizontallyPagingScrollView();
};
