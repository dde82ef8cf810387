#pragma once
// SYFacebook: the kit's own Facebook sharer, for when the system has no
// compose sheet for the network. It signs the user in through the social
// client's active session, then publishes through the older facade, to
// which it hands the session's token: a URL item through the web "feed"
// dialog, an image item through the photo-post view (a Graph POST to
// "me/photos").
//
// Outcomes: a completed or cancelled feed dialog and a successful photo
// post finish the share; a failed login, a failed dialog and a failed post
// take the mask away, bring the share screen into view and report a
// failure with the network's message, so the user sees what went wrong
// and can close the screen. After cancel() nothing more is started or reported.
//
// The session's state handler holds the sharer weakly: a sharer whose screen
// has gone never opens a dialog. Tokens stay with the session and the
// facade's memory; nothing here logs or stores them.
//
// Main thread only; made with std::make_shared by the native sharer screen,
// which owns it.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "social/SNDialog.h"
#include "social/SNSessionState.h"
#include "sharing/SYFacebookImageSharingView.h"
#include "sharing/SYSharer.h"

class NSError;
class SNFacade;
class SNSession;

class SYFacebook final : public SYSharer, public SNDialogDelegate, public SYFacebookViewDelegate {
public:
    explicit SYFacebook(SYItemPtr item);
    ~SYFacebook() override;

    // The facade the dialog and the photo post run through; nullptr until
    // the first send and after the session closes.
    const std::shared_ptr<SNFacade>& facebook() const { return facebook_; }

    // "title: description", or whichever of the two is not empty.
    static std::string messageForItem(const SYItem& item);
    // The feed dialog's parameters for `item`, before the facade adds its own.
    static Value feedParameters(const SYItem& item);

    // Masks the screen, then sends at once with an open session or signs in first.
    void share() override;
    void openSession();
    void sessionStateChanged(const std::shared_ptr<SNSession>& session, SNSessionState state,
                             const std::shared_ptr<NSError>& error);
    // By the item's type: the photo-post view or the feed dialog.
    void send() override;
    void shareURL();
    void shareImage();
    void cancel() override;
    void logoutSharer(const std::shared_ptr<NSObject>& sender) override;
    void fbLogout();

    // SYFacebookViewDelegate.
    void didFinishFacebookView(SYFacebookImageSharingView& view) override;
    void didFailFacebookView(SYFacebookImageSharingView& view, const std::shared_ptr<NSError>& error) override;

    // SNDialogDelegate.
    void dialogDidComplete(SNDialog& dialog) override;
    void dialogDidNotComplete(SNDialog& dialog) override;
    void dialogDidFailWithError(SNDialog& dialog, const std::shared_ptr<NSError>& error) override;

    // What to tell the user about `error`: the network's own message when it
    // gave a usable one, else the error's description.
    static std::string userMessage(const std::shared_ptr<NSError>& error);

private:
    // Makes the facade on first use and gives it the active session's token.
    void bridgeToken();
    // Mask away, share screen in view, the failure reported.
    void failShare(const std::shared_ptr<NSError>& error);
    void revealShareScreen();

    std::shared_ptr<SNFacade> facebook_;
    bool cancelled_ = false;
};
