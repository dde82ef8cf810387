#pragma once
// UINavigationController: a stack of controllers, the top one shown below a
// navigation bar. Pushing slides the new controller in from the right over
// 0.35 s (at once when not animated); popping slides it back out; the bar
// follows with the controllers' navigation items, and its back button pops.
//
// Order of calls for a push or pop while the stack is on screen: the
// delegate's willShowViewController, the outgoing controller's
// viewWillDisappear and the incoming one's viewWillAppear, the slide, then
// viewDidDisappear, viewDidAppear and the delegate's didShowViewController.
// Only the top controller hears its parent appear and disappear. A push or
// pop asked for while a transition runs waits for it to end. The root cannot
// be popped.
//
// Main thread only; made with std::make_shared. The stack's controllers are
// children (held strongly); the delegate is held weakly.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UIViewController.h"

class UINavigationController;

class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void willShowViewController(UINavigationController& navigationController,
                                        const std::shared_ptr<UIViewController>& viewController, bool animated) {
        (void)navigationController;
        (void)viewController;
        (void)animated;
    }
    virtual void didShowViewController(UINavigationController& navigationController,
                                       const std::shared_ptr<UIViewController>& viewController, bool animated) {
        (void)navigationController;
        (void)viewController;
        (void)animated;
    }
};

class UINavigationController : public UIViewController, public UINavigationBarDelegate {
public:
    static constexpr double kTransitionDuration = 0.35;

    explicit UINavigationController(std::shared_ptr<UIViewController> rootViewController = nullptr);
    ~UINavigationController() override;

    std::vector<std::shared_ptr<UIViewController>> viewControllers();
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated = false);
    std::shared_ptr<UIViewController> topViewController();
    // The top controller, or what it presents.
    std::shared_ptr<UIViewController> visibleViewController();

    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // The controller taken off, or nullptr at the root.
    virtual std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToViewController(const std::shared_ptr<UIViewController>& controller,
                                                                       bool animated);

    const std::shared_ptr<UINavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden) { setNavigationBarHidden(hidden, false); }
    void setNavigationBarHidden(bool hidden, bool animated);

    std::shared_ptr<UINavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UINavigationControllerDelegate>& delegate) { delegate_ = delegate; }

    // Whether a push or pop is sliding now.
    bool isTransitioning() const { return transitioning_; }

    void loadView() override;
    void viewWillLayoutSubviews() override;

    // The bar's back button pops the top controller.
    bool shouldPopItem(UINavigationBar& bar, const std::shared_ptr<UINavigationItem>& item) override;

protected:
    std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const override;

private:
    void adoptRoot();
    // Replaces the shown top controller `from` by `to` (pushing: sliding in from the right).
    void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                    bool pushing, bool animated, std::function<void()> done);
    void whenIdle(std::function<void()> action);
    bool isOnScreen() const;
    CGRect contentFrame();
    void syncBarItems();
    // Below the status bar when the stack fills the screen from its top.
    CGFloat topInset();

    std::shared_ptr<UIViewController> pendingRoot_;
    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::shared_ptr<UINavigationBar> bar_;
    std::weak_ptr<UINavigationControllerDelegate> delegate_;
    std::vector<std::function<void()>> waiting_;
    bool navigationBarHidden_ = false;
    bool transitioning_ = false;
};

using UINavigationControllerPtr = std::shared_ptr<UINavigationController>;
