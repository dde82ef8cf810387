/*
 * Shares an item's image to Tumblr. share() shows the login view when no credentials are stored,
 * and the message view otherwise. A login stores the credentials and moves on to the message view.
 * Publishing posts the image, caption and tags as a multipart form with the stored email and
 * password. Replies are capped in size, a 2xx status counts as shared, and on failure the message
 * view returns for a retry. isConnected_ records whether this sharer has pushed a network-activity
 * mark that it still has to pop.
 */
#include "sharing/SYTumblr.h"

#include <fmt/format.h>

#include "networking/storage/KSKeychainUtils.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/URLResponseLimit.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIView.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYNetworkActivity.h"

namespace {

constexpr const char* kUsernameKey = "TumblrUsername";
// Where older versions left the password in the clear; read only to move it.
constexpr const char* kLegacyPasswordKey = "TumblrPassword";

void append(NSData& data, const std::string& text) { data.appendData(NSData::fromString(text)); }

}  // namespace

SYTumblr::SYTumblr(SYItemPtr item) : SYSharer(std::move(item)) { setServiceCode("tumblr"); }

SYTumblr::~SYTumblr() {
    if (currentConnection_) {
        currentConnection_->cancel();
        if (isConnected_) SYNetworkActivity::popNetworkActivity();
    }
    if (authView_) {
        authView_->cancel();
        authView_->removeFromSuperview();
    }
    if (tumblrMessageView_) tumblrMessageView_->removeFromSuperview();
}

// Also migrates old data: a password left under the legacy key goes into the keychain when a
// username is stored, and the legacy key is removed either way. Returns a pair only for a
// non-empty stored username that has a keychain password.
std::optional<std::pair<std::string, std::string>> SYTumblr::storedCredentials() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto email = defaults->stringForKey(kUsernameKey);
    if (auto legacy = defaults->stringForKey(kLegacyPasswordKey)) {
        if (email && !email->empty()) KSKeychainUtils::storeUsername(*email, *legacy, kKeychainService, true);
        defaults->removeObjectForKey(kLegacyPasswordKey);
        defaults->synchronize();
    }
    if (!email || email->empty()) return std::nullopt;
    auto password = KSKeychainUtils::getPasswordForUsername(*email, kKeychainService);
    if (!password) return std::nullopt;
    return std::pair{*email, *password};
}

// The old credentials are removed first, so a previous username's keychain item does not stay
// behind.
void SYTumblr::storeCredentials(const std::string& email, const std::string& password) {
    removeCredentials();
    auto defaults = NSUserDefaults::standardUserDefaults();
    KSKeychainUtils::storeUsername(email, password, kKeychainService, true);
    defaults->setObject(Value(email), kUsernameKey);
    defaults->synchronize();
}

void SYTumblr::removeCredentials() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (auto email = defaults->stringForKey(kUsernameKey)) {
        if (!email->empty()) KSKeychainUtils::deleteItemForUsername(*email, kKeychainService);
    }
    defaults->removeObjectForKey(kUsernameKey);
    defaults->removeObjectForKey(kLegacyPasswordKey);
    defaults->synchronize();
}

// The base share() runs after the view has been chosen.
void SYTumblr::share() {
    isConnected_ = false;
    if (storedCredentials()) {
        setLoggedIn(true);
        showLogoutButton();
        showMessageView();
    } else {
        showAuthView();
    }
    SYSharer::share();
}

void SYTumblr::showAuthView() {
    removeLogoutButton();
    removeAuthView();
    auto screen = delegateView();
    // With no delegate view, nothing is shown.
    if (!screen) return;
    authView_ = SYTumblrAuthView::create(screen->bounds());
    authView_->setFrame(screen->bounds());
    authView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    authView_->setTumblrAuthDelegate(sharedFromThis<SYTumblr>());
    screen->addSubview(authView_);
}

