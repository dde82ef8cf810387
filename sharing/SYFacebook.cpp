/*
 * share() masks the screen and either sends at once or signs in first. Signing in goes through
 * openSession, whose callback reaches sessionStateChanged; on an open state that calls share()
 * again, which now sends. send() picks the photo-post view or the feed dialog by item type, and
 * bridgeToken copies the session's token into facebook_ before either uses it. Every ending goes
 * through didFinishShare or failShare, and cancelled_ is checked first on each path, so a
 * cancelled sharer neither starts nor reports anything.
 */
#include "sharing/SYFacebook.h"

#include <fmt/format.h>

#include "platform/foundation/NSError.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "social/SNErrorUtility.h"
#include "social/SNErrors.h"
#include "social/SNFacade.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYGenericUtility.h"

SYFacebook::SYFacebook(SYItemPtr item) : SYSharer(std::move(item)) { setServiceCode("facebook"); }

SYFacebook::~SYFacebook() = default;

// For example, title "Trip" with description "Photos" gives "Trip: Photos". An empty title gives
// the description alone, and if both are empty the result is an empty string.
std::string SYFacebook::messageForItem(const SYItem& item) {
    const std::string& title = item.title();
    const std::string description = item.description();
    if (title.empty()) return description;
    if (description.empty()) return title;
    return fmt::format("{}: {}", title, description);
}

// A non-empty share URL selects the link form: app_id, link, caption, description and an empty
// message. A missing or empty URL selects the plain form, which has only api_key and the combined
// message.
Value SYFacebook::feedParameters(const SYItem& item) {
    const std::string& key = SYCoreController::sharedInstance()->facebookAPIKey();
    Value params = Value::dictionary();
    if (item.shareURL() && !item.shareURL()->empty()) {
        params.set("app_id", key);
        params.set("link", *item.shareURL());
        params.set("caption", item.title());
        params.set("description", item.description());
        params.set("message", "");
    } else {
        params.set("api_key", key);
        params.set("message", messageForItem(item));
    }
    return params;
}

// ---- Signing in ----

void SYFacebook::share() {
    if (cancelled_) return;
    if (auto delegate = shareDelegate()) delegate->showMaskView();
    // Only an existing, open session counts; asking for the active session
    // here would make one (and raise without an application ID).
    if (SNSession::activeSessionIfOpen()) send();
    else openSession();
}

void SYFacebook::openSession() {
    std::weak_ptr<SYFacebook> weak = sharedFromThis<SYFacebook>();
    SNSession::openActiveSessionWithReadPermissions(
        std::nullopt, true,
        [weak](const std::shared_ptr<SNSession>& session, SNSessionState state, const std::shared_ptr<NSError>& error) {
            if (auto self = weak.lock()) self->sessionStateChanged(session, state, error);
        });
}

void SYFacebook::sessionStateChanged(const std::shared_ptr<SNSession>&, SNSessionState state,
                                     const std::shared_ptr<NSError>& error) {
    // Holds a strong reference so that the sharer outlives the reporting below, even if its owner
    // lets go of it during failShare.
    auto keep = sharedFromThis<SYFacebook>();
    // A closed session with no error returns here without reporting anything; a login failure that
    // carries an error is reported as a failure.
    if (state == SNSessionStateClosedLoginFailed || state == SNSessionStateClosed) {
        // A closed session's token is gone: the facade's copy goes with it.
        facebook_.reset();
        if (auto active = SNSession::activeSessionIfExists()) active->closeAndClearTokenInformation();
        if (error) failShare(error);
        return;
    }
    if (error) {
        failShare(error);
        return;
    }
    // Only Open continues. share() masks again and, now that the session is open, sends; any other
    // state waits for the next callback.
    if (state == SNSessionStateOpen) share();
}

// ---- Sending ----

void SYFacebook::send() {
    if (cancelled_) return;
    const auto& item = shareItem();
    if (!item) return;
    // An item of any other type is not sent, and the mask stays up.
    if (item->type() == SYItemTypeImage) shareImage();
    else if (item->type() == SYItemTypeURL) shareURL();
}

void SYFacebook::bridgeToken() {
    auto session = SNSession::activeSessionIfExists();
    if (!facebook_) {
        // The facade is made once per sharer with the session's app ID, or the default one, or ""
        // when neither exists. Later sends reuse it.
        const std::string appID = session ? session->appID() : SNSettings::defaultAppID().value_or("");
        facebook_ = SNFacade::create(appID, nullptr);
    }
    // The facade reopens its private session with this token at its next call.
    facebook_->setAccessToken(session ? session->accessToken() : std::nullopt);
    facebook_->setExpirationDate(session ? session->expirationDate() : std::nullopt);
}

