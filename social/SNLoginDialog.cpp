/*
 * Turns the login web page's outcome into delegate calls. A success URL carrying a non-empty
 * "access_token" becomes a login with its expiry and query parameters. A success URL without a
 * token becomes the same cancelled outcome as a cancel. A load failure is reported as not
 * cancelled, but only when handleLoadFailure returns true. Each handler first takes a strong
 * reference to the dialog so that it stays alive through the delegate calls and the dismissal.
 */
#include "social/SNLoginDialog.h"

#include <cstdlib>

#include "platform/foundation/NSURL.h"
#include "social/SNUtility.h"

std::shared_ptr<SNLoginDialog> SNLoginDialog::create(std::string serverURL, Value loginParams,
                                                     const std::shared_ptr<SNLoginDialogDelegate>& delegate) {
    auto dialog = std::make_shared<SNLoginDialog>(Passkey{});
    dialog->commonInit();
    dialog->setServerURL(std::move(serverURL));
    // A login parameter value that is not a dictionary is replaced by an empty dictionary, so
    // setParams always gets a dictionary.
    dialog->setParams(loginParams.isDictionary() ? std::move(loginParams) : Value::dictionary());
    dialog->loginDelegate_ = delegate;
    return dialog;
}

void SNLoginDialog::dialogDidSucceed(const std::shared_ptr<NSURL>& url) {
    auto keep = sharedFromThis<SNLoginDialog>();
    const std::string absolute = url ? url->absoluteString() : std::string();
    const auto token = getStringFromUrl(absolute, "access_token=");
    const auto expiresIn = getStringFromUrl(absolute, "expires_in=");
    std::optional<NSDate> expirationDate;
    if (expiresIn) {
        // strtol returns 0 for "0" and for text that has no digits, and both give a date that
        // never expires. For example, "3600" gives one hour from now.
        const long seconds = std::strtol(expiresIn->c_str(), nullptr, 10);
        expirationDate = seconds == 0 ? NSDate::distantFuture() : NSDate::dateWithTimeIntervalSinceNow(seconds);
    }
    // A missing or empty token is handled as a cancel, so the delegate is told
    // fbDialogNotLogin(true) instead of a login.
    if (token && !token->empty()) {
        const Value params = url ? SNUtility::queryParamsDictionaryFromFBURL(*url) : Value::dictionary();
        if (auto delegate = loginDelegate_.lock()) delegate->fbDialogLogin(*token, expirationDate, params);
        // On success the delegate is told before the dialog is dismissed. dialogDidCancel does the
        // reverse order.
        dismissWithSuccess(true, true);
    } else {
        dialogDidCancel(url);
    }
}

void SNLoginDialog::dialogDidCancel(const std::shared_ptr<NSURL>&) {
    auto keep = sharedFromThis<SNLoginDialog>();
    dismissWithSuccess(false, true);
    if (auto delegate = loginDelegate_.lock()) delegate->fbDialogNotLogin(true);
}

void SNLoginDialog::didFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) {
    auto keep = sharedFromThis<SNLoginDialog>();
    if (!handleLoadFailure(error)) return;
    if (auto delegate = loginDelegate_.lock()) delegate->fbDialogNotLogin(false);
}