void SYTumblr::removeAuthView() {
    if (!authView_) return;
    // The delegate is cleared before cancel, so the cancelled view reports nothing back.
    authView_->setTumblrAuthDelegate(nullptr);
    authView_->cancel();
    authView_->removeFromSuperview();
    authView_.reset();
}

void SYTumblr::showMessageView() {
    removeMessageView();
    auto screen = delegateView();
    if (!screen) return;
    tumblrMessageView_ = SYTumblrMessageView::create(shareItem(), screen->bounds());
    tumblrMessageView_->setMessageViewDelegate(sharedFromThis<SYTumblr>());
    tumblrMessageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    screen->addSubview(tumblrMessageView_);
}

void SYTumblr::removeMessageView() {
    if (!tumblrMessageView_) return;
    tumblrMessageView_->setMessageViewDelegate(nullptr);
    tumblrMessageView_->removeFromSuperview();
    tumblrMessageView_.reset();
}

void SYTumblr::logoutSharer(const std::shared_ptr<NSObject>&) {
    removeCredentials();
    setLoggedIn(false);
    removeMessageView();
    showAuthView();
}

// The network-activity pop happens only while isConnected_ is set, which keeps pushes and pops in
// pairs.
void SYTumblr::cancel() {
    if (currentConnection_) {
        currentConnection_->cancel();
        currentConnection_.reset();
        if (isConnected_) SYNetworkActivity::popNetworkActivity();
        isConnected_ = false;
    }
    if (authView_) authView_->cancel();
    SYSharer::cancel();
}

void SYTumblr::tumblrAuthViewDidLogin(SYTumblrAuthView&, const std::string& userName, const std::string& password) {
    auto keep = sharedFromThis<SYTumblr>();
    removeAuthView();
    storeCredentials(userName, password);
    setLoggedIn(true);
    showLogoutButton();
    showMessageView();
}

// Each part is preceded by CRLF, '--', the boundary and CRLF, then carries its Content-Disposition
// header, a blank line and the value. The parts are email, password, type 'photo' and private '0',
// then caption and tags only when given. The image part follows, and the body closes with
// '--boundary--'.
NSData SYTumblr::postBody(const std::string& email, const std::string& password,
                          const std::optional<std::string>& caption, const std::optional<std::string>& tags,
                          const NSData& jpeg) {
    const std::string delimiter = fmt::format("\r\n--{}\r\n", kBoundary);
    NSData body;
    auto part = [&](const char* name, const std::string& value) {
        append(body, delimiter);
        append(body, fmt::format("Content-Disposition: form-data; name=\"{}\"\r\n\r\n", name));
        append(body, value);
    };
    part("email", email);
    part("password", password);
    part("type", "photo");
    part("private", "0");
    if (caption) part("caption", *caption);
    if (tags) part("tags", *tags);
    append(body, delimiter);
    append(body, delimiter);
    append(body, "Content-Disposition: form-data; name=\"data\"; filename=\"upload.jpg\"\r\n");
    append(body, "Content-Transfer-Encoding: image/jpg\r\n\r\n");
    body.appendData(jpeg);
    append(body, fmt::format("\r\n--{}--\r\n", kBoundary));
    return body;
}