void SYFacebook::shareURL() {
    const auto& item = shareItem();
    if (!item) return;
    Value params = feedParameters(*item);
    bridgeToken();
    // The mask stays until the dialog reports.
    facebook_->dialog("feed", params, sharedFromThis<SYFacebook>());
}

void SYFacebook::shareImage() {
    auto delegate = shareDelegate();
    // The photo view takes the user's text, so the mask must come off before it is shown.
    if (delegate) delegate->removeMaskView();
    bridgeToken();
    revealShareScreen();
    // The view holds the facade weakly, so facebook_ is what keeps it alive during the post.
    auto view = SYFacebookImageSharingView::create(shareItem(), facebook_);
    view->setFbViewdelegate(sharedFromThis<SYFacebook>());
    // Laid over the share screen's content, whatever the screen's own origin.
    auto screen = delegateView();
    // With no delegate view the photo view is laid out in a zero rect and is never added to a
    // screen.
    view->setupSubViewsInFrame(screen ? screen->bounds() : CGRectZero);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (screen) screen->addSubview(view);
}

void SYFacebook::revealShareScreen() {
    auto delegate = shareDelegate();
    auto screen = delegate ? delegate->sharerViewController() : nullptr;
    auto navigation = screen ? screen->navigationController() : nullptr;
    // Without a navigation controller nothing is changed.
    if (!navigation) return;
    navigation->view()->setAlpha(1.0);
    navigation->setNavigationBarHidden(false);
}

void SYFacebook::failShare(const std::shared_ptr<NSError>& error) {
    if (cancelled_) return;
    if (auto delegate = shareDelegate()) delegate->removeMaskView();
    revealShareScreen();
    didFailToShare(userMessage(error));
}

std::string SYFacebook::userMessage(const std::shared_ptr<NSError>& error) {
    // A null error gets the generic localized "Error".
    if (!error) return SYLocalizedString("Error");
    const Value& info = error->userInfo();
    // The dialog page's own words, then the Graph server's.
    if (const std::string* text = info["error_msg"].ifText())
        if (auto message = usableMessage(*text)) return *message;
    // Tried in order: the dialog's "error_msg", then body.error.message and error.message from the
    // parsed reply, then the social client's utility message. The first text that usableMessage
    // accepts wins; if none is accepted, the localized description is used.
    const Value& reply = info[SNErrorParsedJSONResponseKey];
    for (const Value* candidate : {&reply["body"]["error"]["message"], &reply["error"]["message"]}) {
        if (const std::string* text = candidate->ifText())
            if (auto message = usableMessage(*text)) return *message;
    }
    if (auto text = SNErrorUtility::userMessageForError(error))
        if (auto message = usableMessage(*text)) return *message;
    return error->localizedDescription();
}

// ---- Outcomes ----

void SYFacebook::didFinishFacebookView(SYFacebookImageSharingView&) {
    if (!cancelled_) didFinishShare();
}

void SYFacebook::didFailFacebookView(SYFacebookImageSharingView&, const std::shared_ptr<NSError>& error) {
    failShare(error);
}

void SYFacebook::dialogDidComplete(SNDialog&) {
    if (cancelled_) return;
    if (auto delegate = shareDelegate()) delegate->removeMaskView();
    didFinishShare();
}

void SYFacebook::dialogDidNotComplete(SNDialog&) {
    // The user closed the dialog: the share is over, not failed.
    if (cancelled_) return;
    if (auto delegate = shareDelegate()) delegate->removeMaskView();
    didFinishShare();
}

void SYFacebook::dialogDidFailWithError(SNDialog&, const std::shared_ptr<NSError>& error) { failShare(error); }

// ---- Signing out and stopping ----

void SYFacebook::logoutSharer(const std::shared_ptr<NSObject>&) {
    // Closes the session and clears its token, then takes away the logout button.
    fbLogout();
    removeLogoutButton();
}

void SYFacebook::fbLogout() {
    if (auto active = SNSession::activeSessionIfExists()) active->closeAndClearTokenInformation();
}

// Only sets the flag. A dialog or post already running continues, but each of its callbacks checks
// the flag before reporting.
void SYFacebook::cancel() { cancelled_ = true; }
