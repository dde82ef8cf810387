/*
 * Runs a view controller's life on the main thread: it loads the view lazily, tracks children,
 * drives the appearance callbacks, presents and dismisses other controllers modally, and rotates
 * the controllers on screen. presentViewController and dismissViewControllerAnimated go through
 * whenIdle, which queues them in waiting_ while transitioning_ is set. runPresentation and
 * runDismissal set that flag and build or tear down the Presentation record on the presented
 * controller. Their finish callback ends the appearance transitions, runs the completion and calls
 * transitionFinished to run the queue. A full-screen presentation takes the view it covers out of
 * the window and keeps it in Presentation::covered until dismissal puts it back, which is why
 * hostWindow and rotateControllers also look at the presented controller's container.
 */
#include "platform/ui/UIViewController.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/foundation/NSLog.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/UIWindowTouchBlock.h"

namespace {

// Length in seconds of every animated present and dismiss.
constexpr double kTransitionDuration = 0.3;
// Size of a form sheet, centred over the dimming view.
constexpr CGSize kFormSheetSize{540, 620};

// The controllers on screen in a window: the root, the ones presented above
// it, and the children of each, parents first.
void collectOnScreen(const std::shared_ptr<UIViewController>& controller,
                     std::vector<std::shared_ptr<UIViewController>>& out) {
    // Depth first, each parent before its children, over all children_ (not
    // childViewControllersForAppearance).
    if (!controller) return;
    out.push_back(controller);
    for (const auto& child : controller->childViewControllers()) collectOnScreen(child, out);
}

}  // namespace

bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

bool UIInterfaceOrientationIsPortrait(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown;
}

// What a presented controller needs to be taken off screen again.
struct UIViewController::Presentation {
    std::shared_ptr<UIView> container;  // the top view in the window
    // Set only for form and page sheets. Dismissal slides or fades this view instead of the
    // container when it is set.
    std::shared_ptr<UIView> sheet;      // the form or page sheet, nullptr when full screen
    bool fullScreen = true;
    // The view the presentation covered and took out of the window.
    std::shared_ptr<UIView> covered;
};

UIViewController::UIViewController(std::string nibName, std::shared_ptr<NSBundle> bundle)
    : nibName_(std::move(nibName)), nibBundle_(std::move(bundle)) {}

UIViewController::~UIViewController() {
    // The view is detached only if it still names this controller, so a view handed to another
    // controller keeps that controller.
    if (view_ && view_->viewController().get() == this) view_->setViewController(nullptr);
}

std::shared_ptr<UIView> UIViewController::view() {
    // loadingView_ makes a call to view() from inside loadView return the current view_, possibly
    // null, instead of recursing.
    if (view_ || loadingView_) return view_;
    loadingView_ = true;
    loadView();
    // Fallback when an overriding loadView set no view: a screen-sized view, without the
    // autoresizing mask the default loadView gives.
    if (!view_) setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds()));
    loadingView_ = false;
    viewDidLoad();
    return view_;
}

void UIViewController::setView(const std::shared_ptr<UIView>& view) {
    if (view_ && view_ != view && view_->viewController().get() == this) view_->setViewController(nullptr);
    view_ = view;
    if (view_) view_->setViewController(sharedFromThis<UIViewController>());
}

void UIViewController::loadView() {
    // An empty nib name falls back to the class's own name.
    const std::string name = nibName_.empty() ? className() : nibName_;
    if (UINib::isRegistered(name)) {
        // The nib is expected to set the view through its owner. If it does not, the failure is
        // logged and a plain view is used.
        UINib::nibWithNibName(name, nibBundle_)->instantiateWithOwner(sharedFromThis<UIViewController>());
        if (view_) return;
        NSLog(fmt::format("{}: the interface \"{}\" set no view", className(), name));
    }
    auto view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(view);
}

