/*
 * Shows web pages in a full-screen browser with its own header bar: done, back, forward, reload or
 * stop, the page title and a share button. A request given before the view exists is kept in
 * loadRequest_ and loaded at the end of loadView; later requests go straight to the web view. The
 * web view's delegate calls keep loadingURL_, the title, the reload/stop swap and the history
 * buttons in step with each load, and refuse anything but http, https and about:blank. The share
 * button opens an action sheet for the address shown at that moment. The sheet can open that
 * address in the system browser, copy it, or open a translation of it here.
 */
#include "screens/QDWebController.h"

#include "common/QDConfiguration.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSLocale.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/NSFoundationVersion.h"
#include "platform/ui/NSLayoutConstraint.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "screens/QDCustomButton.h"

namespace {

// Where the translation service lives unless the settings name it: a
// reserved name that never resolves, for the deployment to replace.
constexpr const char* kDefaultTranslationHost = "translation.invalid";

// The values follow the order in which shouldPresentActionSheet adds its three buttons, and
// actionSheetClickedButtonAtIndex relies on that order.
enum PageAction : long { OpenInBrowser = 0, CopyURL = 1, TranslatePost = 2 };

std::string localized(const std::string& text) {
    // The text serves as both key and fallback, so an untranslated string shows as given.
    return NSBundle::mainBundle()->localizedStringForKey(text, text, "");
}

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

std::shared_ptr<UIColor> settingsColor(const std::string& name) {
    return QDConfiguration::sharedConfiguration()->colorConfigValueForName(name);
}

void trackEvent(const std::string& action) {
    // Posts a "TrackEvent" notification with the action name as its value.
    NSNotificationCenter::defaultCenter()->postNotificationName("TrackEvent", nullptr, Value(action));
}

bool isWebScheme(const std::shared_ptr<NSURL>& url) {
    // The check ignores case, so "HTTPS" passes; a null URL, a missing scheme or any other scheme
    // fails.
    if (!url) return false;
    const auto scheme = url->scheme();
    if (!scheme) return false;
    std::string lower = *scheme;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "http" || lower == "https";
}

}  // namespace

std::shared_ptr<QDWebController> QDWebController::create(const std::shared_ptr<NSURLRequest>& request) {
    // The view is not loaded yet, so the request is only stored for loadView to load.
    std::shared_ptr<QDWebController> controller(new QDWebController());
    controller->openRequest(request);
    return controller;
}

std::shared_ptr<QDWebController> QDWebController::createWithURL(const std::shared_ptr<NSURL>& url) {
    // A null URL makes a null request, and then nothing is loaded.
    return create(url ? NSURLRequest::requestWithURL(url) : nullptr);
}

QDWebController::QDWebController() = default;

QDWebController::~QDWebController() {
    // Clears the delegates so the sheet and the web view cannot call back into a controller that
    // is going away.
    if (actionSheet_) actionSheet_->setDelegate(nullptr);
    if (webView_) webView_->setDelegate(nullptr);
}

// Loading.

bool QDWebController::isNavigableURL(const std::shared_ptr<NSURL>& url) {
    // A page given as text lives at "about:blank"; nothing else but the web.
    return isWebScheme(url) || (url && url->absoluteString() == "about:blank");
}

void QDWebController::openRequest(const std::shared_ptr<NSURLRequest>& request) {
    // Kept even before the view exists, for loadView to load; a null request stops any load in
    // progress.
    loadRequest_ = request;
    if (!isViewLoaded() || !webView_) return;
    if (request)
        webView_->loadRequest(request);
    else
        webView_->stopLoading();
}

void QDWebController::openURL(const std::shared_ptr<NSURL>& url) {
    openRequest(url ? std::static_pointer_cast<NSURLRequest>(NSMutableURLRequest::requestWithURL(url)) : nullptr);
}

void QDWebController::openHTMLString(const std::string& html, const std::shared_ptr<NSURL>& baseURL) {
    // Forces the view to load so the web view exists to take the HTML.
    view();
    if (webView_) webView_->loadHTMLString(html, baseURL);
}

