#pragma once
// The registration form: a user name, a password typed twice and an e-mail
// address typed twice; a successful registration logs the new user in at
// once. Its links lead to the login form, the site's help page and its
// terms of use.
//
// A repetition that does not match its first field turns red as it is
// typed, and a register with such input (or an empty password or e-mail)
// sends nothing and says nothing beyond the colour. The API client checks
// the address, the password and the user name before anything leaves, and
// seals the password; no field's text is written anywhere.
//
// Main thread only; made with std::make_shared; presented by the card grid
// screen and by the login form.

#include <memory>
#include <string>
#include <vector>

#include "screens/QDBaseModalViewController.h"

class QDCustomButton;

class QDRegisterModalViewController final : public QDBaseModalViewController {
public:
    QDRegisterModalViewController();

    // The red of a password mismatch (216/255) and of an e-mail mismatch (219/255).
    static std::shared_ptr<UIColor> passwordErrorColor();
    static std::shared_ptr<UIColor> emailErrorColor();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidAppear(bool animated) override;
    std::string analyticsScreenName() const override { return "/modal/register"; }

    // Colour of the second field of each pair: white when both are empty or equal.
    void passwordChanged();
    void emailChanged();
    void tryRegister();
    // User name → password → password again → e-mail → e-mail again → register.
    bool textFieldShouldReturn(UITextField& field) override;

    const std::shared_ptr<UITextField>& usernameField() const { return usernameField_; }
    const std::shared_ptr<UITextField>& password1Field() const { return password1Field_; }
    const std::shared_ptr<UITextField>& password2Field() const { return password2Field_; }
    const std::shared_ptr<UITextField>& email1Field() const { return email1Field_; }
    const std::shared_ptr<UITextField>& email2Field() const { return email2Field_; }
    const std::shared_ptr<LLAttributedLabel>& headerLabel() const { return headerLabel_; }
    const std::shared_ptr<LLAttributedLabel>& footerLabel() const { return footerLabel_; }
    const std::shared_ptr<LLAttributedLabel>& termsLabel() const { return termsLabel_; }
    const std::shared_ptr<QDCustomButton>& registerButton() const { return registerButton_; }

protected:
    // Header: the login form; footer: the help page; terms: the terms of use.
    void linkSelected(LLAttributedLabel& label) override;

private:
    std::shared_ptr<UITextField> usernameField_;
    std::shared_ptr<UITextField> password1Field_;
    std::shared_ptr<UITextField> password2Field_;
    std::shared_ptr<UITextField> email1Field_;
    std::shared_ptr<UITextField> email2Field_;
    std::shared_ptr<LLAttributedLabel> headerLabel_;
    std::shared_ptr<LLAttributedLabel> footerLabel_;
    std::shared_ptr<LLAttributedLabel> termsLabel_;
    std::shared_ptr<QDCustomButton> registerButton_;
    std::vector<NSNotificationToken> textObservers_;
};