// Children.

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    // Null and self are ignored. An existing child returns early, so children_ never holds it
    // twice.
    if (!child || child.get() == this) return;
    auto self = sharedFromThis<UIViewController>();
    if (child->parentViewController().get() == this) return;
    // The child leaves any previous parent first, so it has at most one.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(self);
    children_.push_back(child);
    child->parent_ = self;
}

void UIViewController::removeFromParentViewController() {
    auto parent = parentViewController();
    if (!parent) return;
    auto self = sharedFromThis<UIViewController>();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

// Appearance.

void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // Repeated begins in the same direction are ignored, so each will callback comes once per
    // change. view() makes sure the view is loaded before viewWillAppear.
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        appearance_ = Appearance::Appearing;
        view();
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    // Children follow only when this controller's state actually changed, since the repeat cases
    // return before this line.
    for (const auto& child : childViewControllersForAppearance()) child->beginAppearanceTransition(appearing, animated);
}

void UIViewController::endAppearanceTransition() {
    // The did callbacks are always told animated is false.
    const bool animated = false;
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animated);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animated);
    } else {
        // Nothing is in progress, so an extra end is ignored and the children are left alone.
        return;
    }
    for (const auto& child : childViewControllersForAppearance()) child->endAppearanceTransition();
}

// Responders.

std::shared_ptr<UIWindow> UIViewController::responderWindow() const { return view_ ? view_->window() : nullptr; }

// Order: the view's superview, then the presenter, then the parent.
std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
    if (view_)
        if (auto superview = view_->superview()) return superview;
    if (auto presenting = presentingViewController()) return presenting;
    return parentViewController();
}

// A full-screen presentation takes the presenter's view out of the window, so the presented
// container's window is tried before walking up.
std::shared_ptr<UIWindow> UIViewController::hostWindow() const {
    if (view_)
        if (auto window = view_->window()) return window;
    // A controller covered by a full-screen one is out of the window meanwhile.
    if (presented_ && presented_->presentation_ && presented_->presentation_->container)
        if (auto window = presented_->presentation_->container->window()) return window;
    if (auto parent = parentViewController()) return parent->hostWindow();
    if (auto presenting = presentingViewController()) return presenting->hostWindow();
    return nullptr;
}

UIInterfaceOrientation UIViewController::interfaceOrientation() const {
    return UIApplication::sharedApplication()->statusBarOrientation();
}

std::shared_ptr<UIView> UIViewController::presentationContainerView() const {
    return presentation_ ? presentation_->container : nullptr;
}

// Presentation.

void UIViewController::whenIdle(std::function<void()> action) {
    // While a transition runs, actions wait in order in waiting_.
    if (transitioning_) {
        waiting_.push_back(std::move(action));
        return;
    }
    action();
}

// The queue is moved out before running it. If an action starts an animated transition,
// transitioning_ is set again and the remaining actions go back, in order, for the next finish.
// Example: with [dismiss, present] waiting, an animated dismiss requeues present.
void UIViewController::transitionFinished() {
    transitioning_ = false;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& action : waiting) {
        if (transitioning_) {
            // An action started another transition: the rest wait for it.
            waiting_.push_back(std::move(action));
            continue;
        }
        action();
    }
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    // The action holds self, so the presenter lives at least until its turn comes.
    auto self = sharedFromThis<UIViewController>();
    whenIdle([self, controller, animated, completion = std::move(completion)]() mutable {
        self->runPresentation(controller, animated, std::move(completion));
    });
}

