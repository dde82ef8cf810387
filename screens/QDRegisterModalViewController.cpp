/*
 * Builds the registration form: a user name, a password pair and an e-mail pair, a register button
 * and three link labels, all in one vertical layout. While the form is visible, notification
 * observers recolour the second field of each pair as the user types. Return moves along the
 * fields in a fixed order and registers from the last one. tryRegister sends nothing if a pair is
 * empty or differs; on success it posts a tracking notification, logs the new user in and
 * dismisses the form. The links either replace this form with the login form or dismiss it and
 * open a site page.
 */
#include "screens/QDRegisterModalViewController.h"

#include "common/QDAuthenticationManager.h"
#include "common/QDProfile.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "screens/QDCustomButton.h"
#include "screens/QDLoginModalViewController.h"
#include "widgets/link_label/LLAttributedLabel.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

// The second field of a pair is white while it repeats the first (or both are empty).
void markRepetition(UITextField& first, UITextField& second, const std::shared_ptr<UIColor>& errorColor) {
    // Example: "abc" against "ab" gives red; two empty fields are equal and give white.
    const bool matches = first.text() == second.text();
    second.setBackgroundColor(matches ? UIColor::whiteColor() : errorColor);
}

}  // namespace

// The base controller is given a fixed modal size of 350 by 448 points.
QDRegisterModalViewController::QDRegisterModalViewController() : QDBaseModalViewController(CGSizeMake(350, 448)) {}

// Password mismatches use 216/255 red and e-mail mismatches use 219/255.
std::shared_ptr<UIColor> QDRegisterModalViewController::passwordErrorColor() {
    return UIColor::colorWithRed(216 / 255.0, 0, 0, 1);
}

std::shared_ptr<UIColor> QDRegisterModalViewController::emailErrorColor() {
    return UIColor::colorWithRed(219 / 255.0, 0, 0, 1);
}

// Views are created, added to root, then constrained. Constraints may only join views under the
// same superview, so this order matters.
void QDRegisterModalViewController::loadView() {
    auto root = makeRootView();
    std::weak_ptr<QDRegisterModalViewController> weak = sharedFromThis<QDRegisterModalViewController>();

    // Only the "login" part of the header text is a link; linkSelected recognises this label by
    // its address.
    headerLabel_ = makeLinkLabel("(already registered? please login)", "login",
                                 {"colorLink", UIColor::blackColor(), "colorModalBackground"});
    makeFrameViews("register");
    usernameField_ = makeAddressField("username (publicly displayed)", UIReturnKeyNext);
    password1Field_ = makePasswordField("password", UIReturnKeyNext);
    password2Field_ = makePasswordField("password again", UIReturnKeyNext);
    email1Field_ = makeAddressField("email", UIReturnKeyNext);
    // The last field shows Done, because Return there registers instead of moving on.
    email2Field_ = makeAddressField("email again", UIReturnKeyDone);
    registerButton_ = makeButton("register", [weak] {
        if (auto form = weak.lock()) form->tryRegister();
    });
    footerLabel_ = makeLinkLabel("have a question? please check out our faqs", "faqs",
                                 {"colorLink", UIColor::whiteColor(), "colorModalBottom", NSTextAlignmentCenter});
    termsLabel_ = makeLinkLabel("by registering, you agree to the terms of use", "terms of use",
                                {"colorLink", UIColor::blackColor(), "colorModalBackground", NSTextAlignmentCenter});

    for (const auto& view : std::vector<std::shared_ptr<UIView>>{
             headerLabel_, topSpacer(), closeButton(), titleLabel(), usernameField_, password1Field_, password2Field_,
             email1Field_, email2Field_, registerButton_, footerLabel_, termsLabel_})
        root->addSubview(view);
    setView(root);

    // The vertical chain runs from the header down to the footer, which sits flush with the bottom
    // at 30 points. "-0@1-" is a weak zero gap above the register button that takes up any spare
    // height.
    addConstraints({"H:|-10-[headerLabel]-[topSpacer(==1)][closeButton(==cellSize)]|",
                    "H:|[titleLabel]|",
                    "H:|-fieldPadding-[usernameField]-fieldPadding-|",
                    "H:|-fieldPadding-[password1Field]-fieldPadding-|",
                    "H:|-fieldPadding-[password2Field]-fieldPadding-|",
                    "H:|-fieldPadding-[email1Field]-fieldPadding-|",
                    "H:|-fieldPadding-[email2Field]-fieldPadding-|",
                    "H:|-0@1-[registerButton(==buttonSize)]-fieldPadding-|",
                    "H:|[footerLabel]|",
                    "H:|[termsLabel]|",
                    "V:|[headerLabel(==cellSize)][titleLabel(==30)]-[usernameField(==cellSize)]-"
                    "[password1Field(==cellSize)]-[password2Field(==cellSize)]-[email1Field(==cellSize)]-"
                    "[email2Field(==cellSize)]-0@1-[registerButton(==cellSize)]-[termsLabel]-[footerLabel(==30)]|",
                    "V:|[closeButton(==cellSize)]-0@1-|",
                    "V:|[topSpacer(==cellSize)]-0@1-|"},
                   {{"closeButton", closeButton()},
                    {"headerLabel", headerLabel_},
                    {"titleLabel", titleLabel()},
                    {"usernameField", usernameField_},
                    {"password1Field", password1Field_},
                    {"password2Field", password2Field_},
                    {"email1Field", email1Field_},
                    {"email2Field", email2Field_},
                    {"registerButton", registerButton_},
                    {"footerLabel", footerLabel_},
                    {"termsLabel", termsLabel_},
                    {"topSpacer", topSpacer()}});
}

