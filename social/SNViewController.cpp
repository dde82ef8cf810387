/*
 * Builds the base screen that can be pushed or presented modally. The constructor makes the Cancel
 * and Done buttons. viewDidLoad adds the canvas, points the buttons at this controller and draws
 * the bar. updateBar then picks presented mode (its own navigation bar) or navigation mode (the
 * host's navigation item). A button press always tells the delegate first; only a screen that was
 * presented through presentModallyFromViewController also dismisses itself, logs its usage and
 * calls the handler. Usage events go to one process-wide sink when a sink is set, else to
 * SNAppEvents.
 */
#include "social/SNViewController.h"

#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIView.h"
#include "social/SNAppEvents.h"

namespace {

// A function-local static, so every controller shares one sink, built on first use; an empty
// function means no sink has been set.
SNViewController::ImplicitEventSink& implicitEventSink() {
    static SNViewController::ImplicitEventSink sink;
    return sink;
}

bool isStatusBarShowing() { return !UIApplication::sharedApplication()->isStatusBarHidden(); }

}  // namespace

SNViewController::SNViewController(std::string nibName, std::shared_ptr<NSBundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)) {
    // The buttons get this controller as their target once the view loads:
    // a controller under construction cannot be referred to yet.
    cancelButton_ = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel);
    doneButton_ = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone);
    // Without a parent and with the status bar showing, the view stops below the bars, so
    // contentBounds later shifts the content under the status bar.
    if (!parentViewController() && isStatusBarShowing()) setEdgesForExtendedLayout(UIRectEdgeNone);
}

SNViewController::~SNViewController() = default;

void SNViewController::presentModallyFromViewController(const std::shared_ptr<UIViewController>& presenting,
                                                        bool animated, Handler handler) {
    handler_ = std::move(handler);
    dismissAnimated_ = animated;
    // Presenting loads the view, whose loading turns autoDismiss off: set it after.
    if (presenting) presenting->presentViewController(sharedFromThis<UIViewController>(), animated);
    autoDismiss_ = true;
}

CGRect SNViewController::contentBounds() {
    CGRect bounds = view()->bounds();
    // The shift applies only with no parent, a visible status bar and a view not extending under
    // the top; e.g. bounds 0,0,320,480 under a status bar ending at 20 become 0,20,320,460.
    if (!parentViewController() && isStatusBarShowing() && !(edgesForExtendedLayout() & UIRectEdgeTop)) {
        const CGFloat statusBarBottom = CGRectGetMaxY(UIApplication::sharedApplication()->statusBarFrame());
        bounds.origin.y += statusBarBottom;
        bounds.size.height -= statusBarBottom;
    }
    return bounds;
}

void SNViewController::updateBar() {
    // Presented mode wins over a navigation controller; a screen that is neither gets no bar
    // update.
    if (isPresented())
        updateBarForPresentedMode();
    else if (navigationController())
        updateBarForNavigationMode();
}

void SNViewController::updateBarForNavigationMode() { navigationItem()->setRightBarButtonItem(doneButton_); }

void SNViewController::updateBarForPresentedMode() {
    // With neither button left, the own bar is removed and the canvas takes the whole content area
    // again.
    if (!doneButton_ && !cancelButton_) {
        if (navigationBar_) {
            navigationBar_->removeFromSuperview();
            navigationBar_ = nullptr;
            if (canvasView_) canvasView_->setFrame(contentBounds());
        }
        return;
    }
    // The bar is made once and reused, but each update gives it a fresh navigation item, so
    // removed buttons or an empty title drop out.
    if (!navigationBar_) {
        navigationBar_ = std::make_shared<UINavigationBar>();
        navigationBar_->setBarStyle(UIBarStyleDefault);
        navigationBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        view()->addSubview(navigationBar_);
    }
    auto item = std::make_shared<UINavigationItem>();
    if (cancelButton_) item->setLeftBarButtonItem(cancelButton_);
    if (!title().empty()) item->setTitle(title());
    if (doneButton_) item->setRightBarButtonItem(doneButton_);

    // sizeToFit sets the bar's own height before the frame below stretches it; e.g. content
    // starting at 20 with a 44-point bar gives a bar frame of 0,0,width,64.
    navigationBar_->sizeToFit();
    const CGRect content = contentBounds();
    // The bar also covers the strip above the content (the status bar's).
    navigationBar_->setFrame(CGRectMake(0, 0, content.size.width,
                                        CGRectGetMinY(content) + navigationBar_->frame().size.height));
    const CGFloat barHeight = navigationBar_->frame().size.height;
    // The canvas exists only after viewDidLoad; before that only the bar is laid out.
    if (canvasView_)
        canvasView_->setFrame(CGRectMake(content.origin.x, barHeight, content.size.width, content.size.height - barHeight));
    navigationBar_->setItems({item});
}

