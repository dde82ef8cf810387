/*
 * Shares an item to Twitter through OAuth. It is set up from the core controller's keys and hosts,
 * and it either shows the composer for a stored token or starts the token flow. A text item
 * becomes one signed status update. An image item first goes to the picture service as a multipart
 * upload, authorised by a signed verify-credentials header. The picture's link and text from that
 * reply then go out as a status update through the same start() path. sendFetcher_ holds the
 * single running request, and each handler clears it before reporting success or failure to the
 * share delegate.
 */
#include "sharing/SYTwitter.h"

#include <fmt/format.h>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/URLResponseLimit.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"
#include "sharing/JNJSON.h"
#include "sharing/NSMutableURLRequest+OAParameters.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYGenericUtility.h"

namespace {

constexpr std::size_t kLargestUpload = 400000;

void append(NSData& data, const std::string& text) { data.appendData(NSData::fromString(text)); }

}  // namespace

SYTwitter::SYTwitter(SYItemPtr item) : SYOAuthSharer(std::move(item)) {
    auto core = SYCoreController::sharedInstance();
    consumerKey_ = core->twitterConsumerKey();
    secretKey_ = core->twitterConsumerSecret();
    // The callback URL is set only when configured; validateKeys treats its absence as missing
    // configuration.
    if (!core->twitterCallBackURL().empty()) authorizeCallbackURL_ = NSURL::URLWithString(core->twitterCallBackURL());
    apiHost_ = core->twitterAPIHost();
    imageHost_ = core->twitPicAPIHost();
    requestURL_ = apiURL("/oauth/request_token");
    authorizeURL_ = apiURL("/oauth/authorize");
    accessURL_ = apiURL("/oauth/access_token");
    setServiceCode("twitter");
    // The picture-service key is read only for image items, so only they need it in validateKeys.
    if (shareItem() && shareItem()->type() == SYItemTypeImage) twitPicAPIKey_ = core->twitPicAPIKey();
}

SYTwitter::~SYTwitter() {
    if (sendFetcher_) sendFetcher_->cancel();
    if (twitterMessageView_) twitterMessageView_->removeFromSuperview();
}

std::shared_ptr<NSURL> SYTwitter::apiURL(const std::string& path) const {
    return NSURL::URLWithString("https://" + apiHost_ + path);
}

std::string SYTwitter::pinPageHost() const { return SYCoreController::sharedInstance()->twitterWebHost(); }

bool SYTwitter::validateKeys() const {
    // Returns true when configuration is missing: a consumer key, a secret or a callback URL for
    // any item, or the picture-service key for an image item. share() treats true as failure.
    if (consumerKey_.empty() || secretKey_.empty() || !authorizeCallbackURL_) return true;
    return shareItem() && shareItem()->type() == SYItemTypeImage && twitPicAPIKey_.empty();
}

void SYTwitter::share() {
    if (validateKeys()) {
        didFailToShare(SYLocalizedString("An unexpected error occured"));
        return;
    }
    // A stored, authorised token skips straight to the composer; without one the request-token
    // step starts the login.
    setLoggedIn(isAuthorized());
    if (loggedIn()) {
        showLogoutButton();
        showMessageView();
    } else {
        fetchRequestToken();
    }
    SYOAuthSharer::share();
}

void SYTwitter::logoutSharer(const std::shared_ptr<NSObject>&) {
    // The steps go from outside in: drop the composer, stop any send, delete the stored token,
    // forget the in-memory one, then request a fresh token so a new login begins.
    removeMessageView();
    if (sendFetcher_) sendFetcher_->cancel();
    sendFetcher_.reset();
    logout();
    forgetAccessToken();
    setLoggedIn(false);
    removeLogoutButton();
    fetchRequestToken();
}

void SYTwitter::logout() { deleteToken("twitter"); }

void SYTwitter::cancel() {
    SYOAuthSharer::cancel();
    if (sendFetcher_) sendFetcher_->cancel();
    sendFetcher_.reset();
}

std::string SYTwitter::initialTweetText(const SYItem& item, const std::string& atViaText) {
    const std::string via = atViaText.empty() ? std::string() : fmt::format("via @{}", atViaText);
    const std::string url = item.shareURL().value_or("");
    // Without a title the text is the link then the via part, e.g. "u via @x". With the title
    // "Cat", link "u" and via name "x" it becomes "Cat: u via @x".
    if (item.title().empty()) return fmt::format("{} {}", url, via);
    const std::string link = item.shareURL() ? fmt::format(": {}", *item.shareURL()) : std::string();
    return fmt::format("{}{} {}", item.title(), link, via);
}

