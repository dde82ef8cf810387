/*
 * Builds the login form's views and wires its three actions: login tests the typed pair with the
 * authentication manager, recovery asks the API client to send a reset, and the two link labels
 * swap this form for the registration form or the help page. Replies come back through a reply
 * ticket, so a reply that arrives after the form is gone hides the progress indicator and stops
 * there.
 */
#include "screens/QDLoginModalViewController.h"

#include "common/QDAuthenticationManager.h"
#include "common/QDConfiguration.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/UILabel.h"
#include "screens/QDAlertView.h"
#include "screens/QDCustomButton.h"
#include "screens/QDRegisterModalViewController.h"
#include "widgets/link_label/LLAttributedLabel.h"
#include "widgets/progress/PHProgressHUD.h"

// The form has a fixed size of 350 by 448; the focus value is read only when the form appears.
QDLoginModalViewController::QDLoginModalViewController(long initialFocus)
    : QDBaseModalViewController(CGSizeMake(350, 448)), initialFocus_(initialFocus) {}

void QDLoginModalViewController::loadView() {
    auto root = makeRootView();
    auto settings = QDConfiguration::sharedConfiguration();
    auto self = sharedFromThis<QDLoginModalViewController>();
    // The button actions hold only this weak reference, so buttons owned by the form don't keep it
    // alive.
    std::weak_ptr<QDLoginModalViewController> weak = self;

    headerLabel_ = makeLinkLabel("(new user? please register)", "register",
                                 {"colorLink", UIColor::blackColor(), "colorModalBackground"});
    makeFrameViews("login");

    usernameField_ = makeAddressField("username", UIReturnKeyNext);
    passwordField_ = makePasswordField("password", UIReturnKeyDone);
    loginButton_ = makeButton("login", [weak] {
        if (auto form = weak.lock()) form->tryLogin();
    });

    // A full-width rule, one high in the vertical layout, in the highlight color, separating login
    // from recovery.
    auto bottomSpacer = std::make_shared<UIView>(CGRectZero);
    bottomSpacer->setTranslatesAutoresizingMaskIntoConstraints(false);
    bottomSpacer->setBackgroundColor(settings->colorConfigValueForName("colorModalHighlight"));

    auto forgotHeader = std::make_shared<UILabel>(CGRectZero);
    forgotHeader->setTranslatesAutoresizingMaskIntoConstraints(false);
    forgotHeader->setBackgroundColor(settings->colorConfigValueForName("colorModalBackground"));
    forgotHeader->setTextColor(settings->colorConfigValueForName("colorModalHeader"));
    forgotHeader->setFont(UIFont::fontWithName("Lato-Bold", 16));
    forgotHeader->setText("forgot your password or username?");

    forgotField_ = makeAddressField("username or email address", UIReturnKeyDone);
    forgotButton_ = makeButton("recover", [weak] {
        if (auto form = weak.lock()) form->recoverPassword();
    });

    footerLabel_ = makeLinkLabel("have a question? please check out our faqs", "faqs",
                                 {"colorLink", UIColor::whiteColor(), "colorModalBottom", NSTextAlignmentCenter});

    // All twelve views named in the constraints below are added to the root first, since
    // constraints can only join views in the same hierarchy.
    for (const auto& view : std::vector<std::shared_ptr<UIView>>{
             headerLabel_, topSpacer(), closeButton(), titleLabel(), usernameField_, passwordField_, loginButton_,
             bottomSpacer, forgotHeader, forgotField_, forgotButton_, footerLabel_})
        root->addSubview(view);
    setView(root);

    // The leading gaps of priority 1 let each button keep buttonSize against the right padding.
    // The low-priority gap after the login button is the one that stretches or shrinks so the
    // vertical chain fills the form's height. The close button and top spacer are pinned only at
    // the top.
    addConstraints(
        {"H:|-10-[headerLabel]-[topSpacer(==1)][closeButton(==cellSize)]|",
         "H:|[titleLabel]|",
         "H:|-fieldPadding-[usernameField]-fieldPadding-|",
         "H:|-fieldPadding-[passwordField]-fieldPadding-|",
         "H:|-0@1-[loginButton(==buttonSize)]-fieldPadding-|",
         "H:|-fieldPadding-[forgotHeader]|",
         "H:|-fieldPadding-[forgotField]-fieldPadding-|",
         "H:|-0@1-[forgotButton(==buttonSize)]-fieldPadding-|",
         "H:|[footerLabel]|",
         "H:|[bottomSpacer]|",
         "V:|[headerLabel(==cellSize)][titleLabel(==30)]-[usernameField(==cellSize)]-[passwordField(==cellSize)]-"
         "[loginButton(==cellSize)]-0@1-[bottomSpacer(==1)]-[forgotHeader(==cellSize)]-[forgotField(==cellSize)]-"
         "[forgotButton(==cellSize)]-[footerLabel(==30)]|",
         "V:|[closeButton(==cellSize)]-0@1-|",
         "V:|[topSpacer(==cellSize)]-0@1-|"},
        {{"closeButton", closeButton()},
         {"headerLabel", headerLabel_},
         {"titleLabel", titleLabel()},
         {"usernameField", usernameField_},
         {"passwordField", passwordField_},
         {"loginButton", loginButton_},
         {"forgotHeader", forgotHeader},
         {"forgotField", forgotField_},
         {"forgotButton", forgotButton_},
         {"footerLabel", footerLabel_},
         {"topSpacer", topSpacer()},
         {"bottomSpacer", bottomSpacer}});
}

