#pragma once
// The base of the account forms (login, registration, profile, saved pages,
// submissions): fixed-size modal forms shown as form sheets over the card
// grid. It fixes the presentation (form sheet, cross dissolve), makes the
// sheet exactly the form's size, holds the layout numbers every form puts
// into its constraints, reports a screen view each time a form comes on
// screen, and gives the forms their common frame (root view, close button,
// title strip, divider) and their look of fields, buttons and link labels.
//
// While the software keyboard is up the sheet is lifted so that it clears
// the keyboard where there is room, and in any case so that the field being
// edited stays above it; it settles back when the keyboard goes.
//
// Replies of server calls: a form asks replyTicket() before each call and
// looks its reply up through it; a form that left the screen (or was
// released) meanwhile gets nothing back, so a late reply neither touches a
// closed form nor raises an alert over the grid.
//
// Main thread only. Forms are made with std::make_shared (they hand
// themselves to their views as delegate and target).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/NSLayoutConstraint.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"

class LLAttributedLabel;
class LLAttributedLabelDelegate;
class NSError;
class NSURL;
class PHProgressHUD;
class QDCustomButton;
class UIButton;
class UIColor;
class UILabel;

class QDBaseModalViewController : public UIViewController, public UITextFieldDelegate {
public:
    // The form's fixed size; the caller of a form never chooses it.
    explicit QDBaseModalViewController(CGSize size);
    ~QDBaseModalViewController() override;

    // (0, 0) and the form's size.
    CGRect realBounds() const { return realBounds_; }
    // "switchWidth" 65, "fieldPadding" 40, "cellSize" 44, "buttonSize" 150.
    const NSLayoutMetrics& metrics() const { return metrics_; }

    // Sizes the sheet to the form, starts following the keyboard and sends
    // the screen view.
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Ending editing hides the keyboard, form sheet or not.
    bool disablesAutomaticKeyboardDismissal() const override { return false; }

    // The screen name sent to analytics; every form overrides it (the base
    // raises NSInternalInconsistencyException).
    virtual std::string analyticsScreenName() const;

    // The close button's action: dismisses the form, animated.
    virtual void close();

    // The sheet rests while it turns; the keyboard, moving to the new
    // bottom, lifts it again.
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

    // A field taking the focus while the keyboard is up is brought above it.
    void textFieldDidBeginEditing(UITextField& field) override;

    // The frame's views (nullptr before loadView).
    const std::shared_ptr<UIButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIView>& topSpacer() const { return topSpacer_; }

    // How far the sheet is lifted for the keyboard now (0 when resting).
    CGFloat keyboardLift() const { return keyboardLift_; }

    // A server call's claim on the form: lock() gives the form while it is
    // still alive and on screen since the call began, else nullptr.
    struct ReplyTicket {
        std::weak_ptr<QDBaseModalViewController> form;
        std::uint64_t generation = 0;
        template <class Form>
        std::shared_ptr<Form> lock() const {
            auto strong = form.lock();
            if (!strong || strong->replyGeneration_ != generation) return nullptr;
            return std::dynamic_pointer_cast<Form>(strong);
        }
        // The failure block of a form's server call: for a form that has
        // closed meanwhile it only takes `hud` away; otherwise the error is
        // shown under `alertTitle` (none: an alert without title line), in
        // `plainMessage` when it has no words of its own (QDErrorHandler).
        std::function<void(const std::shared_ptr<NSError>&)> errorShower(
            std::shared_ptr<PHProgressHUD> hud, std::optional<std::string> alertTitle,
            std::optional<std::string> plainMessage = std::nullopt) const;
    };
    ReplyTicket replyTicket();

protected:
    // The frame: the root view (becomes the form's view), the close button,
    // the title strip with `title` and the divider beside the close button.
    // Nothing is added to the root view: each form adds its views in its own order.
    std::shared_ptr<UIView> makeRootView();
    void makeFrameViews(const std::string& title);

    // A text field of the forms: the form as delegate, clear button always,
    // the form's input font, white background, rounded border, content
    // centred vertically; the caller sets keyboard, return key and the rest.
    std::shared_ptr<UITextField> makeTextField(const std::string& placeholder);
    // A text field of an e-mail or user name: no correction, no
    // capitalisation, the e-mail keyboard.
    std::shared_ptr<UITextField> makeAddressField(const std::string& placeholder, UIReturnKeyType returnKey);
    // A password field: secure entry.
    std::shared_ptr<UITextField> makePasswordField(const std::string& placeholder, UIReturnKeyType returnKey);
    // A form button: type-0 call-to-action button with its title and action.
    std::shared_ptr<QDCustomButton> makeButton(const std::string& title, std::function<void()> action);
    // A link label of the forms' label font with one link (no URL) over
    // `keyword`, coloured by the setting `linkColorName`, underlined while
    // touched, on the setting `backgroundColorName`; a tap reports the label
    // to linkSelected(). No keyword: a label without link.
    struct LinkLabelLook {
        std::string linkColorName;
        std::shared_ptr<UIColor> textColor;
        std::string backgroundColorName;
        NSTextAlignment alignment = NSTextAlignmentLeft;
    };
    std::shared_ptr<LLAttributedLabel> makeLinkLabel(const std::string& text, const std::string& keyword,
                                                     const LinkLabelLook& look);
    virtual void linkSelected(LLAttributedLabel& label) { (void)label; }

    // Adds the constraints of each visual format, in order, to the root view.
    void addConstraints(const std::vector<std::string>& formats, const NSLayoutViews& views);

    // Shows the progress overlay on the form's view.
    std::shared_ptr<PHProgressHUD> showProgress();

    // Dismisses the form, animated; `then` runs once the dismissal finished.
    void dismissForm(std::function<void()> then = nullptr);
    // Gives way to another form: once this one is gone, the form `make`
    // returns is presented from the controller that presented this one.
    void dismissAndPresent(std::function<std::shared_ptr<UIViewController>()> make);
    // Once the form is gone, the site's page at `path` (under the setting
    // "siteUrl") opens in the embedded browser.
    void dismissAndOpenSitePage(const std::string& path);

private:
    void keyboardWillChange(const NSNotification& notification);
    void liftForKeyboard(double duration);

    CGRect realBounds_;
    NSLayoutMetrics metrics_;
    std::shared_ptr<UIButton> closeButton_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIView> topSpacer_;
    std::shared_ptr<LLAttributedLabelDelegate> linkDelegate_;
    std::vector<NSNotificationToken> keyboardObservers_;
    // The keyboard's top edge in the sheet's superview, while it is up.
    bool keyboardUp_ = false;
    CGRect keyboardFrame_{};
    CGFloat keyboardLift_ = 0;
    std::uint64_t replyGeneration_ = 0;
};