std::shared_ptr<NSURL> QDWebController::URL() const {
    // During a load, the address recorded in shouldStartLoadWithRequest comes before the web
    // view's own request.
    if (loadingURL_) return loadingURL_;
    if (webView_)
        if (auto request = webView_->request()) return request->URL();
    return nullptr;
}

void QDWebController::setTitle(std::string title) {
    UIViewController::setTitle(title);
    if (!titleLabel_) return;
    titleLabel_->setText(title);
    // The bar's constraints size the label by its text.
    titleLabel_->invalidateIntrinsicContentSize();
}

// The view.

CGFloat QDWebController::toolbarHeight(UIInterfaceOrientation orientation) {
    // 44 points on iPad or in portrait, 33 in phone landscape.
    return isPad() || UIInterfaceOrientationIsPortrait(orientation) ? 44 : 33;
}

// Leaves 20 points of room for the status bar, except on older foundation versions, where the bar
// starts at 0.
CGFloat QDWebController::barTop() { return isOlderSystemFoundationVersion(NSFoundationVersionNumber()) ? 0 : 20; }

std::shared_ptr<UIButton> QDWebController::makeImageButton(const std::string& imageName, const std::string& label,
                                                           void (QDWebController::*action)()) {
    // Needs headerView_ to exist already, since the button is added to it; loadView creates the
    // header first.
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setImage(UIImage::imageNamed(imageName), UIControlStateNormal);
    // Scripts and assistive tools find the glyphs by what they do.
    button->setAccessibilityLabel(label);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->addTarget(sharedFromThis<QDWebController>(), imageName, action, UIControlEventTouchUpInside);
    headerView_->addSubview(button);
    return button;
}

