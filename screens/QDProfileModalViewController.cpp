/*
 * Builds the profile form's views and layout once, then on each appearance watches the password
 * and e-mail fields for typing and fetches the profile from the server. The loaded profile fills
 * the e-mail field, both switches and the username label, and only then enables the update button.
 * As the user types, the second password field and the e-mail field turn red or white through
 * notification observers that exist only while the form is visible. updateProfile checks the form
 * against the loaded profile and sends a new profile with any new password, a changed e-mail and
 * both switches; on success it logs in again when the password changed and dismisses the form.
 */
#include "screens/QDProfileModalViewController.h"

#include "common/QDAuthenticationManager.h"
#include "common/QDConfiguration.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/UILabel.h"
#include "screens/QDCustomButton.h"
#include "screens/QDRoundSwitch.h"
#include "screens/UIFont+Quindara.h"
#include "widgets/link_label/LLAttributedLabel.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

// Its length sets the bold range in profileLoaded, so changing this text changes what is bold:
// "username: " is 10 characters, so "username: ann" is bold over 0..10 and regular over 10..13.
constexpr const char* kUsernamePrefix = "username: ";

// A full-width line between groups of rows; its 1-point height comes from the vertical layout in
// loadView.
std::shared_ptr<UIView> makeDivider() {
    auto divider = std::make_shared<UIView>(CGRectZero);
    divider->setTranslatesAutoresizingMaskIntoConstraints(false);
    divider->setBackgroundColor(QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorModalHighlight"));
    return divider;
}

// The switch's height of 27 and its width of switchWidth are fixed by the layout, matching the
// frame create() gives it.
std::shared_ptr<QDRoundSwitch> makeSwitch() {
    auto control = QDRoundSwitch::create();
    control->setTranslatesAutoresizingMaskIntoConstraints(false);
    control->setOnText("yes");
    control->setOffText("no");
    control->setOnTintColor(QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorSwitchBackground"));
    control->setBackgroundColor(UIColor::clearColor());
    return control;
}

// The text may wrap over several lines, but the label's top and height are tied to its switch in
// loadView, so it stays in the switch's row.
std::shared_ptr<UILabel> makeSwitchLabel(const std::string& text) {
    auto label = std::make_shared<UILabel>(CGRectZero);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setBackgroundColor(UIColor::clearColor());
    label->setLineBreakMode(NSLineBreakByWordWrapping);
    label->setNumberOfLines(0);
    label->setFont(UIFontQuindara::modalLabelFont());
    label->setText(text);
    return label;
}

// Makes the attribute of view equal to the same attribute of other, with multiplier 1 and offset
// 0.
std::shared_ptr<NSLayoutConstraint> sameEdge(const std::shared_ptr<UIView>& view, NSLayoutAttribute attribute,
                                             const std::shared_ptr<UIView>& other) {
    return NSLayoutConstraint::constraintWithItem(view, attribute, NSLayoutRelationEqual, other, attribute, 1, 0);
}

}  // namespace

// The base controller is given a fixed modal size of 510 by 500 points.
QDProfileModalViewController::QDProfileModalViewController() : QDBaseModalViewController(CGSizeMake(510, 500)) {}

std::shared_ptr<UIColor> QDProfileModalViewController::errorColor() {
    // 219/255 is about 0.86 red, with no green or blue, fully opaque.
    return UIColor::colorWithRed(219 / 255.0, 0, 0, 1);
}

// Every view is created first, then added to root, and only then constrained, because constraints
// can only join views that share a superview.
void QDProfileModalViewController::loadView() {
    auto root = makeRootView();
    // The button action holds only a weak pointer, so the form owning the button does not keep
    // itself alive through the closure.
    std::weak_ptr<QDProfileModalViewController> weak = sharedFromThis<QDProfileModalViewController>();

    // The header only fills the top row.
    auto headerLabel = makeLinkLabel("", "", {"colorModalSite", UIColor::blackColor(), "colorModalBackground"});
    makeFrameViews("my profile");

    // Left empty here; profileLoaded sets its text once the server replies.
    usernameLabel_ = std::make_shared<LLAttributedLabel>(CGRectZero);
    usernameLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    usernameLabel_->setBackgroundColor(UIColor::clearColor());
    auto spacer1 = makeDivider();
    emailMeSwitch_ = makeSwitch();
    auto emailMeLabel = makeSwitchLabel("email me when my submission is accepted or declined");
    publicFavoritesSwitch_ = makeSwitch();
    auto publicFavoritesLabel = makeSwitchLabel("allow my favorites to be viewed by the public");
    auto spacer2 = makeDivider();
    // Both password fields show Next; textFieldShouldReturn moves from the first to the second and
    // sends the update from the second.
    passwordField1_ = makePasswordField("new password", UIReturnKeyNext);
    passwordField2_ = makePasswordField("new password again", UIReturnKeyNext);
    // Autocorrection and capitalisation are off so the typed password reaches the server
    // unchanged.
    for (const auto& field : {passwordField1_, passwordField2_}) {
        field->setAutocorrectionType(UITextAutocorrectionTypeNo);
        field->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    }
    auto spacer3 = makeDivider();
    emailField_ = makeAddressField("email address", UIReturnKeyNext);
    auto spacer4 = makeDivider();
    updateButton_ = makeButton("update", [weak] {
        if (auto form = weak.lock()) form->updateProfile();
    });
    // Nothing can be changed before the profile is known: an update then
    // would be built on guesses.
    updateButton_->setEnabled(false);

    // addSubview stacks each view above those added before it.
    for (const auto& view : std::vector<std::shared_ptr<UIView>>{
             headerLabel, topSpacer(), closeButton(), titleLabel(), usernameLabel_, spacer1, emailMeSwitch_,
             emailMeLabel, publicFavoritesSwitch_, publicFavoritesLabel, spacer2, passwordField1_, passwordField2_,
             spacer3, emailField_, spacer4, updateButton_})
        root->addSubview(view);
    setView(root);

    // In the long vertical chain, "-0@1-" is a zero gap of priority 1, so spare height collects
    // above the update button. "|-0@1-[updateButton...]" does the same horizontally, keeping the
    // button at buttonSize against the right padding. The close button and top spacer only fix
    // their tops and heights.
    addConstraints(
        {"H:|-10-[headerLabel]-[topSpacer(==1)][closeButton(==cellSize)]|",
         "H:|[titleLabel]|",
         "H:|-fieldPadding-[usernameLabel]-fieldPadding-|",
         "H:|[spacer1]|",
         "H:|-fieldPadding-[emailMeSwitch(==switchWidth)]-10-[emailMeLabel]-(>=fieldPadding)-|",
         "H:|-fieldPadding-[publicFavoritesSwitch(==switchWidth)]-10-[publicFavoritesLabel]-(>=fieldPadding)-|",
         "H:|[spacer2]|",
         "H:|-fieldPadding-[passwordField1]-fieldPadding-|",
         "H:|-fieldPadding-[passwordField2]-fieldPadding-|",
         "H:|[spacer3]|",
         "H:|-fieldPadding-[emailField]-fieldPadding-|",
         "H:|[spacer4]|",
         "H:|-0@1-[updateButton(==buttonSize)]-fieldPadding-|",
         "V:|[headerLabel(==cellSize)][titleLabel(==30)]-[usernameLabel(==cellSize)]-[spacer1(==1)]-14-"
         "[emailMeSwitch(==27)]-16-[publicFavoritesSwitch(==27)]-14-[spacer2(==1)]-[passwordField1(==cellSize)]-"
         "[passwordField2(==cellSize)]-[spacer3(==1)]-[emailField(==cellSize)]-[spacer4(==1)]-0@1-"
         "[updateButton(==cellSize)]-|",
         "V:|[closeButton(==cellSize)]-0@1-|",
         "V:|[topSpacer(==cellSize)]-0@1-|"},
        {{"closeButton", closeButton()},
         {"headerLabel", headerLabel},
         {"titleLabel", titleLabel()},
         {"usernameLabel", usernameLabel_},
         {"emailMeLabel", emailMeLabel},
         {"emailMeSwitch", emailMeSwitch_},
         {"publicFavoritesLabel", publicFavoritesLabel},
         {"publicFavoritesSwitch", publicFavoritesSwitch_},
         {"passwordField1", passwordField1_},
         {"passwordField2", passwordField2_},
         {"emailField", emailField_},
         {"spacer1", spacer1},
         {"spacer2", spacer2},
         {"spacer3", spacer3},
         {"spacer4", spacer4},
         {"updateButton", updateButton_},
         {"topSpacer", topSpacer()}});
    // The labels share the top and height of their switches, giving each yes/no row a height of 27
    // points.
    root->addConstraint(sameEdge(emailMeLabel, NSLayoutAttributeTop, emailMeSwitch_));
    root->addConstraint(sameEdge(publicFavoritesLabel, NSLayoutAttributeTop, publicFavoritesSwitch_));
    root->addConstraint(sameEdge(emailMeLabel, NSLayoutAttributeHeight, emailMeSwitch_));
    root->addConstraint(sameEdge(publicFavoritesLabel, NSLayoutAttributeHeight, publicFavoritesSwitch_));
}

// Observers are installed on every appearance, so the list is emptied first. That way a repeated
// appearance holds one token per field and not two.
void QDProfileModalViewController::viewWillAppear(bool animated) {
    QDBaseModalViewController::viewWillAppear(animated);
    std::weak_ptr<QDProfileModalViewController> weak = sharedFromThis<QDProfileModalViewController>();
    auto center = NSNotificationCenter::defaultCenter();
    textObservers_.clear();
    // Captures center and this by reference; it runs only while this function is running.
    auto observe = [&](const std::shared_ptr<UITextField>& field, void (QDProfileModalViewController::*changed)()) {
        textObservers_.push_back(center->addObserverForName(UITextFieldTextDidChangeNotification, field, nullptr,
                                                            [weak, changed](const NSNotification&) {
                                                                // Calls the chosen member function on the form, if
                                                                // it still exists.
                                                                if (auto form = weak.lock()) ((*form).*changed)();
                                                            }));
    };
    // Both password fields report to the same method, because a change to either one can make them
    // differ.
    observe(passwordField1_, &QDProfileModalViewController::passwordChanged);
    observe(passwordField2_, &QDProfileModalViewController::passwordChanged);
    observe(emailField_, &QDProfileModalViewController::emailChanged);
}

void QDProfileModalViewController::viewWillDisappear(bool animated) {
    QDBaseModalViewController::viewWillDisappear(animated);
    textObservers_.clear();
}

// The profile is fetched each time the form appears, so the fields show the server's current
// values.
void QDProfileModalViewController::viewDidAppear(bool animated) {
    QDBaseModalViewController::viewDidAppear(animated);
    loadProfile();
}

// The progress HUD is shown before the request; the success path hides it, and the error path
// receives it through errorShower.
void QDProfileModalViewController::loadProfile() {
    auto hud = showProgress();
    const auto ticket = replyTicket();
    QDQuindaraAPIClient::sharedClient()->getProfileSuccess(
        [ticket, hud](const QDProfilePtr& profile) {
            hud->hide(true);
            // The HUD is hidden even when the form is gone; only the form update depends on the
            // ticket's lock.
            if (auto form = ticket.lock<QDProfileModalViewController>()) form->profileLoaded(profile);
        },
        ticket.errorShower(hud, "could not load profile", "please try again later."));
}

void QDProfileModalViewController::profileLoaded(const QDProfilePtr& profile) {
    // A null reply changes nothing, so on a first load the update button stays disabled.
    if (!profile) return;
    originalProfile_ = profile;
    // A profile without an address leaves the field empty. emailChanged is called by hand because
    // setting text in code does not post the text-change notification.
    emailField_->setText(profile->email().value_or(""));
    emailChanged();
    emailMeSwitch_->setOn(profile->emailMe());
    publicFavoritesSwitch_->setOn(profile->publicFavorites());

    const std::string name = profile->username().value_or("");
    // The callback styles the whole label: bold for the prefix and regular for the name.
    usernameLabel_->setText(kUsernamePrefix + name, [](std::shared_ptr<NSMutableAttributedString> text) {
        const CFIndex prefix = CFIndex(std::string_view(kUsernamePrefix).size());
        text->addAttribute(kCTFontAttributeName, Value(UIFont::fontWithName("Lato-Bold", 16)), CFRangeMake(0, prefix));
        // With no username, the text is only the prefix: length 10 equals prefix, so no
        // zero-length regular range is added.
        if (text->length() > prefix)
            text->addAttribute(kCTFontAttributeName, Value(UIFont::fontWithName("Lato-Regular", 16)),
                               CFRangeMake(prefix, text->length() - prefix));
        return text;
    });
    updateButton_->setEnabled(true);
}

void QDProfileModalViewController::emailChanged() {
    // Validity is decided only by QDProfile::isValidEmailAddress on the field's current text.
    const bool valid = QDProfile::isValidEmailAddress(emailField_->text());
    emailField_->setBackgroundColor(valid ? UIColor::whiteColor() : errorColor());
}

void QDProfileModalViewController::passwordChanged() {
    // Only the second field is coloured: both empty, or "abc" and "abc", give white; "abc" and
    // "ab" give red.
    const bool matches = passwordField1_->text() == passwordField2_->text();
    passwordField2_->setBackgroundColor(matches ? UIColor::whiteColor() : errorColor());
}

// Returns true for the three handled fields and false for any other field.
bool QDProfileModalViewController::textFieldShouldReturn(UITextField& field) {
    if (&field == passwordField1_.get()) {
        passwordField2_->becomeFirstResponder();
        return true;
    }
    if (&field == passwordField2_.get() || &field == emailField_.get()) {
        updateProfile();
        return true;
    }
    return false;
}

void QDProfileModalViewController::updateProfile() {
    // Ends editing so that the keyboard closes before the fields are read.
    view()->endEditing(true);
    // Without the loaded profile there is nothing to compare with (the
    // button is disabled until then; Return in a field gets here too).
    if (!originalProfile_) return;
    // The login's own name, so that a new password is kept for the account
    // that is logged in.
    const auto username = QDAuthenticationManager::sharedInstance()->username();
    // With no logged-in name the method returns silently, and nothing is sent.
    if (!username || username->empty()) return;

    // A fresh profile is built, so it carries only what is set below. The username comes from the
    // login, not from the loaded profile.
    auto profile = std::make_shared<QDProfile>();
    profile->setUsername(*username);
    const std::string password = passwordField1_->text();
    // An empty first field means the password is kept. A mismatch returns without sending, and the
    // second field already shows red.
    if (!password.empty()) {
        // The second field is red already; nothing more to say.
        if (password != passwordField2_->text()) return;
        profile->setPassword(password);
    }
    const std::string email = emailField_->text();
    // The loaded address is optional. If the server had none, an empty field still counts as a
    // change here (nullopt != "") and then goes through the validity check.
    if (originalProfile_->email() != email) {
        if (!QDProfile::isValidEmailAddress(email)) return;
        profile->setEmail(email);
    }
    // Both switches are sent on every update, changed or not.
    profile->setEmailMe(emailMeSwitch_->isOn());
    profile->setPublicFavorites(publicFavoritesSwitch_->isOn());

    auto hud = showProgress();
    const auto ticket = replyTicket();
    // Captures the username and password by value, so a later change to the login or the fields
    // cannot alter what is logged in.
    QDQuindaraAPIClient::sharedClient()->updateProfile(
        *profile,
        [ticket, hud, username = *username, password] {
            // The server has the new password now: keep it, whether or not
            // the form is still there, or the next request would fail.
            if (!password.empty()) QDAuthenticationManager::sharedInstance()->loginUsername(username, password);
            // The HUD is hidden before the form is dismissed; dismissal happens only if the ticket
            // still reaches the form.
            hud->hide(true);
            if (auto form = ticket.lock<QDProfileModalViewController>()) form->dismissForm();
        },
        ticket.errorShower(hud, std::nullopt, "your profile could not be saved."));
}