void SYTwitter::showMessageView() {
    removeMessageView();
    auto screen = delegateView();
    if (!screen || !shareItem()) return;
    twitterMessageView_ = SYTwitterMessageView::create(
        UIScreen::mainScreen()->applicationFrame(),
        initialTweetText(*shareItem(), SYCoreController::sharedInstance()->atViaText()), shareItem()->type());
    // The delegate is the sharer itself, obtained through the base class's shared pointer.
    twitterMessageView_->setTwitterDelegate(std::static_pointer_cast<SYTwitter>(sharedFromThis<SYOAuthSharer>()));
    screen->addSubview(twitterMessageView_);
}

void SYTwitter::removeMessageView() {
    if (!twitterMessageView_) return;
    // The delegate is cleared first, so the removed view cannot call back into the sharer.
    twitterMessageView_->setTwitterDelegate(nullptr);
    twitterMessageView_->removeFromSuperview();
    twitterMessageView_.reset();
}

void SYTwitter::twitterViewShouldCancel(SYTwitterMessageView&) {
    removeMessageView();
    didFinishShare();
}

void SYTwitter::twitterViewShouldSendMessage(SYTwitterMessageView&, const std::string& message) {
    removeMessageView();
    auto request = std::make_shared<OAMutableURLRequest>(apiURL("/1/statuses/update.json"), consumer_, accessToken(),
                                                         "", signatureProvider());
    request->setHTTPMethod("POST");
    setParameters(*request, {OARequestParameter{"status", message}});
    if (auto delegate = shareDelegate()) delegate->showMessage(SYLocalizedString("Sending to twitter . . ."));
    start(request, false);
}

NSData SYTwitter::imageUploadData(const std::shared_ptr<UIImage>& image) {
    // Tenths, so that the steps land exactly on 0.9, 0.8, ... 0.1.
    int quality = 9;
    // Starts at quality 0.9 and drops one tenth while the JPEG exceeds 400000 bytes, stopping at
    // 0.1 even if still larger. If no JPEG can be made, an empty buffer is returned.
    auto data = UIImageJPEGRepresentation(image, quality / 10.0);
    while (data && data->length() > kLargestUpload && quality > 1) {
        --quality;
        data = UIImageJPEGRepresentation(image, quality / 10.0);
    }
    return data.value_or(NSData());
}

void SYTwitter::twitterViewShouldSendImage(SYTwitterMessageView&, const std::string& message) {
    removeMessageView();
    const std::string realm = "http://" + apiHost_ + "/";
    auto verifyURL = apiURL("/1/account/verify_credentials.json");
    // Signed only to hand its header to the picture service, which checks it with Twitter.
    auto verify = std::make_shared<OAMutableURLRequest>(verifyURL, consumer_, accessToken(), realm, signatureProvider());
    verify->setHTTPMethod("GET");
    verify->prepare();
    // If the header is absent, an empty value is forwarded.
    const std::string verifyAuthorization = verify->valueForHTTPHeaderField("Authorization").value_or("");

    auto upload = std::make_shared<OAMutableURLRequest>(NSURL::URLWithString("https://" + imageHost_ + "/2/upload.json"),
                                                        consumer_, accessToken(), realm, signatureProvider());
    upload->setHTTPMethod("POST");
    upload->setValue(verifyURL->absoluteString(), "X-Auth-Service-Provider");
    upload->setValue(verifyAuthorization, "X-Verify-Credentials-Authorization");
    // The body has three parts, the JPEG as media, the message and the picture-service key, each
    // opened by the boundary and closed by the final "--" line.
    const std::string boundary = kMultipartBoundary;
    upload->setValue(fmt::format("multipart/form-data; boundary={}", boundary), "Content-Type");
    NSData body;
    append(body, fmt::format("--{}\r\n", boundary));
    append(body, "Content-Disposition: form-data; name=\"media\"; filename=\"Icon.png\"\r\n");
    append(body, "Content-Type: image/jpg\r\n\r\n");
    body.appendData(imageUploadData(shareItem() ? shareItem()->shareImage() : nullptr));
    append(body, "\r\n");
    append(body, fmt::format("--{}\r\n", boundary));
    append(body, "Content-Disposition: form-data; name=\"message\"\r\n\r\n");
    append(body, message);
    append(body, "\r\n");
    append(body, fmt::format("--{}\r\n", boundary));
    append(body, "Content-Disposition: form-data; name=\"key\"\r\n\r\n");
    append(body, twitPicAPIKey_);
    append(body, "\r\n");
    append(body, fmt::format("--{}--\r\n", boundary));
    upload->setHTTPBody(body);
    if (auto delegate = shareDelegate()) delegate->showMessage(SYLocalizedString("Connecting to twitpic . . ."));
    start(upload, true);
}

