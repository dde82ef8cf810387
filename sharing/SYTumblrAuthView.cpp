/*
 * Checks a Tumblr e-mail and password by posting them as a form to the service's authenticate
 * endpoint on the core controller's host. clickedLogin validates the fields, disables them and
 * starts one connection; the delegate calls then collect the reply up to the parse limit. Either
 * connectionDidFinishLoading or didFailWithError ends the check: each clears the connection, pops
 * the network activity pushed at the start and re-enables the fields. Only a 200 status hands the
 * typed pair to the delegate.
 */
#include "sharing/SYTumblrAuthView.h"

#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLResponseLimit.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextField.h"
#include "sharing/NSString+OAURLEncoding.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYNetworkActivity.h"
#include "sharing/SYSharer.h"

namespace {

std::string trimmedWhitespace(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Built in two steps because setUpSubViewInFrame registers the button target through
// sharedFromThis, which works only once a shared_ptr owns the view, so the constructor cannot do
// it.
std::shared_ptr<SYTumblrAuthView> SYTumblrAuthView::create(CGRect frame) {
    auto view = std::make_shared<SYTumblrAuthView>(Passkey{}, frame);
    view->setUpSubViewInFrame(frame);
    return view;
}

SYTumblrAuthView::SYTumblrAuthView(Passkey, CGRect frame) : UIScrollView(frame) {
    setBackgroundColor(UIColor::whiteColor());
}

// A check still running at destruction is cancelled, and its network activity popped, so the push
// made in clickedLogin stays balanced.
SYTumblrAuthView::~SYTumblrAuthView() {
    if (currentConnection_) {
        currentConnection_->cancel();
        SYNetworkActivity::popNetworkActivity();
    }
}

void SYTumblrAuthView::setUpSubViewInFrame(CGRect frame) {
    const CGFloat width = frame.size.width;
    // Centres a 200-point column: a 320-point frame gives x0 = 60.
    const CGFloat x0 = (width - 200) / 2;
    setContentSize(frame.size);
    const unsigned margins = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;
    auto emailLabel = std::make_shared<UILabel>(CGRectMake(x0, 10, 200, 20));
    emailLabel->setText(SYLocalizedString("Email") + ":");
    emailLabel->setAutoresizingMask(margins);
    addSubview(emailLabel);
    emailTextField_ = std::make_shared<UITextField>(CGRectMake(x0, 40, 200, 30));
    emailTextField_->setBorderStyle(UITextBorderStyleBezel);
    emailTextField_->setAutocorrectionType(UITextAutocorrectionTypeNo);
    emailTextField_->setAutoresizingMask(margins);
    addSubview(emailTextField_);
    auto passwordLabel = std::make_shared<UILabel>(CGRectMake(x0, 80, 200, 20));
    passwordLabel->setText(SYLocalizedString("Password") + ":");
    passwordLabel->setAutoresizingMask(margins);
    addSubview(passwordLabel);
    passwordTextField_ = std::make_shared<UITextField>(CGRectMake(x0, 110, 200, 30));
    passwordTextField_->setBorderStyle(UITextBorderStyleBezel);
    passwordTextField_->setSecureTextEntry(true);
    passwordTextField_->setAutoresizingMask(margins);
    addSubview(passwordTextField_);
    loginButton_ = std::make_shared<UIButton>(CGRectMake(x0 + 20, 165, 160, 30), UIButtonTypeRoundedRect);
    loginButton_->setTitle(SYLocalizedString("Login"), UIControlStateNormal);
    loginButton_->setAutoresizingMask(margins);
    loginButton_->addTarget(sharedFromThis<SYTumblrAuthView>(), "clickedLogin:", &SYTumblrAuthView::clickedLogin,
                            UIControlEventTouchUpInside);
    addSubview(loginButton_);
    // On iPad the view does not scroll; elsewhere a 320 by 380 content size lets the fields scroll
    // clear of the keyboard.
    if (SYGenericUtility::isiPad()) setScrollEnabled(false);
    else setContentSize(CGSizeMake(320, 380));
    emailTextField_->becomeFirstResponder();
}

bool SYTumblrAuthView::validateFields() const {
    return !trimmedWhitespace(emailTextField_->text()).empty() && !passwordTextField_->text().empty();
}

std::string SYTumblrAuthView::loginBody(const std::string& email, const std::string& password) {
    // Form-encoded, so that "&", "=" and "+" in a password reach the service as typed.
    return "email=" + URLEncodedString(email) + "&password=" + URLEncodedString(password);
}

void SYTumblrAuthView::clickedLogin() {
    // Nothing is sent while either field is blank, and the fields stay enabled.
    if (!validateFields()) return;
    auto url = NSURL::URLWithString("https://" + SYCoreController::sharedInstance()->tumblrHost() + "/api/authenticate");
    // An invalid host yields no URL, and the tap is ignored.
    if (!url) return;
    auto request = NSMutableURLRequest::requestWithURL(url);
    request->setHTTPMethod("POST");
    request->setValue("application/x-www-form-urlencoded", "Content-Type");
    request->setHTTPBody(NSData::fromString(loginBody(emailTextField_->text(), passwordTextField_->text())));
    // Any earlier check is cancelled first, which pops its network activity, so at most one
    // connection runs.
    cancel();
    // Reply state is reset before the new connection starts, so nothing from a previous check can
    // reach connectionDidFinishLoading.
    responseStatusCode_ = 0;
    response_.reset();
    receivedData_ = NSData();
    currentConnection_ = NSURLConnection::connectionWithRequest(request, sharedFromThis<SYTumblrAuthView>());
    // If no connection could be made, no activity is pushed and the fields stay enabled.
    if (!currentConnection_) return;
    SYNetworkActivity::pushNetworkActivity();
    setFieldsEnabled(false);
}

void SYTumblrAuthView::didMoveToWindow() {
    UIScrollView::didMoveToWindow();
    if (window() && emailTextField_) emailTextField_->becomeFirstResponder();
}

// Each push of network activity is matched by exactly one pop: here, in the destructor, or in the
// finish and fail handlers, each of which clears the connection first.
void SYTumblrAuthView::cancel() {
    if (!currentConnection_) return;
    currentConnection_->cancel();
    currentConnection_.reset();
    SYNetworkActivity::popNetworkActivity();
    setFieldsEnabled(true);
}

void SYTumblrAuthView::setFieldsEnabled(bool enabled) {
    emailTextField_->setEnabled(enabled);
    passwordTextField_->setEnabled(enabled);
}

void SYTumblrAuthView::didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) {
    receivedData_ = NSData();
    response_ = response;
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    // A non-HTTP response gets status 0, which is neither 200 nor 403 and so ends in the generic
    // error alert.
    responseStatusCode_ = http ? static_cast<int32_t>(http->statusCode()) : 0;
    if (URLResponseAnnouncesMoreThan(response.get(), kURLParsedResponseMaximumLength)) replyTooLong(connection);
}

void SYTumblrAuthView::didReceiveData(NSURLConnection& connection, const NSData& data) {
    // Kept within this call, so the transfer pauses rather than piling up
    // bytes, and stops as soon as the reply passes the limit.
    if (URLResponseBodyExceedsLimit(receivedData_.length(), data.length(), kURLParsedResponseMaximumLength)) {
        replyTooLong(connection);
        return;
    }
    receivedData_.appendData(data);
}

// The view is held here because cancelling may release the connection's reference to it before
// this call returns.
void SYTumblrAuthView::replyTooLong(NSURLConnection& connection) {
    auto keep = sharedFromThis<SYTumblrAuthView>();
    // The request is read before cancel() so the error can still name its URL.
    const auto current = connection.currentRequest();
    connection.cancel();
    receivedData_ = NSData();  // never read
    // Credentials are taken only from a reply read to its end.
    didFailWithError(connection, URLResponseTooLongError(kURLParsedResponseMaximumLength,
                                                         current ? current->URL() : nullptr));
}

void SYTumblrAuthView::connectionDidFinishLoading(NSURLConnection&) {
    // Held because the delegate may drop this view while it is being called.
    auto keep = sharedFromThis<SYTumblrAuthView>();
    currentConnection_.reset();
    SYNetworkActivity::popNetworkActivity();
    // The fields are re-enabled before the outcome is handled, so they are usable again whether
    // login succeeds or an alert is shown.
    setFieldsEnabled(true);
    if (responseStatusCode_ == 200) {
        if (auto delegate = tumblrAuthDelegate()) {
            // The text is passed as typed; only validateFields trims it.
            delegate->tumblrAuthViewDidLogin(*this, emailTextField_->text(), passwordTextField_->text());
        }
        return;
    }
    if (responseStatusCode_ == 403) {
        SYGenericUtility::showAlertWithTitle(
            SYLocalizedString("Authentication Failed"),
            SYLocalizedString("Couldnot authenticate to the service. Please check your credentials"));
        return;
    }
    // For any status other than 200 or 403, the service's own message is shown if one can be read
    // from the reply; otherwise the fallback text is shown.
    SYGenericUtility::showAlertWithTitle(
        SYLocalizedString("Error"),
        SYSharer::serviceMessage(response_, receivedData_, SYLocalizedString("An internal error occured")));
}

void SYTumblrAuthView::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>&) {
    auto keep = sharedFromThis<SYTumblrAuthView>();
    currentConnection_.reset();
    SYNetworkActivity::popNetworkActivity();
    SYCoreController::showAlertWithMessage("Network error");
    setFieldsEnabled(true);
}
