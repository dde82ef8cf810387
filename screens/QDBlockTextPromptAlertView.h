#pragma once
// QDBlockTextPromptAlertView: the application's alert with one text field
// under the message, for asking a short name (a saved search, a new name
// for a saved page). The field exists as soon as the prompt is made, takes
// the focus once the alert has faded in, and the panel moves up out of the
// keyboard's way. Typing can be limited in length (UTF-16 units) and to a
// set of characters.
//
// The return key asks `callBack` when there is one; without, it acts as a
// tap on the button at buttonIndexForReturn (1 unless set: the second button
// added). `shouldDismiss` may veto any dismissal, which then runs no action.
//
// Ownership as QDAlertView; the prompt is its field's delegate (held weakly
// by the field). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/ui/UITextField.h"
#include "screens/QDAlertView.h"

class NSNotification;

class QDBlockTextPromptAlertView : public QDAlertView, public UITextFieldDelegate {
public:
    using CallBack = std::function<bool(QDBlockTextPromptAlertView& prompt)>;
    using ShouldDismiss = std::function<bool(long buttonIndex, QDBlockTextPromptAlertView& prompt)>;

    // The default text reaches nothing: the field always starts empty.
    static std::shared_ptr<QDBlockTextPromptAlertView> promptWithTitle(std::optional<std::string> title,
                                                                       std::optional<std::string> message,
                                                                       const std::string& defaultText,
                                                                       CallBack block = nullptr);
    // The prompt's field is handed back through `textField`.
    static std::shared_ptr<QDBlockTextPromptAlertView> promptWithTitle(std::optional<std::string> title,
                                                                       std::optional<std::string> message,
                                                                       std::shared_ptr<UITextField>* textField,
                                                                       CallBack block = nullptr);
    ~QDBlockTextPromptAlertView() override;

    const std::shared_ptr<UITextField>& textField() const { return textField_; }
    const CallBack& callBack() const { return callBack_; }
    void setCallBack(CallBack block) { callBack_ = std::move(block); }
    const ShouldDismiss& shouldDismiss() const { return shouldDismiss_; }
    void setShouldDismiss(ShouldDismiss block) { shouldDismiss_ = std::move(block); }

    // Only the string's characters may be typed.
    void setAllowableCharacters(const std::string& characters);
    void setUnacceptedInput(const NSCharacterSet& characters) { unacceptedInput_ = characters; }
    const std::optional<NSCharacterSet>& unacceptedInput() const { return unacceptedInput_; }
    // The longest text allowed; 0 or less: no limit.
    void setMaxLength(int maxLength);
    int maxLength() const { return maxLength_; }
    void setButtonIndexForReturn(int index) { buttonIndexForReturn_ = index; }
    int buttonIndexForReturn() const { return buttonIndexForReturn_; }
    bool selectAllOnBeginEdit() const { return selectAllOnBeginEdit_; }
    void setSelectAllOnBeginEdit(bool selectAll) { selectAllOnBeginEdit_ = selectAll; }
    // Kept for callers; the field always takes the focus after the fade-in.
    bool disableAutoBecomeFirstResponder() const { return disableAutoBecomeFirstResponder_; }
    void setDisableAutoBecomeFirstResponder(bool disable) { disableAutoBecomeFirstResponder_ = disable; }

    void show() override;
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated) override;
    // Moves the panel above the keyboard that is coming up (nullptr: a
    // keyboard of no height, in the usual time).
    void keyboardWillShow(const NSNotification* notification);

    // The field's delegate.
    bool textFieldShouldReturn(UITextField& field) override;
    bool textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                const std::string& replacement) override;
    void textFieldDidBeginEditing(UITextField& field) override;

protected:
    QDBlockTextPromptAlertView(std::optional<std::string> title, std::optional<std::string> message);
    void addComponents(CGRect frame) override;
    void stopObserving() override;

private:
    static std::shared_ptr<QDBlockTextPromptAlertView> make(std::optional<std::string> title,
                                                            std::optional<std::string> message, CallBack block);
    void observeKeyboard();

    std::shared_ptr<UITextField> textField_;
    CallBack callBack_;
    ShouldDismiss shouldDismiss_;
    std::optional<NSCharacterSet> unacceptedInput_;
    int maxLength_ = 0;
    int buttonIndexForReturn_ = 1;
    bool selectAllOnBeginEdit_ = false;
    bool disableAutoBecomeFirstResponder_ = false;
    NSNotificationToken keyboardObservation_;
    NSNotificationToken focusObservation_;
};
