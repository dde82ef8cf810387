#pragma once
// SNLoginView: a ready-made sign-in button. It follows the active session:
// signed out it reads "Log in with Facebook" and opens the session with the
// configured permissions when pressed; signed in it reads "Log out", fetches
// the user's "me" record and, when pressed, offers to log out in an action
// sheet. An optional delegate hears when the view shows a signed-in or
// signed-out user, the fetched user and errors.
//
// Made by the create functions (the view hands itself to the session's and
// the request's handlers, which refer to it weakly, so a session that
// outlives the view never calls back into it). Main thread only; the
// delegate is held weakly.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIView.h"
#include "social/SNRequest.h"
#include "social/SNSession.h"

class SNGraphObject;
class SNLoginView;
class SNRequestConnection;
class UIButton;
class UIFont;
class UILabel;

// What a login view tells; every operation optional.
class SNLoginViewDelegate {
public:
    virtual ~SNLoginViewDelegate() = default;
    virtual void loginViewShowingLoggedInUser(SNLoginView&) {}
    virtual void loginViewShowingLoggedOutUser(SNLoginView&) {}
    virtual void loginViewFetchedUserInfo(SNLoginView&, const std::shared_ptr<SNGraphObject>&) {}
    virtual void loginViewHandleError(SNLoginView&, const std::shared_ptr<NSError>&) {}
};

class SNLoginView : public UIView, public UIActionSheetDelegate {
    struct Passkey {};

public:
    static constexpr const char* kUsageEventName = "fb_login_view_usage";
    static constexpr const char* kCacheIdentity = "SNLoginView";

    SNLoginView(Passkey, CGRect frame);
    ~SNLoginView() override;

    static std::shared_ptr<SNLoginView> create(CGRect frame = CGRectZero);
    static std::shared_ptr<SNLoginView> initWithPermissions(SNPermissions permissions);
    static std::shared_ptr<SNLoginView> initWithReadPermissions(SNPermissions readPermissions);
    static std::shared_ptr<SNLoginView> initWithPublishPermissions(SNPermissions publishPermissions, int defaultAudience);

    // ---- Properties ----
    const SNPermissions& permissions() const { return permissions_; }
    void setPermissions(SNPermissions permissions) { permissions_ = std::move(permissions); }
    const SNPermissions& readPermissions() const { return readPermissions_; }
    void setReadPermissions(SNPermissions permissions) { readPermissions_ = std::move(permissions); }
    const SNPermissions& publishPermissions() const { return publishPermissions_; }
    void setPublishPermissions(SNPermissions permissions) { publishPermissions_ = std::move(permissions); }
    int defaultAudience() const { return defaultAudience_; }
    void setDefaultAudience(int audience) { defaultAudience_ = audience; }
    int loginBehavior() const { return loginBehavior_; }
    void setLoginBehavior(int behavior) { loginBehavior_ = behavior; }
    std::shared_ptr<SNLoginViewDelegate> delegate() const { return delegate_.lock(); }
    // A new delegate is told the signed-in state shortly after (0.01 s, main queue).
    void setDelegate(const std::shared_ptr<SNLoginViewDelegate>& delegate);
    const std::shared_ptr<UILabel>& label() const { return label_; }
    const std::shared_ptr<UIButton>& button() const { return button_; }
    const std::shared_ptr<SNSession>& session() const { return session_; }
    const std::shared_ptr<SNRequestConnection>& request() const { return request_; }
    const std::shared_ptr<SNGraphObject>& user() const { return user_; }
    const std::shared_ptr<UIActionSheet>& actionSheet() const { return actionSheet_; }

    // The size every login view needs: the longer caption beside the logo.
    static CGSize minimumSize();
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

    std::string logInText() const;
    std::string logOutText() const;
    void configureViewForStateLoggedIn(bool isLoggedIn);
    void fetchMeInfo();
    void informDelegate(bool userOnly);
    void informDelegateOfError(const std::shared_ptr<NSError>& error);
    void wireViewForSession(const std::shared_ptr<SNSession>& session, const Value& userInfo);
    void wireViewForSessionWithoutOpening(const std::shared_ptr<SNSession>& session);
    void unwireViewForSession();
    void handleActiveSessionSetNotifications(const NSNotification& notification);
    void handleActiveSessionUnsetNotifications(const NSNotification& notification);
    void buttonPressed();
    void actionSheetDidDismissWithButtonIndex(UIActionSheet& actionSheet, long buttonIndex) override;
    void sessionStateChanged();

private:
    void initialize();
    std::shared_ptr<UIFont> captionFont() const;

    SNPermissions permissions_;
    SNPermissions readPermissions_;
    SNPermissions publishPermissions_;
    int defaultAudience_ = 0;
    int loginBehavior_ = SNSessionLoginBehaviorWithFallbackToWebView;
    std::weak_ptr<SNLoginViewDelegate> delegate_;
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UIButton> button_;
    std::shared_ptr<SNSession> session_;
    std::shared_ptr<SNRequestConnection> request_;
    std::shared_ptr<SNGraphObject> user_;
    std::shared_ptr<UIActionSheet> actionSheet_;
    SNSession::StateHandler sessionStateHandler_;
    SNRequestHandler requestHandler_;
    std::optional<bool> lastObservedStateWasOpen_;
    KVOToken sessionStateObservation_;
    std::vector<NSNotificationToken> notifications_;
};
