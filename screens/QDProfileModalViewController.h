#pragma once
// The profile form: shows the logged-in user's name and lets the user change
// two choices (mail about submissions, public favourites), the password and
// the e-mail address. The profile is loaded from the server each time the
// form comes on screen; mistyped input turns red as it is typed and sends
// nothing; an update sends only what changed (the two choices always, as the
// server expects them).
//
// The form never logs the user out: "update" stays disabled until the
// profile has loaded, and after the server accepted a new password the user
// is logged in again under the authentication manager's user name (never a
// missing one) so every later request uses the new password. A change the
// server refuses is shown with the server's words and the form stays open.
//
// Main thread only; made with std::make_shared; presented by the card grid screen.

#include <memory>
#include <string>
#include <vector>

#include "common/QDProfile.h"
#include "screens/QDBaseModalViewController.h"

class QDCustomButton;
class QDRoundSwitch;

class QDProfileModalViewController final : public QDBaseModalViewController {
public:
    QDProfileModalViewController();

    // Red 219/255: a mistyped e-mail address or password repetition.
    static std::shared_ptr<UIColor> errorColor();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Loads the profile.
    void viewDidAppear(bool animated) override;
    std::string analyticsScreenName() const override { return "/modal/profile"; }

    // The e-mail field is white only while it holds a valid address.
    void emailChanged();
    // The second password field is white while both are empty or equal.
    void passwordChanged();
    void updateProfile();
    // New password → again → update; e-mail → update.
    bool textFieldShouldReturn(UITextField& field) override;

    const std::shared_ptr<LLAttributedLabel>& usernameLabel() const { return usernameLabel_; }
    const std::shared_ptr<UITextField>& passwordField1() const { return passwordField1_; }
    const std::shared_ptr<UITextField>& passwordField2() const { return passwordField2_; }
    const std::shared_ptr<UITextField>& emailField() const { return emailField_; }
    const std::shared_ptr<QDRoundSwitch>& emailMeSwitch() const { return emailMeSwitch_; }
    const std::shared_ptr<QDRoundSwitch>& publicFavoritesSwitch() const { return publicFavoritesSwitch_; }
    const std::shared_ptr<QDCustomButton>& updateButton() const { return updateButton_; }
    // The profile as last loaded; nullptr until then.
    const QDProfilePtr& originalProfile() const { return originalProfile_; }

private:
    void loadProfile();
    void profileLoaded(const QDProfilePtr& profile);

    std::shared_ptr<LLAttributedLabel> usernameLabel_;
    std::shared_ptr<UITextField> passwordField1_;
    std::shared_ptr<UITextField> passwordField2_;
    std::shared_ptr<UITextField> emailField_;
    std::shared_ptr<QDRoundSwitch> emailMeSwitch_;
    std::shared_ptr<QDRoundSwitch> publicFavoritesSwitch_;
    std::shared_ptr<QDCustomButton> updateButton_;
    QDProfilePtr originalProfile_;
    std::vector<NSNotificationToken> textObservers_;
};
