/*
 * Finds which view a person would see showing some text, or which paging scroll view is in front,
 * by walking each window's view tree in drawing order. frontmost does the walk and skips hidden or
 * faint subtrees. It asks visibleRectOnScreen whether a matching view really shows on the screen.
 * showsText and the paging test decide what counts as a match, and nothing is cached between
 * calls.
 */
#include "platform/host/HeadlessViewFinder.h"

#include <functional>

#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWindow.h"

namespace {

// Below this a view is drawn too faintly to be seen (and it takes no touches).
constexpr CGFloat kLeastVisibleAlpha = 0.01;

// Passing nullptr as the target carries the bounds up to the window, then the window's rectangle
// onto the screen, so the result is in screen points.
CGRect screenRectOf(const UIView& view, const UIWindow& window) {
    return window.convertRectToWindow(view.convertRectToView(view.bounds(), nullptr), nullptr);
}

bool showsText(const UIView& view, const std::string& text) {
    if (view.accessibilityLabel() == text) return true;
    if (auto label = dynamic_cast<const UILabel*>(&view)) return label->text() == text;
    if (auto button = dynamic_cast<const UIButton*>(&view)) return button->currentTitle() == text;
    return false;
}

// Visits the visible windows' views front to back until `match` accepts one.
std::shared_ptr<UIView> frontmost(const std::function<bool(const UIView&)>& match) {
    std::function<std::shared_ptr<UIView>(const std::shared_ptr<UIView>&)> search =
        [&](const std::shared_ptr<UIView>& view) -> std::shared_ptr<UIView> {
        // A hidden or faint view hides its whole subtree, so its children are never visited.
        if (view->isHidden() || view->alpha() < kLeastVisibleAlpha) return nullptr;
        const auto subviews = view->subviews();
        // Later subviews are tried first, and the view itself is tried only after all of them,
        // because each of those is drawn over it.
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            if (auto found = search(*it)) return found;
        if (match(*view) && !CGRectIsNull(HeadlessViewFinder::visibleRectOnScreen(*view))) return view;
        return nullptr;
    };
    const auto windows = UIApplication::sharedApplication()->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (auto found = search(*it)) return found;
    return nullptr;
}

}  // namespace

CGRect HeadlessViewFinder::visibleRectOnScreen(const UIView& view) {
    auto window = view.window();
    if (!window || window->isHidden()) return CGRectNull;
    CGRect visible = CGRectIntersection(screenRectOf(view, *window), HeadlessHost::screenBounds());
    // Climbs from the view to its root: any hidden or faint ancestor makes the view unseen. Each
    // clipping ancestor, but not the view itself, cuts the rectangle; for example, a 100-point row
    // half outside a clipping list keeps only its 50 points inside.
    for (const UIView* v = &view; v; v = v->superview().get()) {
        if (v->isHidden() || v->alpha() < kLeastVisibleAlpha) return CGRectNull;
        if (v != &view && v->clipsToBounds()) visible = CGRectIntersection(visible, screenRectOf(*v, *window));
    }
    return CGRectIsEmpty(visible) ? CGRectNull : visible;
}

std::shared_ptr<UIView> HeadlessViewFinder::viewShowingText(const std::string& text) {
    auto view = frontmost([&](const UIView& candidate) { return showsText(candidate, text); });
    // A tap meant for a button's title belongs to the button.
    if (auto button = std::dynamic_pointer_cast<UIButton>(view ? view->superview() : nullptr))
        if (button->titleLabel() == view) return button;
    return view;
}

// For example, 320 points of width over 960 points of content is three pages and qualifies, while
// equal widths do not; a zero width is rejected before the comparison.
std::shared_ptr<UIScrollView> HeadlessViewFinder::horizontallyPagingScrollView() {
    return std::dynamic_pointer_cast<UIScrollView>(frontmost([](const UIView& candidate) {
        auto scrollView = dynamic_cast<const UIScrollView*>(&candidate);
        return scrollView && scrollView->isPagingEnabled() && scrollView->bounds().size.width > 0 &&
               scrollView->contentSize().width > scrollView->bounds().size.width;
    }));
}
