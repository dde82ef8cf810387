#pragma once
// SNUserSettingsViewController: a ready-made screen that shows whether the
// application is connected to the social network and lets the user log in
// or out with one button. It follows the active session: logged out it says
// "Not logged in" under a "Log In..." button; once the session opens it says
// "Logged in" and asks for the user's "me" record, then shows the user's name
// and profile picture under a "Log Out" button. Showing the screen opens a
// session silently when a cached token allows it.
//
// Its images and texts come from the resource bundle
// "SNUserSettingsViewResources.bundle" beside the program; without it the
// texts fall back to their defaults and the images are absent.
//
// Main thread only. Made with create(). The session's and the request's
// handlers refer to the screen weakly, so a session that outlives the
// screen never calls back into it. The delegate is held weakly.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "social/SNRequest.h"
#include "social/SNSession.h"
#include "social/SNViewController.h"

class NSBundle;
class SNGraphObject;
class SNProfilePictureView;
class SNUserSettingsViewController;
class UIButton;
class UIImage;
class UIImageView;
class UILabel;

// Hears logins and logouts made through the screen; every operation optional.
class SNUserSettingsDelegate : public SNViewControllerDelegate {
public:
    virtual void loginViewControllerWillAttemptToLogUserIn(SNUserSettingsViewController&) {}
    virtual void loginViewControllerDidLogUserIn(SNUserSettingsViewController&) {}
    virtual void loginViewControllerWillLogUserOut(SNUserSettingsViewController&) {}
    virtual void loginViewControllerDidLogUserOut(SNUserSettingsViewController&) {}
    virtual void loginViewControllerReceivedError(SNUserSettingsViewController&, const std::shared_ptr<NSError>&) {}
};

class SNUserSettingsViewController : public SNViewController {
    struct Passkey {};

public:
    static constexpr const char* kResourceBundleName = "SNUserSettingsViewResources";
    static constexpr const char* kUsageEventName = "fb_user_settings_vc_usage";

    explicit SNUserSettingsViewController(Passkey);
    ~SNUserSettingsViewController() override;
    static std::shared_ptr<SNUserSettingsViewController> create();

    void loginLogoutButtonPressed();
    void openSession(bool allowLoginUI);
    void sessionStateChanged(const std::shared_ptr<SNSession>& session, SNSessionState state,
                             const std::shared_ptr<NSError>& error);
    void handleActiveSessionStateChanged(const NSNotification& notification);
    void updateControls();
    void updateBackgroundImage();
    // The background picture's name for an orientation on this device.
    static std::string backgroundImageName(UIInterfaceOrientation orientation);

    // ---- Screen ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    unsigned long supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }

    // ---- Properties ----
    bool attemptingLogin() const { return attemptingLogin_; }
    const SNPermissions& permissions() const { return permissions_; }
    void setPermissions(SNPermissions permissions) { permissions_ = std::move(permissions); }
    const SNPermissions& readPermissions() const { return readPermissions_; }
    void setReadPermissions(SNPermissions permissions) { readPermissions_ = std::move(permissions); }
    const SNPermissions& publishPermissions() const { return publishPermissions_; }
    void setPublishPermissions(SNPermissions permissions) { publishPermissions_ = std::move(permissions); }
    int defaultAudience() const { return defaultAudience_; }
    void setDefaultAudience(int audience) { defaultAudience_ = audience; }
    const std::shared_ptr<SNProfilePictureView>& profilePicture() const { return profilePicture_; }
    const std::shared_ptr<UIImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<UILabel>& connectedStateLabel() const { return connectedStateLabel_; }
    const std::shared_ptr<SNGraphObject>& me() const { return me_; }
    const std::shared_ptr<UIButton>& loginLogoutButton() const { return loginLogoutButton_; }
    const std::shared_ptr<NSBundle>& bundle() const { return bundle_; }
    const SNSession::StateHandler& sessionStateHandler() const { return sessionStateHandler_; }
    const SNRequestHandler& requestHandler() const { return requestHandler_; }
    std::shared_ptr<SNUserSettingsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SNUserSettingsDelegate>& delegate);

private:
    void initializeBlocks();
    std::string localizedText(const std::string& key, const std::string& defaultText) const;
    std::shared_ptr<UIImage> bundleImage(const std::string& path) const;
    void logUsage(const char* key, bool value);

    bool attemptingLogin_ = false;
    SNPermissions permissions_;
    SNPermissions readPermissions_;
    SNPermissions publishPermissions_;
    int defaultAudience_ = 0;
    std::shared_ptr<SNProfilePictureView> profilePicture_;
    std::shared_ptr<UIImageView> backgroundImageView_;
    std::shared_ptr<UILabel> connectedStateLabel_;
    std::shared_ptr<SNGraphObject> me_;
    std::shared_ptr<UIButton> loginLogoutButton_;
    std::shared_ptr<NSBundle> bundle_;
    SNSession::StateHandler sessionStateHandler_;
    SNRequestHandler requestHandler_;
    std::weak_ptr<SNUserSettingsDelegate> delegate_;
    std::vector<NSNotificationToken> sessionNotifications_;
};