void SYTwitter::start(std::shared_ptr<OAMutableURLRequest> request, bool image) {
    // The callbacks hold the sharer only weakly, so a running fetch does not keep it alive, and a
    // reply arriving after it is gone is dropped.
    std::weak_ptr<SYTwitter> weak = std::static_pointer_cast<SYTwitter>(sharedFromThis<SYOAuthSharer>());
    // Any previous fetch is cancelled, so only one send runs at a time.
    if (sendFetcher_) sendFetcher_->cancel();
    sendFetcher_ = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        std::move(request),
        [weak, image](const OAServiceTicket& ticket, const NSData& data) {
            auto strong = weak.lock();
            if (!strong) return;
            if (image) strong->sendImageTicketDidFinish(ticket, data);
            else strong->sendStatusTicketDidFinish(ticket, data);
        },
        [weak, image](const OAServiceTicket& ticket, const std::shared_ptr<NSError>& error) {
            auto strong = weak.lock();
            if (!strong) return;
            if (image) strong->sendImageTicketDidFail(ticket, error);
            else strong->sendStatusTicketDidFail(ticket, error);
        });
    // The picture's reply is parsed whole, and so is any error reply.
    sendFetcher_->setMaximumResponseLength(kURLParsedResponseMaximumLength);
    sendFetcher_->start();
}

void SYTwitter::sendStatusTicketDidFinish(const OAServiceTicket& ticket, const NSData& data) {
    // Cleared first, so sendFetcher_ holds no running request by the time the outcome is reported
    // or the next request is started.
    sendFetcher_.reset();
    if (!ticket.didSucceed()) {
        failWithSharingError(serviceMessage(ticket.response(), data, SYLocalizedString(kSharingErrorMessage)));
        return;
    }
    // The progress message is hidden only on success; failWithSharingError hides it on the failure
    // paths.
    if (auto delegate = shareDelegate()) delegate->hideMessage();
    didFinishShare();
}

void SYTwitter::sendStatusTicketDidFail(const OAServiceTicket& ticket, const std::shared_ptr<NSError>& error) {
    sendFetcher_.reset();
    // A reply too long to read after a success status: the status went up.
    const bool onlyReplyCut = error && error->domain() == NSURLErrorDomain &&
                              error->code() == NSURLErrorDataLengthExceedsMaximum;
    if (onlyReplyCut && OAServiceTicket::isSuccessfulResponse(ticket.response())) {
        if (auto delegate = shareDelegate()) delegate->hideMessage();
        didFinishShare();
        return;
    }
    // Any other failure, including a cut reply whose status was not a success, reports the generic
    // sharing error.
    failWithSharingError(SYLocalizedString(kSharingErrorMessage));
}

void SYTwitter::sendImageTicketDidFinish(const OAServiceTicket& ticket, const NSData& data) {
    sendFetcher_.reset();
    if (!ticket.didSucceed()) {
        failWithSharingError(serviceMessage(ticket.response(), data, SYLocalizedString(kSharingErrorMessage)));
        return;
    }
    JNJSON json;
    auto reply = json.objectWithString(data.toString());
    // Both values must be text inside a JSON object; anything else gives null pointers and ends in
    // the error below.
    const std::string* url = reply && reply->isDictionary() ? (*reply)["url"].ifText() : nullptr;
    const std::string* text = reply && reply->isDictionary() ? (*reply)["text"].ifText() : nullptr;
    // Without the picture's link there is nothing worth tweeting.
    if (!url || url->empty() || !text) {
        failWithSharingError(SYLocalizedString(kSharingErrorMessage));
        return;
    }
    auto request = std::make_shared<OAMutableURLRequest>(apiURL("/1/statuses/update.json"), consumer_, accessToken(),
                                                         "", signatureProvider());
    request->setHTTPMethod("POST");
    // The tweet is the picture link, a space and the service's text. Sending it through
    // start(request, false) routes its outcome to the status handlers.
    setParameters(*request, {OARequestParameter{"status", fmt::format("{} {}", *url, *text)}});
    if (auto delegate = shareDelegate()) delegate->showMessage(SYLocalizedString("Sending to twitter . . ."));
    start(request, false);
}

// An upload failure ends the share without trying to tweet.
void SYTwitter::sendImageTicketDidFail(const OAServiceTicket&, const std::shared_ptr<NSError>&) {
    sendFetcher_.reset();
    failWithSharingError(SYLocalizedString(kSharingErrorMessage));
}

// Hides the progress message before reporting, so no stale progress text remains on any failure
// path.
void SYTwitter::failWithSharingError(const std::string& message) {
    if (auto delegate = shareDelegate()) delegate->hideMessage();
    didFailToShare(message);
}