void QDWebController::loadView() {
    UIViewController::loadView();
    auto root = view();
    const CGRect bounds = root->bounds();
    // The bar's first height follows the current status-bar orientation; rotations change it
    // later.
    const CGFloat barHeight = toolbarHeight(UIApplication::sharedApplication()->statusBarOrientation());

    headerView_ = std::make_shared<UIView>(CGRectMake(0, 0, bounds.size.width, barHeight));
    headerView_->setBackgroundColor(settingsColor("colorNavHeaderBackground"));
    headerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);

    auto done = std::make_shared<QDCustomButton>(CGRectZero, 0);
    done->setTitle("done", UIControlStateNormal);
    if (const auto& label = done->titleLabel()) label->setFont(UIFont::fontWithName("Lato-Regular", 14));
    done->setTranslatesAutoresizingMaskIntoConstraints(false);
    done->addTarget(sharedFromThis<QDWebController>(), "donePressed:", &QDWebController::donePressed,
                    UIControlEventTouchUpInside);
    headerView_->addSubview(done);
    doneButton_ = done;

    backButton_ = makeImageButton("browser-39-back", "back", &QDWebController::didTapBackButton);
    forwardButton_ = makeImageButton("browser-40-forward", "forward", &QDWebController::didTapForwardButton);
    refreshButton_ = makeImageButton("browser-reload", "reload", &QDWebController::didTapRefreshButton);
    stopButton_ = makeImageButton("browser-stop", "stop", &QDWebController::didTapStopButton);
    stopButton_->setHidden(true);
    actionButton_ = makeImageButton("browser-share", "share", &QDWebController::didTapShareButton);

    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    titleLabel_->setText(title());
    titleLabel_->setBackgroundColor(headerView_->backgroundColor());
    titleLabel_->setTextColor(UIColor::whiteColor());
    titleLabel_->setFont(UIFont::fontWithName("Lato-Bold", 16));
    // The compression resistance is below the default for buttons, so the title shrinks first when
    // the row is too narrow.
    titleLabel_->setContentCompressionResistancePriority(250, UILayoutConstraintAxisHorizontal);
    titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    headerView_->addSubview(titleLabel_);

    const NSLayoutViews views{{"doneButton", doneButton_},       {"_backButton", backButton_},
                              {"_forwardButton", forwardButton_}, {"_titleLabel", titleLabel_},
                              {"_refreshButton", refreshButton_}, {"_stopButton", stopButton_},
                              {"_actionButton", actionButton_}};
    const NSLayoutMetrics metrics{{"imageButtonWidth", 44}};
    // The stop button is left out of the horizontal chain; the two constraints below put it in the
    // reload button's place.
    for (const char* format :
         {"H:|-10-[doneButton(==70)]-10-[_backButton(==imageButtonWidth)][_forwardButton(==imageButtonWidth)]-(>=10)-"
          "[_titleLabel]-(>=10)-[_refreshButton(==imageButtonWidth)][_actionButton(==imageButtonWidth)]-10-|",
          "V:|-5-[doneButton(==34)]-5-|", "V:|[_backButton(==imageButtonWidth)]|",
          "V:|[_forwardButton(==imageButtonWidth)]|", "V:|[_refreshButton(==imageButtonWidth)]|",
          "V:|[_stopButton(==imageButtonWidth)]|", "V:|[_actionButton(==imageButtonWidth)]|",
          "V:|[_titleLabel(==imageButtonWidth)]|"})
        headerView_->addConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, NSLayoutFormatOptions(0), metrics, views));
    // Centred on the whole bar, not between its neighbours; the gaps of at least 10 points keep it
    // clear of the buttons.
    headerView_->addConstraint(NSLayoutConstraint::constraintWithItem(
        titleLabel_, NSLayoutAttributeCenterX, NSLayoutRelationEqual, headerView_, NSLayoutAttributeCenterX, 1, 0));
    // Reload and stop share one place.
    headerView_->addConstraint(NSLayoutConstraint::constraintWithItem(
        stopButton_, NSLayoutAttributeRight, NSLayoutRelationEqual, refreshButton_, NSLayoutAttributeRight, 1, 0));
    headerView_->addConstraint(NSLayoutConstraint::constraintWithItem(
        stopButton_, NSLayoutAttributeWidth, NSLayoutRelationEqual, refreshButton_, NSLayoutAttributeWidth, 1, 0));
    root->addSubview(headerView_);

    webView_ = std::make_shared<UIWebView>(CGRectZero);
    webView_->setOpaque(false);
    webView_->setBackgroundColor(UIColor::whiteColor());
    webView_->setDelegate(sharedFromThis<QDWebController>());
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    webView_->setScalesPageToFit(true);
    // Starts at the view's top; updateToolbarWithOrientation moves it under the bar when the view
    // appears.
    updateWebViewFrame();
    root->addSubview(webView_);

    if (barTop() > 0) {
        // Fills the status-bar strip above the header with the divider colour, on top of the web
        // view.
        auto band = std::make_shared<UIView>(CGRectMake(0, 0, bounds.size.width, 20));
        band->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        band->setBackgroundColor(settingsColor("colorNavHeaderDivider"));
        root->insertSubviewAbove(band, webView_);
    }
    // Back and forward are enabled or disabled from the web view's history before the first load.
    updateHistoryButtons();
    if (loadRequest_) webView_->loadRequest(loadRequest_);
}

void QDWebController::updateWebViewFrame() {
    if (!webView_) return;
    const CGRect bounds = view()->bounds();
    const CGFloat barHeight = headerView_ ? headerView_->frame().size.height : 0;
    // The height is the view's height minus the bar's, for example 480 - 44 = 436; the top stays
    // at the view's own origin.
    webView_->setFrame(CGRectMake(bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height - barHeight));
}

void QDWebController::updateToolbarWithOrientation(UIInterfaceOrientation orientation) {
    // Before loadView has run there is nothing to move.
    if (!headerView_ || !webView_) return;
    const CGFloat top = barTop();
    const CGFloat barHeight = toolbarHeight(orientation);
    CGRect bar = headerView_->frame();
    headerView_->setFrame(CGRectMake(bar.origin.x, top, bar.size.width, barHeight));
    CGRect page = webView_->frame();
    // Example with top 20 and portrait height 44 in a view 480 points high: the bar sits at y 20
    // and the page at y 64, 416 points high.
    webView_->setFrame(
        CGRectMake(page.origin.x, top + barHeight, page.size.width, view()->bounds().size.height - top - barHeight));
}

