#pragma once
// UIAlertView: a modal message with a title, a text and a row or column of
// buttons, shown over everything else in the alert overlay window (a dimmed
// layer at alert level that becomes the key window while an alert is up).
//
// Buttons: the cancel button (given at creation) is index 0 and the others
// follow in the order given or added; cancelButtonIndex and
// firstOtherButtonIndex are -1 when there is none. Two buttons sit side by
// side (cancel on the left); any other number stack, the cancel button last.
//
// The delegate hears, in this order:
//   show:      willPresentAlertView; the alert pops in; didPresentAlertView.
//   a tap:     alertViewClickedButtonAtIndex, then the dismissal below with
//              that index (unless the delegate dismissed it meanwhile).
//   dismissal: alertViewWillDismissWithButtonIndex; the alert fades out (when
//              animated); alertViewDidDismissWithButtonIndex.
// show does nothing while the alert is shown or still fading out.
// dismissWithClickedButtonIndex in code sends no click. A second alert shown
// while one is up goes on top; the first comes back when it has gone.
// alertViewShouldEnableFirstOtherButton is asked as the alert shows and after
// every change of typed text; on no, the first other button is drawn
// disabled and ignores taps.
//
// The title and message are cut to a readable length as they are set
// (AlertTextLimit.h); a message still too tall for the room the overlay
// gives shows fewer lines, ending in "…", so the buttons stay on screen.
//
// Input styles put one or two fields under the message (the second of the
// login style, like the secure style's only one, shows dots for its
// characters). The alert takes the typing itself while it is shown: it
// becomes first responder, so the keyboard comes up; a tap picks the field,
// return moves from the login to the password field. textAtIndex reads what
// was typed.
//
// Ownership: the overlay holds an alert strongly while it is shown; the
// delegate is held weakly. Main thread only; made with std::make_shared.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DelegateProxy.h"
#include "platform/ui/UIView.h"

class UIAlertView;

enum UIAlertViewStyle : long {
    UIAlertViewStyleDefault = 0,
    UIAlertViewStyleSecureTextInput,
    UIAlertViewStylePlainTextInput,
    UIAlertViewStyleLoginAndPasswordInput,
};

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView& alertView, long buttonIndex) {
        (void)alertView;
        (void)buttonIndex;
    }
    // When the system cancels the alert; by default it acts as a tap on the cancel button.
    virtual void alertViewCancel(UIAlertView& alertView);
    virtual void willPresentAlertView(UIAlertView& alertView) { (void)alertView; }
    virtual void didPresentAlertView(UIAlertView& alertView) { (void)alertView; }
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
        (void)alertView;
        (void)buttonIndex;
    }
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
        (void)alertView;
        (void)buttonIndex;
    }
    virtual bool alertViewShouldEnableFirstOtherButton(UIAlertView& alertView) {
        (void)alertView;
        return true;
    }
};

class UIAlertView : public UIView, public UIKeyInput {
public:
    UIAlertView();
    // An empty cancel title adds no cancel button.
    UIAlertView(std::string title, std::string message, std::shared_ptr<UIAlertViewDelegate> delegate,
                std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    ~UIAlertView() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::string& message() const { return message_; }
    void setMessage(std::string message);
    std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.get(); }
    void setDelegate(const std::shared_ptr<UIAlertViewDelegate>& delegate) { delegate_.set(delegate); }
    // The delegate property's slot, for the block library's proxy (button
    // handlers and blocks hear every message after the delegate).
    DelegateSlot<UIAlertViewDelegate>& delegateSlot() { return delegate_; }
    UIAlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(UIAlertViewStyle style);

    // Buttons.
    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return static_cast<long>(buttonTitles_.size()); }
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(long index);
    long firstOtherButtonIndex() const;

    // The text typed into an input style's fields (0: the login or only
    // field, 1: the password); empty for a field the style lacks.
    std::string textAtIndex(long index) const;
    void setTextAtIndex(long index, std::string text);

    bool isVisible() const { return visible_; }
    void show();
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    // The system's cancel: alertViewCancel, then the dismissal with the cancel index.
    void cancel();

    // Typing into the current field of an input style.
    bool canBecomeFirstResponder() const override;
    bool requiresSoftwareKeyboard() const override { return canBecomeFirstResponder(); }
    bool hasText() const override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    // A tap on the button (as the user's finger would make it).
    void clickButtonAtIndex(long buttonIndex);

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    struct Layout;
    // Within `maxHeight` (0: unbounded) when the message can give up lines.
    Layout layout(CGFloat maxHeight) const;
    Layout layoutWithMessageHeight(CGFloat messageHeight) const;
    long buttonAt(CGPoint point) const;
    bool isButtonEnabled(long index) const;
    void finishDismissal(long buttonIndex);
    void textChanged();

    std::string title_;
    std::string message_;
    DelegateSlot<UIAlertViewDelegate> delegate_{*this};
    UIAlertViewStyle style_ = UIAlertViewStyleDefault;
    std::vector<std::string> buttonTitles_;
    std::vector<std::string> fieldTexts_;
    long cancelButtonIndex_ = -1;
    bool visible_ = false;
    bool dismissing_ = false;
    bool firstOtherButtonEnabled_ = true;
    long highlightedButton_ = -1;
    long activeField_ = 0;
};

using UIAlertViewPtr = std::shared_ptr<UIAlertView>;