// Emptied first, so each appearance holds exactly one observer token per watched field.
void QDRegisterModalViewController::viewWillAppear(bool animated) {
    QDBaseModalViewController::viewWillAppear(animated);
    std::weak_ptr<QDRegisterModalViewController> weak = sharedFromThis<QDRegisterModalViewController>();
    auto center = NSNotificationCenter::defaultCenter();
    textObservers_.clear();
    auto observe = [&](const std::shared_ptr<UITextField>& field, void (QDRegisterModalViewController::*changed)()) {
        textObservers_.push_back(center->addObserverForName(UITextFieldTextDidChangeNotification, field, nullptr,
                                                            [weak, changed](const NSNotification&) {
                                                                if (auto form = weak.lock()) ((*form).*changed)();
                                                            }));
    };
    // Each pair's two fields report to the same method, since editing either one can make the pair
    // differ.
    observe(password1Field_, &QDRegisterModalViewController::passwordChanged);
    observe(password2Field_, &QDRegisterModalViewController::passwordChanged);
    observe(email1Field_, &QDRegisterModalViewController::emailChanged);
    observe(email2Field_, &QDRegisterModalViewController::emailChanged);
}

void QDRegisterModalViewController::viewWillDisappear(bool animated) {
    QDBaseModalViewController::viewWillDisappear(animated);
    textObservers_.clear();
}

void QDRegisterModalViewController::viewDidAppear(bool animated) {
    QDBaseModalViewController::viewDidAppear(animated);
    // The user name field takes the keyboard as soon as the form is on screen.
    usernameField_->becomeFirstResponder();
}

void QDRegisterModalViewController::passwordChanged() {
    markRepetition(*password1Field_, *password2Field_, passwordErrorColor());
}

void QDRegisterModalViewController::emailChanged() { markRepetition(*email1Field_, *email2Field_, emailErrorColor()); }

// Finds the field's position in the order, then focuses the next field or registers. Return in
// password2Field_ (index 2) focuses email1Field_; in email2Field_ (index 4), 5 is not below 5, so
// tryRegister runs.
bool QDRegisterModalViewController::textFieldShouldReturn(UITextField& field) {
    const std::vector<std::shared_ptr<UITextField>> order{usernameField_, password1Field_, password2Field_,
                                                          email1Field_, email2Field_};
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (&field != order[i].get()) continue;
        if (i + 1 < order.size())
            order[i + 1]->becomeFirstResponder();
        else
            tryRegister();
        return true;
    }
    return false;
}

void QDRegisterModalViewController::tryRegister() {
    // Ends editing first so the keyboard closes before the fields are read.
    view()->endEditing(true);
    auto profile = std::make_shared<QDProfile>();
    // The user name is sent as typed, with no check in this method.
    profile->setUsername(usernameField_->text());
    // A pair that is empty or does not match has been shown in red already.
    const std::string password = password1Field_->text();
    // Either failure returns silently; the colour of the second field is the only feedback.
    if (password.empty() || password != password2Field_->text()) return;
    profile->setPassword(password);
    const std::string email = email1Field_->text();
    if (email.empty() || email != email2Field_->text()) return;
    profile->setEmail(email);

    auto hud = showProgress();
    const auto ticket = replyTicket();
    QDQuindaraAPIClient::sharedClient()->registerProfile(
        *profile,
        [ticket, hud, username = usernameField_->text(), password] {
            hud->hide(true);
            auto form = ticket.lock<QDRegisterModalViewController>();
            // If the form is gone, nothing further happens: no tracking event, no login and no
            // dismissal.
            if (!form) return;
            // Posts "TrackEvent" with the value "Login" and no sender.
            NSNotificationCenter::defaultCenter()->postNotificationName("TrackEvent", nullptr, Value("Login"));
            QDAuthenticationManager::sharedInstance()->loginUsername(username, password);
            form->dismissForm();
        },
        ticket.errorShower(hud, "error"));
}

// Each label is matched by address; a label that is none of the three does nothing.
void QDRegisterModalViewController::linkSelected(LLAttributedLabel& label) {
    if (&label == headerLabel_.get()) {
        // The closure builds the login form with login focus when it runs, after this form is
        // dismissed.
        dismissAndPresent(
            [] { return std::make_shared<QDLoginModalViewController>(QDLoginModalViewController::kFocusLogin); });
    } else if (&label == footerLabel_.get()) {
        // The help page and the terms page both dismiss this form before opening the page.
        dismissAndOpenSitePage("/faqs");
    } else if (&label == termsLabel_.get()) {
        dismissAndOpenSitePage("/terms");
    }
}