void QDWebController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Re-reads the orientation, which may have changed while the view was off screen.
    updateToolbarWithOrientation(UIApplication::sharedApplication()->statusBarOrientation());
}

void QDWebController::viewWillDisappear(bool animated) {
    // An alert or sheet over the browser may hold the key window; the screen
    // coming back needs it.
    if (auto window = view()->window()) window->makeKeyWindow();
    UIViewController::viewWillDisappear(animated);
}

bool QDWebController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    // iPad turns every way; other devices refuse only upside-down portrait.
    return isPad() || orientation != UIInterfaceOrientationPortraitUpsideDown;
}

void QDWebController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    UIViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    updateToolbarWithOrientation(orientation);
}

// The bar's actions.

void QDWebController::donePressed() {
    // Only tells the delegate, which decides whether to close the browser; nothing happens if the
    // delegate is gone.
    if (auto owner = delegate_.lock()) owner->webControllerWillClose(*this);
}

void QDWebController::didTapBackButton() {
    if (webView_) webView_->goBack();
}

void QDWebController::didTapForwardButton() {
    if (webView_) webView_->goForward();
}

void QDWebController::didTapRefreshButton() {
    if (webView_) webView_->reload();
}

void QDWebController::didTapStopButton() {
    if (webView_) webView_->stopLoading();
}

void QDWebController::updateHistoryButtons() {
    // Called at each step of a load, so the arrows follow the web view's history.
    if (!webView_) return;
    if (backButton_) backButton_->setEnabled(webView_->canGoBack());
    if (forwardButton_) forwardButton_->setEnabled(webView_->canGoForward());
}

void QDWebController::showLoading(bool loading) {
    // Reload and stop share one place, and only one of them shows at a time.
    if (refreshButton_) refreshButton_->setHidden(loading);
    if (stopButton_) stopButton_->setHidden(!loading);
}

// The web view's news.

bool QDWebController::shouldStartLoadWithRequest(UIWebView&, const std::shared_ptr<NSURLRequest>& request,
                                                 UIWebViewNavigationType) {
    // Every navigation type goes through the same check.
    const auto url = request ? request->URL() : nullptr;
    updateHistoryButtons();
    // Pages may link anywhere; only the web is opened here.
    if (!isNavigableURL(url)) return false;
    // Recorded from the address text, so URL() reports the page being loaded until the load
    // finishes or fails.
    loadingURL_ = NSURL::URLWithString(url->absoluteString());
    return true;
}

void QDWebController::webViewDidStartLoad(UIWebView&) {
    // The title shows the loading text until loadEnded reads the page's own title.
    setTitle(localized("Loading..."));
    showLoading(true);
    updateHistoryButtons();
}

void QDWebController::webViewDidFinishLoad(UIWebView&) {
    // Both ends of a load clear the pending address, so URL() falls back to the web view's
    // request.
    loadingURL_ = nullptr;
    loadEnded();
}

void QDWebController::didFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>&) {
    loadingURL_ = nullptr;
    loadEnded();
}

void QDWebController::loadEnded() {
    // The title comes from the page's document.title through JavaScript and may be empty.
    if (webView_) setTitle(webView_->stringByEvaluatingJavaScriptFromString("document.title"));
    showLoading(false);
    updateHistoryButtons();
}

// Page actions.

void QDWebController::forgetActionSheet() {
    // Detaching the delegate first keeps a sheet that is being dismissed from reporting to this
    // controller.
    if (actionSheet_) actionSheet_->setDelegate(nullptr);
    actionSheet_ = nullptr;
    actionSheetURL_ = nullptr;
}

