/*
 * Keeps a stack of child view controllers and shows the top one's view under a navigation bar that
 * is built on first use. The bar's items are kept in step with the stack. Push, pop, popTo and
 * setViewControllers change stack_ and the parent links at once. They then hand the bar sync and
 * the view swap to whenIdle, which holds them back while another slide runs. transition swaps the
 * views, sends the appearance and delegate calls, and on finishing replays the waiting queue. The
 * root given to the constructor waits in pendingRoot_ until adoptRoot first runs.
 */
#include "platform/ui/UINavigationController.h"

#include <algorithm>

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

namespace {

// topInset adds this gap above the bar only when the stack starts at the screen's top edge.
constexpr CGFloat kStatusBarHeight = 20;

}  // namespace

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> rootViewController)
    : pendingRoot_(std::move(rootViewController)) {}

UINavigationController::~UINavigationController() = default;

// The root is taken in on first use: the stack's controllers are children,
// which needs this controller shared.
void UINavigationController::adoptRoot() {
    // After the first adoption pendingRoot_ is empty, so every later call returns here.
    if (!pendingRoot_) return;
    auto root = std::move(pendingRoot_);
    pendingRoot_.reset();
    // sharedFromThis only works once a shared_ptr owns this controller, which is why this cannot
    // run in the constructor.
    auto self = sharedFromThis<UINavigationController>();
    if (!self) return;
    addChildViewController(root);
    stack_.push_back(root);
    root->didMoveToParentViewController(self);
    // This does nothing until the bar exists; navigationBar() syncs the items itself when it
    // creates the bar.
    syncBarItems();
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::viewControllers() {
    // Every public entry point adopts the root first, so a stack built with a root reports it even
    // before the view loads.
    adoptRoot();
    return stack_;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() {
    adoptRoot();
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() {
    auto top = topViewController();
    if (!top) return nullptr;
    // This follows the chain of presented controllers to its end: if the top presents A and A
    // presents B, the result is B.
    auto shown = top;
    while (auto presented = shown->presentedViewController()) shown = presented;
    return shown;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::childViewControllersForAppearance() const {
    // Only the top controller gets this parent's appearance calls forwarded; the controllers under
    // it stay silent.
    if (stack_.empty()) return {};
    return {stack_.back()};
}

// The bar.

const std::shared_ptr<UINavigationBar>& UINavigationController::navigationBar() {
    if (!bar_) {
        // The bar starts at the origin with the screen's width; viewWillLayoutSubviews later moves
        // it below the status bar.
        bar_ = std::make_shared<UINavigationBar>(CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, UINavigationBar::kHeight));
        bar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        // The bar holds its delegate weakly, so this creates no ownership cycle.
        bar_->setDelegate(sharedFromThis<UINavigationController>());
        syncBarItems();
    }
    return bar_;
}

void UINavigationController::syncBarItems() {
    if (!bar_) return;
    std::vector<std::shared_ptr<UINavigationItem>> items;
    // There is one item per controller, from bottom to top, so the bar's top item is the top
    // controller's and its back button is titled after the controller beneath.
    for (const auto& controller : stack_) items.push_back(controller->navigationItem());
    bar_->setItems(std::move(items));
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (hidden == navigationBarHidden_) return;
    navigationBarHidden_ = hidden;
    // Before the view loads only the flag changes; the first layout pass reads it.
    if (!isViewLoaded()) return;
    auto self = sharedFromThis<UINavigationController>();
    // Running the layout inside the animation block slides the bar between its shown frame and its
    // frame above the top edge over 0.2 s.
    const auto apply = [self] {
        self->viewWillLayoutSubviews();
    };
    if (animated) UIView::animateWithDuration(0.2, apply);
    else apply();
}

// Returning false stops the bar from popping its own item. The pop runs through
// popViewControllerAnimated instead, and its bar sync then sets the bar's items from the shortened
// stack.
bool UINavigationController::shouldPopItem(UINavigationBar&, const std::shared_ptr<UINavigationItem>&) {
    // The controller goes, and the bar follows the stack; the bar must not pop on its own.
    popViewControllerAnimated(true);
    return false;
}

// Layout.

CGFloat UINavigationController::topInset() {
    if (!isViewLoaded()) return 0;
    auto window = view()->window();
    if (!window || UIApplication::sharedApplication()->isStatusBarHidden()) return 0;
    // Only a stack that is the window's root, or one presented full screen, starts at the screen's
    // top and needs the 20-point gap.
    const bool fillsScreen = window->rootViewController().get() == this ||
                             (presentingViewController() && modalPresentationStyle() == UIModalPresentationFullScreen);
    return fillsScreen ? kStatusBarHeight : 0;
}

CGRect UINavigationController::contentFrame() {
    const CGRect b = view()->bounds();
    if (navigationBarHidden_) return b;
    // Example: with bounds of 320×480, the status bar shown and an inset of 20, content starts at
    // y = 64 and is 416 tall. The max keeps the height from going negative on very short views.
    const CGFloat top = topInset() + UINavigationBar::kHeight;
    return CGRectMake(0, top, b.size.width, std::max<CGFloat>(0, b.size.height - top));
}

void UINavigationController::loadView() {
    adoptRoot();
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(UIColor::whiteColor());
    setView(root);
    // The bar is added before the top view, so the top view inserted at index 0 sits beneath it.
    root->addSubview(navigationBar());
    if (auto top = topViewController()) {
        auto topView = top->view();
        topView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->insertSubview(topView, 0);
    }
}

void UINavigationController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    const CGRect b = view()->bounds();
    // A hidden bar is also moved one bar height above the top edge, so an animated hide slides it
    // out.
    navigationBar()->setFrame(CGRectMake(0, navigationBarHidden_ ? -UINavigationBar::kHeight : topInset(), b.size.width,
                                         UINavigationBar::kHeight));
    bar_->setHidden(navigationBarHidden_);
    if (transitioning_) return;  // the sliding views keep their places until the slide ends
    // The top view is sized only when it is a direct subview of this view, which loadView or
    // transition arranges.
    if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superview() == view())
        top->view()->setFrame(contentFrame());
}

// Pushing and popping.

bool UINavigationController::isOnScreen() const {
    if (!isViewLoaded()) return false;
    // view() is non-const, hence the cast. A view with no window, or with a hidden window, counts
    // as off screen.
    auto window = const_cast<UINavigationController*>(this)->view()->window();
    return window && !window->isHidden();
}

void UINavigationController::whenIdle(std::function<void()> action) {
    // While a slide runs, actions queue in order, and transition's finish replays them.
    if (transitioning_) waiting_.push_back(std::move(action));
    else action();
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    adoptRoot();
    // A null controller, or one already in the stack, is ignored.
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    auto self = sharedFromThis<UINavigationController>();
    auto from = stack_.empty() ? nullptr : stack_.back();
    addChildViewController(controller);
    // stack_ changes now, so topViewController returns the new controller at once even while its
    // slide waits behind an earlier one.
    stack_.push_back(controller);
    whenIdle([self, from, controller, animated] {
        self->syncBarItems();
        // didMoveToParentViewController is sent only after the transition finishes.
        self->transition(from, controller, true, animated,
                         [self, controller] { controller->didMoveToParentViewController(self); });
    });
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    adoptRoot();
    // With fewer than two controllers nothing is popped, so the root always stays.
    if (stack_.size() < 2) return nullptr;
    auto self = sharedFromThis<UINavigationController>();
    auto popped = stack_.back();
    stack_.pop_back();
    auto to = stack_.back();
    // willMove is sent at once, while removeFromParentViewController waits for the slide to end.
    popped->willMoveToParentViewController(nullptr);
    whenIdle([self, popped, to, animated] {
        self->syncBarItems();
        self->transition(popped, to, false, animated, [popped] { popped->removeFromParentViewController(); });
    });
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& controller, bool animated) {
    adoptRoot();
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    // If the controller is unknown or is already the top one, nothing is popped and the result is
    // empty.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    auto self = sharedFromThis<UINavigationController>();
    // popped keeps stack order from bottom to top. Only its last element, the one shown, slides
    // out; the others leave unseen.
    std::vector<std::shared_ptr<UIViewController>> popped(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    for (const auto& gone : popped) gone->willMoveToParentViewController(nullptr);
    auto from = popped.back();
    whenIdle([self, popped, from, controller, animated] {
        self->syncBarItems();
        self->transition(from, controller, false, animated, [popped] {
            for (const auto& gone : popped) gone->removeFromParentViewController();
        });
    });
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    adoptRoot();
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void UINavigationController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated) {
    adoptRoot();
    // Null entries are dropped before anything else reads the list.
    controllers.erase(std::remove(controllers.begin(), controllers.end(), nullptr), controllers.end());
    auto self = sharedFromThis<UINavigationController>();
    auto from = stack_.empty() ? nullptr : stack_.back();
    std::vector<std::shared_ptr<UIViewController>> leaving;
    // leaving collects the old controllers that are absent from the new list; they get willMove
    // now and are removed after the swap.
    for (const auto& old : stack_)
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) leaving.push_back(old);
    for (const auto& gone : leaving) gone->willMoveToParentViewController(nullptr);
    for (const auto& controller : controllers) addChildViewController(controller);
    // The change animates as a push when the old top survives in the new list, or when the stack
    // was empty, and as a pop otherwise. Example: going from [A,B] to [A,B,C] keeps B, so C slides
    // in from the right; going to [A] drops B, so A slides in from the left.
    const bool pushing = from && std::find(controllers.begin(), controllers.end(), from) != controllers.end();
    stack_ = std::move(controllers);
    auto to = stack_.empty() ? nullptr : stack_.back();
    whenIdle([self, from, to, pushing, animated, leaving] {
        self->syncBarItems();
        const auto finish = [self, leaving, to] {
            for (const auto& gone : leaving) gone->removeFromParentViewController();
            if (to) to->didMoveToParentViewController(self);
        };
        // When the new stack is empty or keeps the same top, no views swap; only the parent
        // bookkeeping runs.
        if (!to || to == from) {
            finish();
            return;
        }
        self->transition(from, to, pushing || !from, animated, finish);
    });
}

void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to, bool pushing, bool animated,
                                        std::function<void()> done) {
    auto self = sharedFromThis<UINavigationController>();
    const bool visible = isOnScreen();
    // In this case transitioning_ stays false and no delegate or appearance calls are made.
    if (!isViewLoaded()) {
        // Nothing shows yet: the stack alone changed.
        if (done) done();
        return;
    }
    transitioning_ = true;
    if (auto d = delegate()) d->willShowViewController(*this, to, animated);
    if (visible) {
        if (from) from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    auto container = view();
    const CGRect frame = contentFrame();
    auto toView = to->view();
    toView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    // An outgoing view that is not in this container counts as absent, which forces the
    // non-animated path.
    if (fromView && fromView->superview() != container) fromView = nullptr;

    auto finish = [self, from, to, fromView, frame, visible, animated, done](bool) {
        if (fromView) {
            fromView->removeFromSuperview();
            // The outgoing view's frame goes back from its slid-off position to the content frame.
            fromView->setFrame(frame);
        }
        self->transitioning_ = false;
        if (visible) {
            if (from) from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        if (done) done();
        if (auto d = self->delegate()) d->didShowViewController(*self, to, animated);
        self->view()->setNeedsLayout();
        // The queue is moved out and cleared before the replay. Each action goes through whenIdle
        // again, so if the first one starts an animated slide, the rest queue up behind it.
        auto waiting = std::move(self->waiting_);
        self->waiting_.clear();
        for (auto& action : waiting) self->whenIdle(std::move(action));
    };

    // below is the bar's index in the container, so inserting there puts the view under the bar.
    // If the bar is elsewhere, the index is the end of the list and the view goes on top.
    const std::size_t below = bar_ && bar_->superview() == container
                                  ? std::size_t(std::find(container->subviews().begin(), container->subviews().end(), bar_) -
                                                container->subviews().begin())
                                  : container->subviews().size();
    // When not animated, off screen, or with no outgoing view, the new view takes its final frame
    // at once and finish runs synchronously.
    if (!animated || !visible || !fromView) {
        toView->setFrame(frame);
        container->insertSubview(toView, below);
        finish(true);
        return;
    }
    const CGFloat width = frame.size.width;
    const auto shifted = [&](CGFloat dx) { return CGRectMake(frame.origin.x + dx, frame.origin.y, frame.size.width, frame.size.height); };
    // Example with a width of 320: a push starts the new view at x = 320 above the old one and
    // slides the old one to -320. A pop starts the new view at -320 below the old one and slides
    // the old one to 320.
    if (pushing) {
        toView->setFrame(shifted(width));
        container->insertSubviewAbove(toView, fromView);
    } else {
        toView->setFrame(shifted(-width));
        container->insertSubviewBelow(toView, fromView);
    }
    UIView::animateWithDuration(
        kTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut,
        [&] {
            toView->setFrame(frame);
            fromView->setFrame(shifted(pushing ? -width : width));
        },
        finish);
}