void UIViewController::runPresentation(const std::shared_ptr<UIViewController>& controller, bool animated,
                                       std::function<void()> completion) {
    // None of these refusals runs the completion or sets transitioning_.
    if (!controller || controller.get() == this) return;
    if (presented_) {
        NSLog(fmt::format("{}: already presents {}; not presenting {}", className(), presented_->className(),
                          controller->className()));
        return;
    }
    if (controller->presentingViewController()) {
        NSLog(fmt::format("{} is already presented", controller->className()));
        return;
    }
    auto window = hostWindow();
    if (!window) {
        NSLog(fmt::format("{}: not presenting {} from a controller whose view is not in a window", className(),
                          controller->className()));
        return;
    }
    auto self = sharedFromThis<UIViewController>();
    auto application = UIApplication::sharedApplication();
    const UIInterfaceOrientation orientation = application->statusBarOrientation();
    // With animations disabled globally, the presentation happens at once.
    animated = animated && UIView::areAnimationsEnabled();

    presented_ = controller;
    controller->presenting_ = self;
    // The record lives on the presented controller; dismissal reads it from there.
    controller->presentation_ = std::make_unique<Presentation>();
    Presentation& presentation = *controller->presentation_;
    auto view = controller->view();
    const UIModalPresentationStyle style = controller->modalPresentationStyle();
    // Every style except form sheet and page sheet, CurrentContext included, counts as full
    // screen.
    presentation.fullScreen = style != UIModalPresentationFormSheet && style != UIModalPresentationPageSheet;

    // Full screen: the controller's own view is the container, placed straight into the window in
    // the current orientation.
    if (presentation.fullScreen) {
        presentation.container = view;
        window->addSubview(view);
        window->placeInInterfaceOrientation(*view, orientation);
    } else {
        auto dimming = std::make_shared<UIView>();
        // A black layer at 40% over the window. The sheet is centred in it: a 540 × 620 form sheet
        // in a 1024 × 768 area gets origin (242, 74); a page sheet is 768 wide and full height.
        dimming->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
        window->addSubview(dimming);
        window->placeInInterfaceOrientation(*dimming, orientation);
        const CGRect area = dimming->bounds();
        const CGSize size = style == UIModalPresentationPageSheet ? CGSizeMake(768, area.size.height) : kFormSheetSize;
        auto sheet = std::make_shared<UIView>(CGRectMake((area.size.width - size.width) / 2,
                                                         (area.size.height - size.height) / 2, size.width, size.height));
        // Flexible margins on every side keep the sheet centred when the dimming view resizes.
        sheet->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                   UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        sheet->setClipsToBounds(true);
        dimming->addSubview(sheet);
        view->setFrame(sheet->bounds());
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        sheet->addSubview(view);
        presentation.container = dimming;
        presentation.sheet = sheet;
    }

    // Only a full-screen presentation makes the presenter disappear; a sheet leaves it on screen.
    if (presentation.fullScreen) beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    // Lays out the new view before any animation starts, so it moves already in its final layout.
    window->layoutIfNeeded();

    transitioning_ = true;
    // The covered view (the presenter's view as the window holds it) leaves
    // the window once the new one fills it.
    std::weak_ptr<UIView> coveredView;
    // Walks up from the presenter's view to the ancestor directly under the window. If that walk
    // never reaches the window, nothing is removed.
    if (presentation.fullScreen && view_) {
        auto top = view_;
        while (top->superview() && top->superview() != window) top = top->superview();
        if (top->superview() == window) coveredView = top;
    }
    // No touch lands while the screens move.
    auto touchBlock = animated ? std::make_shared<UIWindowTouchBlock>(*window) : nullptr;
    // Finish ignores the finished flag. It takes the covered view out of the window, unless it is
    // the new container itself, and stores it for dismissal; then it ends the presenter's
    // transition before the presented one's, runs the completion and frees the queue.
    auto finish = [self, controller, completion, coveredView, fullScreen = presentation.fullScreen,
                   touchBlock](bool) {
        if (touchBlock) touchBlock->end();
        if (fullScreen) {
            if (auto covered = coveredView.lock();
                covered && controller->presentation_ && covered != controller->presentation_->container) {
                controller->presentation_->covered = covered;
                covered->removeFromSuperview();
            }
            self->endAppearanceTransition();
        }
        controller->endAppearanceTransition();
        if (completion) completion();
        self->transitionFinished();
    };
    // Without animation, finish runs right here, so the completion fires before runPresentation
    // returns.
    if (!animated) {
        finish(true);
        return;
    }
    // Cover vertical: the sheet, or the full-screen container, starts one container height below
    // its resting transform and slides back, while a sheet's dimming view fades in from 0.
    auto moving = presentation.sheet ? presentation.sheet : presentation.container;
    if (controller->modalTransitionStyle() == UIModalTransitionStyleCoverVertical) {
        const CGAffineTransform resting = moving->transform();
        const CGFloat height = presentation.container->bounds().size.height;
        moving->setTransform(CGAffineTransformTranslate(resting, 0, height));
        if (presentation.sheet) presentation.container->setAlpha(0);
        UIView::animateWithDuration(kTransitionDuration, 0, UIViewAnimationOptionCurveEaseOut,
                                    [moving, resting, container = presentation.container] {
                                        moving->setTransform(resting);
                                        container->setAlpha(1);
                                    },
                                    finish);
    } else {
        // Every other transition style fades the container in.
        presentation.container->setAlpha(0);
        UIView::animateWithDuration(kTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut,
                                    [container = presentation.container] { container->setAlpha(1); }, finish);
    }
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto self = sharedFromThis<UIViewController>();
    // A controller that presents something dismisses that; otherwise it asks its own presenter to
    // dismiss it.
    auto presenter = presented_ ? self : presentingViewController();
    if (!presenter) {
        // Nothing to dismiss: the completion runs at once.
        if (completion) completion();
        return;
    }
    presenter->whenIdle([presenter, animated, completion = std::move(completion)]() mutable {
        presenter->runDismissal(animated, std::move(completion));
    });
}