void SNViewController::setCancelButton(std::shared_ptr<UIBarButtonItem> button) {
    // Setting the same button again skips the bar rebuild; setting nullptr takes the button off
    // the bar.
    if (button == cancelButton_) return;
    cancelButton_ = std::move(button);
    updateBar();
}

void SNViewController::setDoneButton(std::shared_ptr<UIBarButtonItem> button) {
    if (button == doneButton_) return;
    doneButton_ = std::move(button);
    updateBar();
}

// The title sits in the presented bar's item, so the bar is rebuilt.
void SNViewController::setTitle(std::string title) {
    UIViewController::setTitle(std::move(title));
    updateBar();
}

void SNViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setAutoresizesSubviews(true);
    // Sized to contentBounds and resized with the view, so the canvas stays below the status bar
    // strip.
    canvasView_ = std::make_shared<UIView>(contentBounds());
    canvasView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(canvasView_);
    // Behind any subviews already present; the bar, added later by updateBar, lands above it.
    view()->sendSubviewToBack(canvasView_);
    // A pushed screen must not dismiss itself; presentModallyFromViewController turns this back on
    // after the view has loaded.
    autoDismiss_ = false;
    auto self = sharedFromThis<SNViewController>();
    // Targets are set only here; buttons given through setCancelButton or setDoneButton later do
    // not get this controller as their target.
    if (doneButton_) doneButton_->setTarget(self, "doneButtonPressed:", &SNViewController::doneButtonPressed);
    if (cancelButton_) cancelButton_->setTarget(self, "cancelButtonPressed:", &SNViewController::cancelButtonPressed);
    updateBar();
}

void SNViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // Called at most once per presentation, and never after the screen has gone.
    handler_ = nullptr;
}

void SNViewController::cancelButtonPressed() { buttonPressed(false); }

void SNViewController::doneButtonPressed() { buttonPressed(true); }

// The delegate hears every press, in both modes, before any dismissal.
void SNViewController::buttonPressed(bool done) {
    if (auto delegate = delegate_.lock()) {
        if (done)
            delegate->facebookViewControllerDoneWasPressed(*this);
        else
            delegate->facebookViewControllerCancelWasPressed(*this);
    }
    auto presenting = presentingViewController();
    // Pushed screens, and screens presented other than through presentModallyFromViewController,
    // stop after the delegate.
    if (!autoDismiss_ || !presenting) return;
    // The handler may drop the last outside reference to this controller.
    auto self = sharedFromThis<SNViewController>();
    // Taken first: a dismissal without animation has the screen disappear,
    // which forgets the handler, before it returns.
    auto handler = handler_;
    presenting->dismissViewControllerAnimated(dismissAnimated_);
    // The usage log gets cancelled, the inverse of done: Cancel logs true and Done logs false.
    logAppEvents(!done);
    if (handler) handler(*this, done);
}

// Passing an empty function sends events back to SNAppEvents.
void SNViewController::setImplicitEventSink(ImplicitEventSink sink) { implicitEventSink() = std::move(sink); }

void SNViewController::logImplicitEvent(const std::string& eventName, const Value& parameters,
                                        const std::shared_ptr<SNSession>& session) {
    // The sink gets the name, parameters and session; SNAppEvents gets the same with no value for
    // its second argument.
    if (auto& sink = implicitEventSink()) sink(eventName, parameters, session);
    else SNAppEvents::logImplicitEvent(eventName, std::nullopt, parameters, session);
}
