/*
 * Implements a web-page dialog laid over the app's normal-level window. show loads serverURL_ with
 * params_ as the query, sizes the view for the screen and orientation, and pops it in with a
 * three-stage scale animation. Navigation decisions turn callback-scheme URLs into the outcome
 * (success, cancel or page error), keep secure pages of the configured domain in the view and send
 * other links to the external browser. beginEnding lets only one outcome through; each outcome
 * tells the weakly held delegate, then dismiss fades the view and removes it, its observers and
 * any pending delayed calls. Notification observers adjust the page for rotation and the keyboard.
 */
#include "social/SNDialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "social/SNDialogClosePNG.h"
#include "social/SNErrors.h"
#include "social/SNFrictionlessRequestSettings.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

// Compared against a lowercased scheme, so any letter case of the callback scheme matches.
constexpr const char* kCallbackScheme = "fbconnect";
// The network answers that it is restricted in this country or for this user.
constexpr long kRestrictedTreatmentErrorCode = 15;

bool isLandscape(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

UIInterfaceOrientation statusBarOrientation() { return UIApplication::sharedApplication()->statusBarOrientation(); }

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

std::string lowercase(std::string text) {
    // Converts through unsigned char so bytes above 0x7F never reach tolower as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The leading integer of a text as the platform reads one (blanks, a sign,
// digits); 0 when there is none.
long integerValueOfText(const std::string& text) {
    // "12abc" gives 12, " -3" gives -3, and "abc" gives 0.
    return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

SNDialog::SNDialog(Passkey) {}

SNDialog::~SNDialog() {
    // Cancels a delayed showWebView and drops the observers. The web view's delegate is cleared so
    // late page callbacks do not reach a destroyed dialog.
    NSRunLoop::mainRunLoop()->cancelPreviousPerformRequestsWithTarget(this);
    observers_.clear();
    if (webView_) webView_->setDelegate(nullptr);
}

std::shared_ptr<SNDialog> SNDialog::create() {
    auto dialog = std::make_shared<SNDialog>(Passkey{});
    dialog->commonInit();
    return dialog;
}

std::shared_ptr<SNDialog> SNDialog::create(std::string serverURL, Value params, bool isViewInvisible,
                                           std::shared_ptr<SNFrictionlessRequestSettings> frictionlessSettings,
                                           const std::shared_ptr<SNDialogDelegate>& delegate) {
    // create() runs commonInit after make_shared, because commonInit needs sharedFromThis and the
    // constructor cannot provide it.
    auto dialog = create();
    dialog->serverURL_ = std::move(serverURL);
    // A params value that is not a dictionary becomes an empty one, so generateURL always builds a
    // query.
    dialog->params_ = params.isDictionary() ? std::move(params) : Value::dictionary();
    dialog->isViewInvisible_ = isViewInvisible;
    dialog->frictionlessSettings_ = std::move(frictionlessSettings);
    dialog->delegate_ = delegate;
    return dialog;
}

void SNDialog::commonInit() {
    setFrame(CGRectZero);
    setBackgroundColor(UIColor::clearColor());
    setAutoresizesSubviews(true);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setContentMode(UIViewContentModeRedraw);

    auto self = sharedFromThis<SNDialog>();
    // The 480x480 frame is only a start; show sets the real frame from the dialog's bounds.
    webView_ = std::make_shared<UIWebView>(CGRectMake(0, 0, 480, 480));
    webView_->setDelegate(self);
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(webView_);

    closeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    closeButton_->setImage(SNDialogClosePNG::image(), UIControlStateNormal);
    closeButton_->setTitleColor(UIColor::colorWithRed(167.0 / 255, 184.0 / 255, 216.0 / 255, 1), UIControlStateNormal);
    closeButton_->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    // The close button ends the dialog through cancel, which beginEnding guards like every other
    // outcome.
    closeButton_->addTarget(self, "cancel", &SNDialog::cancel, UIControlEventTouchUpInside);
    if (closeButton_->titleLabel()) closeButton_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
    closeButton_->setShowsTouchWhenHighlighted(true);
    closeButton_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
    closeButton_->setAccessibilityLabel("close");
    addSubview(closeButton_);

    spinner_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
    spinner_->setColor(UIColor::grayColor());
    spinner_->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin |
                                  UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    addSubview(spinner_);

    // Its frame and window are chosen each time in showWebView.
    modalBackgroundView_ = std::make_shared<UIView>();
}

// ---- Loading ----

void SNDialog::load() { loadURL(serverURL_, params_); }

void SNDialog::loadURL(const std::string& serverURL, const Value& params) {
    // Stored so shouldStartLoadWithRequest can always let exactly this URL load.
    loadingURL_ = generateURL(serverURL, params);
    webView_->loadRequest(NSMutableURLRequest::requestWithURL(loadingURL_));
}

// Pairs join in the dictionary's iteration order. Only values go through
// stringByURLEncodingString; keys are appended as they are. A non-dictionary gives the base URL
// unchanged.
std::shared_ptr<NSURL> SNDialog::generateURL(const std::string& baseURL, const Value& params) {
    const auto* entries = params.ifDictionary();
    if (!entries) return NSURL::URLWithString(baseURL);
    std::string query;
    for (const auto& [key, value] : *entries) {
        if (!query.empty()) query += "&";
        query += key + "=" + SNUtility::stringByURLEncodingString(value.stringValue());
    }
    return NSURL::URLWithString(baseURL + "?" + query);
}

std::optional<std::string> SNDialog::getStringFromUrl(const std::string& url, const std::string& needle) {
    const auto start = url.find(needle);
    if (start == std::string::npos || needle.empty()) return std::nullopt;
    if (start > 0) {
        const char before = url[start - 1];
        if (before != '?' && before != '&' && before != '#') return std::nullopt;
    }
    const auto valueStart = start + needle.size();
    const auto end = url.find('&', valueStart);
    const std::string value = url.substr(valueStart, end == std::string::npos ? std::string::npos : end - valueStart);
    return NSString::stringByReplacingPercentEscapes(value, NSUTF8StringEncoding);
}

bool SNDialog::testBoolUrlParam(const NSURL& url, const std::string& needle) {
    const auto value = getStringFromUrl(url.absoluteString(), needle);
    // A missing parameter reads as false; a present one is judged by Value's boolValue.
    return value && Value(*value).boolValue();
}

// ---- Outcomes ----

bool SNDialog::beginEnding() {
    // ended_ is set only here; the first caller gets true and every later one false, so an outcome
    // is reported at most once.
    if (ended_) return false;
    ended_ = true;
    return true;
}

void SNDialog::dismissWithSuccess(bool success, bool animated) {
    // Holds a strong reference while the delegate runs, since a callback may drop the last outside
    // reference.
    auto keep = sharedFromThis<SNDialog>();
    if (auto delegate = delegate_.lock()) {
        if (success)
            delegate->dialogDidComplete(*this);
        else
            delegate->dialogDidNotComplete(*this);
    }
    // The delegate hears the outcome before the view starts going away.
    dismiss(animated);
}

void SNDialog::dismissWithError(const std::shared_ptr<NSError>& error, bool animated) {
    auto keep = sharedFromThis<SNDialog>();
    if (auto delegate = delegate_.lock()) delegate->dialogDidFailWithError(*this, error);
    dismiss(animated);
}

void SNDialog::dialogDidSucceed(const std::shared_ptr<NSURL>& url) {
    auto keep = sharedFromThis<SNDialog>();
    // The URL-specific callback comes first, then dismissWithSuccess reports the generic
    // completion.
    if (auto delegate = delegate_.lock()) delegate->dialogCompleteWithUrl(url);
    dismissWithSuccess(true, true);
}

void SNDialog::dialogDidCancel(const std::shared_ptr<NSURL>& url) {
    auto keep = sharedFromThis<SNDialog>();
    if (auto delegate = delegate_.lock()) delegate->dialogDidNotCompleteWithUrl(url);
    dismissWithSuccess(false, true);
}

void SNDialog::cancel() {
    if (!beginEnding()) return;
    // A user cancel carries no URL.
    dialogDidCancel(nullptr);
}

void SNDialog::dialogSuccessHandleFrictionlessResponses(const NSURL& url) {
    // Does nothing without the parameter or settings, or when the text does not decode to a JSON
    // array. Each element's description becomes one recipient id.
    const auto recipients = getStringFromUrl(url.absoluteString(), "frictionless_recipients=");
    if (!recipients || !frictionlessSettings_) return;
    const auto decoded = SNUtility::simpleJSONDecode(*recipients);
    const auto* array = decoded ? decoded->ifArray() : nullptr;
    if (!array) return;
    std::vector<std::string> ids;
    for (const auto& element : *array) ids.push_back(element.description());
    frictionlessSettings_->updateRecipientCacheWithRecipients(std::move(ids));
}

// ---- Navigation ----

bool SNDialog::isNetworkPage(const NSURL& url) {
    // Both a scheme and a host are required.
    const auto scheme = url.scheme();
    const auto host = url.host();
    if (!scheme || !host) return false;
    // The pages are served over https; only a loopback test network is reached in the clear, as SNUtility builds it.
    const std::string secureBase = SNUtility::buildFacebookUrlWithPre("https://");
    // The wanted scheme is the part before ':' of the base URL that SNUtility builds, lowercased.
    const std::string wantedScheme = lowercase(secureBase.substr(0, secureBase.find(':')));
    if (lowercase(*scheme) != wantedScheme) return false;
    std::string hostAndPort = lowercase(*host);
    // An explicit port is appended so it must match a domain setting that carries the same port.
    if (url.port()) hostAndPort += ":" + std::to_string(*url.port());
    const std::string domain = lowercase(SNSettings::facebookDomain());
    // Requiring a leading dot means that, for domain "example.com", "m.example.com" passes but
    // "badexample.com" does not.
    return hostAndPort == domain || endsWith(hostAndPort, "." + domain);
}

void SNDialog::openInExternalBrowser(const std::shared_ptr<NSURL>& url) {
    if (!url) return;
    auto keep = sharedFromThis<SNDialog>();
    // The delegate may veto the external open; with no delegate, the URL always opens.
    if (auto delegate = delegate_.lock(); delegate && !delegate->dialogShouldOpenURLInExternalBrowser(*this, url))
        return;
    UIApplication::sharedApplication()->openURL(url);
}

bool SNDialog::shouldStartLoadWithRequest(UIWebView&, const std::shared_ptr<NSURLRequest>& request,
                                          UIWebViewNavigationType navigationType) {
    auto url = request ? request->URL() : nullptr;
    // A request without a URL is never loaded.
    if (!url) return false;
    auto keep = sharedFromThis<SNDialog>();
    const auto scheme = url->scheme();
    if (scheme && lowercase(*scheme) == kCallbackScheme) {
        // The page's last word; a dialog that has already ended stays ended.
        if (!beginEnding()) return false;
        const std::string& absolute = url->absoluteString();
        const std::string specifier = absolute.substr(std::min(absolute.size(), scheme->size() + 1));
        if (specifier.rfind("//cancel", 0) == 0) {
            const auto errorCode = getStringFromUrl(absolute, "error_code=");
            const auto errorMessage = getStringFromUrl(absolute, "error_msg=");
            // A cancel that carries error_code becomes an error in the page-error domain, with the
            // parsed code and any error_msg in userInfo. A plain cancel is reported as a cancel.
            if (errorCode) {
                Value userInfo = Value::dictionary();
                if (errorMessage) userInfo.set("error_msg", *errorMessage);
                dismissWithError(
                    NSError::errorWithDomain(SNDialogPageErrorDomain, integerValueOfText(*errorCode), userInfo), true);
            } else {
                dialogDidCancel(url);
            }
        } else {
            // Any callback path other than "//cancel" counts as success.
            if (frictionlessSettings_ && frictionlessSettings_->enabled()) dialogSuccessHandleFrictionlessResponses(*url);
            dialogDidSucceed(url);
        }
        // Callback URLs are never loaded in the view.
        return false;
    }
    // Once ended, the dialog loads nothing more.
    if (ended_) return false;
    // The dialog's own request is compared by its full text and always allowed.
    if (loadingURL_ && url->absoluteString() == loadingURL_->absoluteString()) return true;
    // Redirects, form posts and the page's own moves stay in place while they
    // remain on the network's secure pages; anything else leaves the dialog.
    if (navigationType != UIWebViewNavigationTypeLinkClicked && isNetworkPage(*url)) return true;
    openInExternalBrowser(url);
    return false;
}

void SNDialog::webViewDidFinishLoad(UIWebView&) {
    // A page that finishes after the dialog ended must not bring it back.
    if (ended_) return;
    // An invisible dialog is shown only when its page has loaded, after a short delay on the main
    // run loop. The weak capture skips a dialog that is already gone, and dismissal cancels the
    // delayed call.
    if (isViewInvisible_) {
        std::weak_ptr<SNDialog> weak = sharedFromThis<SNDialog>();
        NSRunLoop::mainRunLoop()->performAfterDelay(this, 0.05, [weak] {
            if (auto self = weak.lock()) self->showWebView();
        });
    } else {
        // A visible dialog is already on screen from show, so only the spinner goes.
        hideSpinner();
    }
    updateWebOrientation();
}

void SNDialog::didFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) {
    handleLoadFailure(error);
}

bool SNDialog::handleLoadFailure(const std::shared_ptr<NSError>& error) {
    if (!error) return false;
    // A load replaced by another, or one the navigation decision stopped, is not a failure of the dialog.
    if (error->domain() == NSURLErrorDomain && error->code() == NSURLErrorCancelled) return false;
    if (error->domain() == WebKitErrorDomain && error->code() == WebKitErrorFrameLoadInterruptedByPolicyChange)
        return false;
    // Only the first real failure ends the dialog; later ones are ignored.
    if (!beginEnding()) return false;
    dismissWithError(error, true);
    return true;
}

// ---- Showing ----

void SNDialog::show() {
    // A value of 1 fails the dialog at once, without loading or showing anything.
    if (SNSettings::restrictedTreatment() == 1) {
        if (auto delegate = delegate_.lock())
            delegate->dialogDidFailWithError(*this, NSError::errorWithDomain(SNErrorDomain, kRestrictedTreatmentErrorCode));
        return;
    }
    load();
    // Sizing comes first because the web view's frame below is derived from the dialog's frame.
    sizeToFitOrientation(false);
    closeButton_->sizeToFit();
    closeButton_->setFrame(CGRectMake(2, 2, 29, 29));
    const CGRect bounds = frame();
    // Insets of 11 points on the left, top and right and 10 at the bottom; a 320x460 frame gives a
    // 298x439 web view at (11,11).
    webView_->setFrame(CGRectMake(11, 11, bounds.size.width - 22, bounds.size.height - 21));
    if (!isViewInvisible_) {
        // Visible dialogs appear now; invisible ones wait for webViewDidFinishLoad.
        showSpinner();
        showWebView();
    }
}

void SNDialog::sizeToFitOrientation(bool transform) {
    // Reset to identity before setFrame, because a view's frame is not meaningful while a rotation
    // transform is applied.
    if (transform) setTransform(CGAffineTransformIdentity);
    const CGRect frame = UIScreen::mainScreen()->applicationFrame();
    const CGPoint center = CGPointMake(frame.origin.x + std::ceil(frame.size.width / 2),
                                       frame.origin.y + std::ceil(frame.size.height / 2));
    const CGFloat scale = isPad() ? 0.6 : 1.0;
    const CGFloat width = std::floor(scale * frame.size.width);
    // On a pad the dialog takes 60% of the application frame: 768x1004 gives 460x602, set as
    // 602x460 in landscape because the view is turned by its transform.
    const CGFloat height = std::floor(scale * frame.size.height);
    orientation_ = statusBarOrientation();
    if (isLandscape(orientation_))
        setFrame(CGRectMake(0, 0, height, width));
    else
        setFrame(CGRectMake(0, 0, width, height));
    setCenter(center);
    if (transform) setTransform(transformForOrientation());
}

// Landscape left turns the view by 270 degrees, landscape right by 90, and upside down by 180.
CGAffineTransform SNDialog::transformForOrientation() {
    switch (statusBarOrientation()) {
    case UIInterfaceOrientationLandscapeLeft:
        return CGAffineTransformMakeRotation(M_PI * 1.5);
    case UIInterfaceOrientationLandscapeRight:
        return CGAffineTransformMakeRotation(M_PI / 2);
    case UIInterfaceOrientationPortraitUpsideDown:
        return CGAffineTransformMakeRotation(-M_PI);
    default:
        return CGAffineTransformIdentity;
    }
}

bool SNDialog::shouldRotateToOrientation(UIInterfaceOrientation orientation) const {
    // The current orientation needs no rotation; only the four interface orientations are
    // accepted.
    if (orientation == orientation_) return false;
    return orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown ||
           orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

void SNDialog::updateWebOrientation() {
    // The page learns the orientation from an attribute on its body, present only in landscape.
    if (isLandscape(statusBarOrientation()))
        webView_->stringByEvaluatingJavaScriptFromString("document.body.setAttribute('orientation', 90);");
    else
        webView_->stringByEvaluatingJavaScriptFromString("document.body.removeAttribute('orientation');");
}

void SNDialog::showWebView() {
    auto application = UIApplication::sharedApplication();
    auto window = application->keyWindow();
    // The key window is used only at normal level. Otherwise the first normal-level window is
    // used. With none, the background gets a zero frame and joins no window.
    if (!window || window->windowLevel() != UIWindowLevelNormal) {
        window = nullptr;
        for (const auto& candidate : application->windows()) {
            if (candidate && candidate->windowLevel() == UIWindowLevelNormal) {
                window = candidate;
                break;
            }
        }
    }
    auto self = sharedFromThis<SNDialog>();
    modalBackgroundView_->setFrame(window ? window->frame() : CGRectZero);
    modalBackgroundView_->addSubview(self);
    if (window) window->addSubview(modalBackgroundView_);

    // Starts almost invisible at scale 0.001, then grows to 1.1, shrinks to 0.9 in bounce1 and
    // settles at 1.0 in bounce2. Every stage keeps the orientation rotation.
    setTransform(CGAffineTransformScale(transformForOrientation(), 0.001, 0.001));
    UIView::animateWithDuration(
        kTransitionDuration / 1.5,
        [self] { self->setTransform(CGAffineTransformScale(transformForOrientation(), 1.1, 1.1)); },
        [self](bool) { self->bounce1AnimationStopped(); });
    // Lets dismiss animate only a dialog that has actually appeared.
    everShown_ = true;
    dialogWillAppear();
    addObservers();
}

void SNDialog::bounce1AnimationStopped() {
    auto self = sharedFromThis<SNDialog>();
    UIView::animateWithDuration(
        kTransitionDuration / 2, [self] { self->setTransform(CGAffineTransformScale(transformForOrientation(), 0.9, 0.9)); },
        [self](bool) { self->bounce2AnimationStopped(); });
}

void SNDialog::bounce2AnimationStopped() {
    auto self = sharedFromThis<SNDialog>();
    UIView::animateWithDuration(kTransitionDuration / 2, [self] { self->setTransform(transformForOrientation()); });
}

void SNDialog::showSpinner() {
    spinner_->sizeToFit();
    spinner_->startAnimating();
    spinner_->setCenter(webView_->center());
}

void SNDialog::hideSpinner() {
    spinner_->stopAnimating();
    spinner_->setHidden(true);
}

// ---- Dismissal ----

void SNDialog::dismiss(bool animated) {
    dialogWillDisappear();
    // Cleared so the check in shouldStartLoadWithRequest no longer admits the old URL.
    loadingURL_ = nullptr;
    // An unshown dialog, or a non-animated dismissal, is cleaned up at once.
    if (animated && everShown_) {
        auto self = sharedFromThis<SNDialog>();
        UIView::animateWithDuration(
            kTransitionDuration, [self] { self->setAlpha(0); }, [self](bool) { self->postDismissCleanup(); });
    } else {
        postDismissCleanup();
    }
}

void SNDialog::postDismissCleanup() {
    auto keep = sharedFromThis<SNDialog>();
    removeObservers();
    removeFromSuperview();
    modalBackgroundView_->removeFromSuperview();
    // Cancels a still-pending delayed showWebView so it cannot put the dialog back on screen.
    NSRunLoop::mainRunLoop()->cancelPreviousPerformRequestsWithTarget(this);
}

// ---- Rotation and keyboard ----

void SNDialog::addObservers() {
    // Registering only once keeps repeated showWebView calls from adding duplicate observers.
    if (!observers_.empty()) return;
    auto center = NSNotificationCenter::defaultCenter();
    // A weak capture, so the observers never keep the dialog alive.
    std::weak_ptr<SNDialog> weak = sharedFromThis<SNDialog>();
    auto observe = [&](const char* name, void (SNDialog::*handler)(const NSNotification&)) {
        observers_.push_back(
            center->addObserverForName(name, nullptr, nullptr, [weak, handler](const NSNotification& notification) {
                if (auto self = weak.lock()) ((*self).*handler)(notification);
            }));
    };
    observe(UIDeviceOrientationDidChangeNotification, &SNDialog::deviceOrientationDidChange);
    observe(UIKeyboardWillShowNotification, &SNDialog::keyboardWillShow);
    observe(UIKeyboardWillHideNotification, &SNDialog::keyboardWillHide);
}

void SNDialog::removeObservers() { observers_.clear(); }

void SNDialog::deviceOrientationDidChange(const NSNotification&) {
    // Skips notifications that leave the interface orientation unchanged or report a non-interface
    // orientation.
    if (!shouldRotateToOrientation(statusBarOrientation())) return;
    updateWebOrientation();
    auto self = sharedFromThis<SNDialog>();
    UIView::animateWithDuration(UIApplication::sharedApplication()->statusBarOrientationAnimationDuration(),
                                [self] { self->sizeToFitOrientation(true); });
}

void SNDialog::keyboardWillShow(const NSNotification&) {
    showingKeyboard_ = true;
    // On a small screen in landscape the page gets the border's room too.
    if (!isPad() && isLandscape(statusBarOrientation()))
        webView_->setFrame(CGRectInset(webView_->frame(), -(kBorderWidth), -(kBorderWidth)));
}

void SNDialog::keyboardWillHide(const NSNotification&) {
    showingKeyboard_ = false;
    // The positive inset shrinks the web view by the same border that keyboardWillShow added.
    if (!isPad() && isLandscape(statusBarOrientation()))
        webView_->setFrame(CGRectInset(webView_->frame(), kBorderWidth, kBorderWidth));
}

// ---- Drawing ----

void SNDialog::drawRect(CGRect rect) {
    auto context = UIGraphicsGetCurrentContext();
    // With no current context, nothing is drawn.
    if (!context) return;
    context->saveGState();
    // The whole rect is filled with translucent gray behind the page.
    context->setRGBFillColor(0.3, 0.3, 0.3, 0.8);
    context->fillRect(rect);

    // A one-point frame around the page, its lines on pixel centres.
    const CGFloat x = std::ceil(rect.origin.x + kBorderWidth);
    const CGFloat y = std::ceil(rect.origin.y + kBorderWidth) + 1;
    const CGFloat width = rect.size.width - kBorderWidth * 2;
    // The height comes from the web view's frame, not from rect, so the border follows the page
    // when the keyboard changes it.
    const CGFloat height = webView_->frame().size.height + 1;
    context->setRGBStrokeColor(0.3, 0.3, 0.3, 1.0);
    context->setLineWidth(1.0);
    // Segment pairs: top, bottom, right edge, then left edge.
    context->strokeLineSegments({
        CGPointMake(x + 0.5, y - 0.5), CGPointMake(x + width, y - 0.5),
        CGPointMake(x + 0.5, y + height - 0.5), CGPointMake(x + width - 0.5, y + height - 0.5),
        CGPointMake(x + width - 0.5, y), CGPointMake(x + width - 0.5, y + height),
        CGPointMake(x + 0.5, y), CGPointMake(x + 0.5, y + height),
    });
    context->restoreGState();
}