void UIViewController::runDismissal(bool animated, std::function<void()> completion) {
    auto target = presented_;
    // Something else dismissed the controller while this call waited, yet the completion still
    // runs.
    if (!target) {
        if (completion) completion();
        return;
    }
    auto self = sharedFromThis<UIViewController>();
    animated = animated && UIView::areAnimationsEnabled();
    // Everything presented above the target goes with it; only the top one is seen leaving.
    std::vector<std::shared_ptr<UIViewController>> chain;
    // Example: with A presenting B and B presenting C, A's dismissal gives chain [B, C] with top
    // C.
    for (auto c = target; c; c = c->presented_) chain.push_back(c);
    auto top = chain.back();
    auto window = hostWindow();
    const UIInterfaceOrientation orientation = UIApplication::sharedApplication()->statusBarOrientation();

    // Whatever a full-screen controller of the chain covered comes back first.
    bool uncovered = false;
    // Every covered reference in the chain is cleared, but only the target's covered view, the
    // presenter's own, goes back into the window. The others belong to presenters that leave as
    // well.
    for (const auto& c : chain) {
        if (!c->presentation_ || !c->presentation_->covered) continue;
        auto covered = c->presentation_->covered;
        c->presentation_->covered = nullptr;
        if (window && c == target) {
            window->insertSubviewBelow(covered, c->presentation_->container);
            window->placeInInterfaceOrientation(*covered, orientation);
            uncovered = true;
        }
    }
    // Only the top controller hears disappear. The presenter hears appear only if the target was
    // full screen, since a sheet never made it disappear.
    top->beginAppearanceTransition(false, animated);
    if (target->presentation_ && target->presentation_->fullScreen) beginAppearanceTransition(true, animated);
    if (uncovered && window) window->layoutIfNeeded();

    transitioning_ = true;
    auto container = top->presentation_ ? top->presentation_->container : nullptr;
    // Without a container on top there is nothing to animate, so finish runs at once.
    animated = animated && container;
    // No touch lands while the screens move.
    auto touchBlock = animated && window ? std::make_shared<UIWindowTouchBlock>(*window) : nullptr;
    auto finish = [self, chain, top, target, completion, touchBlock](bool) {
        if (touchBlock) touchBlock->end();
        // Top first: containers and views leave the window, and each presentation link is cleared.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const auto& c = *it;
            if (c->presentation_ && c->presentation_->container) c->presentation_->container->removeFromSuperview();
            if (c->view_ && c->view_->superview()) c->view_->removeFromSuperview();
            c->presentation_.reset();
            c->presented_ = nullptr;
            c->presenting_.reset();
        }
        // The presenter is not in the chain, so its own link to the target is cleared here.
        self->presented_ = nullptr;
        top->endAppearanceTransition();
        self->endAppearanceTransition();
        if (completion) completion();
        self->transitionFinished();
    };
    if (!animated) {
        finish(true);
        return;
    }
    auto sheet = top->presentation_->sheet;
    // Cover vertical slides the sheet or container down by the container's height, fading a
    // sheet's dimming view with it; other styles fade the container out.
    if (top->modalTransitionStyle() == UIModalTransitionStyleCoverVertical) {
        auto moving = sheet ? sheet : container;
        const CGFloat height = container->bounds().size.height;
        UIView::animateWithDuration(kTransitionDuration, 0, UIViewAnimationOptionCurveEaseIn,
                                    [moving, height, container, sheet] {
                                        moving->setTransform(CGAffineTransformTranslate(moving->transform(), 0, height));
                                        if (sheet) container->setAlpha(0);
                                    },
                                    finish);
    } else {
        UIView::animateWithDuration(kTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut,
                                    [container] { container->setAlpha(0); }, finish);
    }
}