// The base class runs first; then the field chosen at construction takes the focus.
void QDLoginModalViewController::viewDidAppear(bool animated) {
    QDBaseModalViewController::viewDidAppear(animated);
    if (initialFocus_ == kFocusLogin)
        usernameField_->becomeFirstResponder();
    else if (initialFocus_ == kFocusRecovery)
        forgotField_->becomeFirstResponder();
}

// Fields are matched by identity; a field not belonging to this form returns false.
bool QDLoginModalViewController::textFieldShouldReturn(UITextField& field) {
    if (&field == usernameField_.get()) {
        passwordField_->becomeFirstResponder();
        return true;
    }
    if (&field == passwordField_.get()) {
        tryLogin();
        return true;
    }
    if (&field == forgotField_.get()) {
        recoverPassword();
        return true;
    }
    return false;
}

void QDLoginModalViewController::tryLogin() {
    // Editing ends first, so the keyboard is down before the progress indicator shows.
    view()->endEditing(true);
    auto hud = showProgress();
    // Sent as typed: the server is the judge of what a user name is.
    const std::string username = usernameField_->text();
    const std::string password = passwordField_->text();
    const auto ticket = replyTicket();
    QDAuthenticationManager::sharedInstance()->testUsername(
        username, password,
        [ticket, hud, username, password](bool valid) {
            hud->hide(true);
            auto form = ticket.lock<QDLoginModalViewController>();
            if (!form) return;
            // A rejected pair leaves the form open with the fields as typed, so the user can
            // correct them.
            if (!valid) {
                auto alert = QDAlertView::alertWithTitle("sorry", "incorrect username and password combination");
                alert->setCancelButtonWithTitle("ok", nullptr);
                alert->show();
                return;
            }
            // The tracking event is posted before loginUsername, once per successful login.
            NSNotificationCenter::defaultCenter()->postNotificationName("TrackEvent", nullptr, Value("Login"));
            QDAuthenticationManager::sharedInstance()->loginUsername(username, password);
            form->dismissForm();
        },
        ticket.errorShower(hud, std::nullopt));
}

void QDLoginModalViewController::recoverPassword() {
    const std::string text = forgotField_->text();
    // Only a truly empty field stops here, before any indicator or request; the text isn't
    // trimmed, so blanks alone are sent.
    if (text.empty()) return;
    auto hud = showProgress();
    const auto ticket = replyTicket();
    QDQuindaraAPIClient::sharedClient()->forgotPassword(
        text,
        [ticket, hud] {
            hud->hide(true);
            auto form = ticket.lock<QDLoginModalViewController>();
            if (!form) return;
            auto alert = QDAlertView::alertWithTitle("check email", "check email to reset password");
            alert->setCancelButtonWithTitle("ok", nullptr);
            alert->show();
            std::weak_ptr<QDLoginModalViewController> weak = form;
            // The alert is shown before the form is dismissed; afterwards, editing is ended on the
            // view only if the form still exists.
            form->dismissForm([weak] {
                if (auto gone = weak.lock()) gone->view()->endEditing(true);
            });
        },
        ticket.errorShower(hud, "sorry"));
}

// Labels are matched by identity; a link in any other label does nothing.
void QDLoginModalViewController::linkSelected(LLAttributedLabel& label) {
    if (&label == headerLabel_.get()) {
        // The registration form is made by this closure when dismissAndPresent calls it, not at
        // this point.
        dismissAndPresent([] { return std::make_shared<QDRegisterModalViewController>(); });
    } else if (&label == footerLabel_.get()) {
        dismissAndOpenSitePage("/faqs");
    }
}
