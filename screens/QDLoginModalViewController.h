#pragma once
// The login form: user name and password, and below them a password reset
// asked by user name or e-mail address. Its header leads to the
// registration form, its footer to the site's help page in the embedded
// browser.
//
// A login is first tested with the server; only a valid pair is kept (the
// authentication manager stores it and announces "AuthenticationChanged"),
// after "TrackEvent" "Login" has been posted once. The password goes
// nowhere but to the authentication manager; its field draws bullets.
//
// Main thread only; made with std::make_shared; presented by the card grid
// screen (focus on the login or on the recovery field) and by the
// registration form.

#include <memory>
#include <string>

#include "screens/QDBaseModalViewController.h"

class QDCustomButton;

class QDLoginModalViewController final : public QDBaseModalViewController {
public:
    // Which field takes the focus when the form has come on screen.
    enum InitialFocus : long { kFocusLogin = 0, kFocusRecovery = 1 };

    // Any focus other than the two above leaves every field alone.
    explicit QDLoginModalViewController(long initialFocus);

    long initialFocus() const { return initialFocus_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    std::string analyticsScreenName() const override { return "/modal/login"; }

    // Tests the two fields' texts with the server and keeps them when valid.
    void tryLogin();
    // Asks the server to send a reset for the recovery field's text; an
    // empty field asks nothing.
    void recoverPassword();
    // User name → password → login; recovery → recover.
    bool textFieldShouldReturn(UITextField& field) override;

    const std::shared_ptr<UITextField>& usernameField() const { return usernameField_; }
    const std::shared_ptr<UITextField>& passwordField() const { return passwordField_; }
    const std::shared_ptr<UITextField>& forgotField() const { return forgotField_; }
    const std::shared_ptr<LLAttributedLabel>& headerLabel() const { return headerLabel_; }
    const std::shared_ptr<LLAttributedLabel>& footerLabel() const { return footerLabel_; }
    const std::shared_ptr<QDCustomButton>& loginButton() const { return loginButton_; }
    const std::shared_ptr<QDCustomButton>& forgotButton() const { return forgotButton_; }

protected:
    // Header: on to the registration form; footer: the help page.
    void linkSelected(LLAttributedLabel& label) override;

private:
    long initialFocus_;
    std::shared_ptr<UITextField> usernameField_;
    std::shared_ptr<UITextField> passwordField_;
    std::shared_ptr<UITextField> forgotField_;
    std::shared_ptr<LLAttributedLabel> headerLabel_;
    std::shared_ptr<LLAttributedLabel> footerLabel_;
    std::shared_ptr<QDCustomButton> loginButton_;
    std::shared_ptr<QDCustomButton> forgotButton_;
};