// Rotation.

void UIViewController::rotateControllers(const std::shared_ptr<UIWindow>& window, UIInterfaceOrientation orientation,
                                         double duration) {
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return;
    auto application = UIApplication::sharedApplication();
    const UIInterfaceOrientation from = application->statusBarOrientation();
    // Nothing to do without a root or when the orientation is unchanged; didRotate is not called
    // then.
    if (from == orientation) return;

    std::vector<std::shared_ptr<UIViewController>> onScreen;
    std::vector<std::shared_ptr<UIView>> topViews;
    // Walks the root and each controller presented above it; collectOnScreen adds their children.
    for (auto c = root; c; c = c->presented_) {
        collectOnScreen(c, onScreen);
        // Views covered by a full-screen controller turn too, so they are
        // right when they come back.
        if (c == root) {
            // The root's view is turned when it is in the window or taken out by a full-screen
            // presentation, so it fits when it comes back.
            if (c->isViewLoaded() && (!c->view_->superview() || c->view_->superview() == window))
                topViews.push_back(c->view_);
        } else if (c->presentation_ && c->presentation_->container) {
            topViews.push_back(c->presentation_->container);
        }
    }
    // willRotate reaches every controller before anything moves.
    for (const auto& c : onScreen) c->willRotateToInterfaceOrientation(orientation, duration);
    UIView::animateWithDuration(
        duration, 0, UIViewAnimationOptionCurveEaseInOut,
        [&] {
            for (const auto& view : topViews) window->placeInInterfaceOrientation(*view, orientation);
            application->setStatusBarOrientation(orientation);
            for (const auto& c : onScreen) c->willAnimateRotationToInterfaceOrientation(orientation, duration);
            window->layoutIfNeeded();
        },
        [onScreen, from](bool) {
            for (const auto& c : onScreen) c->didRotateFromInterfaceOrientation(from);
        });
}

void UIViewController::setTitle(std::string title) {
    title_ = std::move(title);
    // Updates the navigation item only if it exists; a later navigationItem() starts from title_.
    if (navigationItem_) navigationItem_->setTitle(title_);
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<UINavigationItem>(title_);
    return navigationItem_;
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // Walks the parent chain and returns the nearest UINavigationController.
    for (auto controller = parentViewController(); controller; controller = controller->parentViewController())
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(controller)) return navigation;
    return nullptr;
}