void QDWebController::didTapShareButton() {
    // A second tap while the sheet shows closes it as a cancel. The sheet is forgotten first, so
    // its click and dismiss callbacks no longer match actionSheet_ and do nothing.
    if (actionSheet_ && actionSheet_->isVisible()) {
        auto sheet = actionSheet_;
        forgetActionSheet();
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), true);
        return;
    }
    const auto shown = URL();
    // The address is fixed when the sheet opens, so a page that changes behind the sheet does not
    // change what its buttons act on.
    actionSheetURL_ = shown ? NSURL::URLWithString(shown->absoluteString()) : nullptr;
    if (!actionSheet_) {
        // The sheet is built once and reused while it stays remembered; its buttons come from
        // shouldPresentActionSheet.
        actionSheet_ = std::make_shared<UIActionSheet>(actionSheetURL_ ? actionSheetURL_->absoluteString() : "",
                                                       sharedFromThis<QDWebController>(), "", "");
        if (!shouldPresentActionSheet(*actionSheet_)) {
            forgetActionSheet();
            return;
        }
        // On iPad the sheet shows as a popover that closes when the user taps outside it, so only
        // other devices get a Cancel button, placed after the three actions.
        if (!isPad()) actionSheet_->setCancelButtonIndex(actionSheet_->addButtonWithTitle(localized("Cancel")));
    }
    // On iPad the sheet points at the share button, whose bounds are converted to the root view's
    // coordinates.
    if (isPad() && actionButton_)
        actionSheet_->showFromRect(actionButton_->convertRectToView(actionButton_->bounds(), view().get()), view(), true);
    else
        actionSheet_->showInView(view());
}

bool QDWebController::shouldPresentActionSheet(UIActionSheet& actionSheet) {
    // Other sheets pass through unchanged; this controller's own sheet gets its three action
    // buttons.
    if (&actionSheet != actionSheet_.get()) return true;
    actionSheet.addButtonWithTitle(localized("Open in Safari"));
    actionSheet.addButtonWithTitle(localized("Copy URL"));
    actionSheet.addButtonWithTitle(localized("Translate Post"));
    return true;
}

std::shared_ptr<NSURL> QDWebController::translationURL(const std::shared_ptr<NSURL>& page, const std::string& language) {
    if (!page) return nullptr;
    // An empty or non-text translationHost setting leaves the default host.
    std::string host = kDefaultTranslationHost;
    if (const std::string* setting = QDConfiguration::sharedConfiguration()->configValueForName("translationHost").ifText();
        setting && !setting->empty())
        host = *setting;
    // A host name only: a setting with a path, port tricks or credentials makes no address.
    if (host.find_first_of("/?#@:\\ ") != std::string::npos) return nullptr;
    // Everything but letters, digits and "-._~" is escaped, "&" and "?" included.
    static const NSCharacterSet unreserved = NSCharacterSet::characterSetWithCharactersInString(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    auto escape = [](std::string_view text) {
        return NSString::stringByAddingPercentEncodingWithAllowedCharacters(text, unreserved);
    };
    // Example: page text "x?y=1&z" becomes "x%3Fy%3D1%26z", so it cannot add parameters to the
    // service's query.
    return NSURL::URLWithString("https://" + host + "/translate?sl=auto&tl=" + escape(language) +
                                "&u=" + escape(page->absoluteString()));
}

void QDWebController::actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, long buttonIndex) {
    // Clicks from any sheet other than the remembered one are ignored.
    if (&actionSheet != actionSheet_.get()) return;
    // Acts on the address captured when the sheet opened, not on the page shown now.
    const auto url = actionSheetURL_;
    switch (buttonIndex) {
        case OpenInBrowser:
            trackEvent("ViewInSafari");
            // Only web addresses leave for the desktop's browser.
            if (isWebScheme(url)) UIApplication::sharedApplication()->openURL(url);
            break;
        case CopyURL:
            if (url) UIPasteboard::generalPasteboard()->setURL(url);
            break;
        case TranslatePost:
            if (url) {
                // Translates into the user's first preferred language; the translation opens in
                // this browser.
                const auto translated = translationURL(url, NSLocale::preferredLanguages().front());
                trackEvent("TranslatePost");
                // A rejected host setting yields no URL, and then nothing opens.
                if (translated) openURL(translated);
            }
            break;
        // Cancel and any other index end here.
        default:
            break;
    }
}

void QDWebController::actionSheetDidDismissWithButtonIndex(UIActionSheet& actionSheet, long) {
    // Clears the sheet after any dismissal, so the next tap builds and fills a fresh one.
    if (&actionSheet == actionSheet_.get()) forgetActionSheet();
}
