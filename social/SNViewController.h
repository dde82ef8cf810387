#pragma once
// SNViewController: the base of the client's full-screen screens (friend
// picker, place picker, user settings). It owns a Cancel and a Done bar
// button and a canvas view that subclasses fill, and appears in one of two
// ways:
//  - pushed on the host's navigation controller: Done goes into the
//    controller's navigation item; a press only tells the delegate;
//  - presented with presentModallyFromViewController(): it draws its own
//    navigation bar (Cancel left, title, Done right) above the canvas, and a
//    press tells the delegate, dismisses the screen, logs its usage and calls
//    the completion handler (at most once per presentation; disappearing
//    forgets the handler).
//
// Main thread only. Made with std::make_shared. The controller owns its
// buttons, bar, canvas and handler; the delegate is held weakly.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/UIViewController.h"

class SNSession;
class SNViewController;
class UIBarButtonItem;
class UINavigationBar;
class UIView;

// Hears the bar's buttons; both optional.
class SNViewControllerDelegate {
public:
    virtual ~SNViewControllerDelegate() = default;
    virtual void facebookViewControllerCancelWasPressed(SNViewController& controller) { (void)controller; }
    virtual void facebookViewControllerDoneWasPressed(SNViewController& controller) { (void)controller; }
};

class SNViewController : public UIViewController {
public:
    // Called after a self-dismissal with the controller and whether Done (not Cancel) was pressed.
    using Handler = std::function<void(SNViewController& controller, bool done)>;
    // Where the screens send their implicit usage events (name, parameters, session).
    using ImplicitEventSink =
        std::function<void(const std::string& eventName, const Value& parameters, const std::shared_ptr<SNSession>& session)>;

    explicit SNViewController(std::string nibName = "", std::shared_ptr<NSBundle> bundle = nullptr);
    ~SNViewController() override;

    void presentModallyFromViewController(const std::shared_ptr<UIViewController>& presenting, bool animated,
                                          Handler handler);

    const std::shared_ptr<UIBarButtonItem>& cancelButton() const { return cancelButton_; }
    void setCancelButton(std::shared_ptr<UIBarButtonItem> button);
    const std::shared_ptr<UIBarButtonItem>& doneButton() const { return doneButton_; }
    void setDoneButton(std::shared_ptr<UIBarButtonItem> button);
    std::shared_ptr<SNViewControllerDelegate> viewControllerDelegate() const { return delegate_.lock(); }
    void setViewControllerDelegate(const std::shared_ptr<SNViewControllerDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<UINavigationBar>& navigationBar() const { return navigationBar_; }
    const std::shared_ptr<UIView>& canvasView() const { return canvasView_; }
    const Handler& handler() const { return handler_; }
    bool autoDismiss() const { return autoDismiss_; }
    bool dismissAnimated() const { return dismissAnimated_; }

    // The view's bounds, below the status bar when the view does not reach under it.
    CGRect contentBounds();
    void updateBar();
    void updateBarForNavigationMode();
    void updateBarForPresentedMode();

    void cancelButtonPressed();
    void doneButtonPressed();
    // Logs the screen's usage when a presented screen is dismissed; nothing here.
    virtual void logAppEvents(bool cancelled) { (void)cancelled; }

    void setTitle(std::string title) override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const override { return true; }

    // Replaces where the screens' usage events go (tests record them here);
    // without a sink they go to the app events.
    static void setImplicitEventSink(ImplicitEventSink sink);

protected:
    static void logImplicitEvent(const std::string& eventName, const Value& parameters,
                                 const std::shared_ptr<SNSession>& session);

private:
    void buttonPressed(bool done);
    bool isPresented() const { return presentingViewController() != nullptr; }

    std::shared_ptr<UIBarButtonItem> cancelButton_;
    std::shared_ptr<UIBarButtonItem> doneButton_;
    std::weak_ptr<SNViewControllerDelegate> delegate_;
    std::shared_ptr<UINavigationBar> navigationBar_;
    std::shared_ptr<UIView> canvasView_;
    Handler handler_;
    bool autoDismiss_ = false;
    bool dismissAnimated_ = false;
};