// Credentials are read again, since they may have been removed after share(). A missing JPEG or
// URL reports a failure and shows the message view again. A running connection is cancelled and
// its activity mark popped before the new one starts. The reply buffer and response are reset, so
// each upload's result stands alone.
void SYTumblr::tumblrMessageViewShouldPublish(SYTumblrMessageView&, const std::optional<std::string>& caption,
                                              const std::optional<std::string>& tags) {
    auto keep = sharedFromThis<SYTumblr>();
    removeMessageView();
    auto credentials = storedCredentials();
    if (!credentials) {
        // Signed out meanwhile: ask again.
        showAuthView();
        return;
    }
    auto jpeg = UIImageJPEGRepresentation(shareItem() ? shareItem()->shareImage() : nullptr, 0.9);
    auto url = NSURL::URLWithString("https://" + SYCoreController::sharedInstance()->tumblrHost() + "/api/write");
    if (!url || !jpeg) {
        didFailToShare(SYLocalizedString("An internal error occured"));
        showMessageView();
        return;
    }
    auto request = NSMutableURLRequest::requestWithURL(url);
    request->setHTTPMethod("POST");
    request->addValue(fmt::format("multipart/form-data; boundary={}", kBoundary), "Content-Type");
    request->setHTTPBody(postBody(credentials->first, credentials->second, caption, tags, *jpeg));
    if (currentConnection_) {
        currentConnection_->cancel();
        if (isConnected_) SYNetworkActivity::popNetworkActivity();
    }
    receivedData_ = NSData();
    response_.reset();
    currentConnection_ = NSURLConnection::connectionWithRequest(request, sharedFromThis<SYTumblr>());
    if (auto delegate = shareDelegate()) delegate->showMessage(SYLocalizedString("Uploading data to tumblr . . ."));
    SYNetworkActivity::pushNetworkActivity();
    isConnected_ = true;
}

// A new response starts a fresh body. A reply that announces more than the limit is stopped at
// once.
void SYTumblr::didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) {
    response_ = response;
    receivedData_ = NSData();
    if (URLResponseAnnouncesMoreThan(response.get(), kURLParsedResponseMaximumLength)) replyTooLong(connection);
}

void SYTumblr::didReceiveData(NSURLConnection& connection, const NSData& data) {
    // Kept within this call, so the transfer pauses rather than piling up
    // bytes, and stops as soon as the reply passes the limit.
    if (URLResponseBodyExceedsLimit(receivedData_.length(), data.length(), kURLParsedResponseMaximumLength)) {
        replyTooLong(connection);
        return;
    }
    receivedData_.appendData(data);
}

// The request is read before cancel, for use in the error's URL. A 2xx status counts as done even
// though the reply is cut short.
void SYTumblr::replyTooLong(NSURLConnection& connection) {
    auto keep = sharedFromThis<SYTumblr>();
    const auto current = connection.currentRequest();
    connection.cancel();
    receivedData_ = NSData();  // never read
    // The status is all a post needs: one the service took is shared,
    // whatever its reply goes on to say.
    if (postWentUp()) {
        connectionDidFinishLoading(connection);
        return;
    }
    didFailWithError(connection, URLResponseTooLongError(kURLParsedResponseMaximumLength,
                                                         current ? current->URL() : nullptr));
}

// No response, or a non-HTTP one, counts as status 0. A status of 201 gives true; 302 gives false.
bool SYTumblr::postWentUp() const {
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response_);
    const long status = http ? http->statusCode() : 0;
    return status >= 200 && status < 300;
}

// Used by both endings: drops the connection, pops the activity mark and hides the progress
// message.
void SYTumblr::endUpload() {
    currentConnection_.reset();
    SYNetworkActivity::popNetworkActivity();
    isConnected_ = false;
    if (auto delegate = shareDelegate()) delegate->hideMessage();
}

// On a non-2xx status, the failure message is taken from the reply with a generic fallback, and
// the message view returns for a retry.
void SYTumblr::connectionDidFinishLoading(NSURLConnection&) {
    auto keep = sharedFromThis<SYTumblr>();
    endUpload();
    if (postWentUp()) {
        didFinishShare();
        return;
    }
    // The post did not go up: say why and let the user try again.
    didFailToShare(serviceMessage(response_, receivedData_, SYLocalizedString("An internal error occured")));
    showMessageView();
}

// The error itself is ignored. A generic alert shows and the message view returns, with no
// didFailToShare report.
void SYTumblr::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>&) {
    auto keep = sharedFromThis<SYTumblr>();
    endUpload();
    SYCoreController::showAlertWithMessage("Network error");
    showMessageView();
}
