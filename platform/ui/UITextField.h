#pragma once
// UITextField: a one-line editable text. Tapping it (or becomeFirstResponder)
// starts editing when its delegate agrees; the simulated keyboard comes up
// while it is first responder, and typing (the keyboard, the headless
// driver, the desktop host) goes through insertText and deleteBackward.
//
// Editing, in order:
//   begin:  should-begin (no: it stays as it is) → first responder →
//           did-begin → "UITextFieldTextDidBeginEditingNotification" →
//           editing-did-begin event;
//   typing: should-change-characters(range, replacement) (no: nothing
//           changes) → the text and insertion point change → editing-changed
//           event → "UITextFieldTextDidChangeNotification";
//   return: should-return, then the editing-did-end-on-exit event (a field
//           with a target for that event then resigns);
//   clear:  the clear button (or clear()) asks should-clear, then empties
//           the text with the change event and notification;
//   end:    should-end (no: it keeps the focus) → resigns → did-end →
//           "UITextFieldTextDidEndEditingNotification" → editing-did-end event.
// Setting text in code changes it without delegate calls or notifications.
//
// A rounded-rect field is white inside its border unless it has a visible
// background colour, which then fills it. A secure field draws one bullet
// per character, never its text. Ranges
// count UTF-16 code units. Made with std::make_shared; main thread only.
// The delegate is held weakly.

#include <memory>
#include <string>

#include "platform/foundation/NSRange.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UITextEditingModel.h"
#include "platform/ui/UITextInputTraits.h"

class UIColor;
class UIFont;
class UIImage;
class UITextField;

inline constexpr const char* UITextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

enum UITextBorderStyle : long {
    UITextBorderStyleNone,
    UITextBorderStyleLine,
    UITextBorderStyleBezel,
    UITextBorderStyleRoundedRect,
};

enum UITextFieldViewMode : long {
    UITextFieldViewModeNever,
    UITextFieldViewModeWhileEditing,
    UITextFieldViewModeUnlessEditing,
    UITextFieldViewModeAlways,
};

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField& field) { return (void)field, true; }
    virtual void textFieldDidBeginEditing(UITextField& field) { (void)field; }
    virtual bool textFieldShouldEndEditing(UITextField& field) { return (void)field, true; }
    virtual void textFieldDidEndEditing(UITextField& field) { (void)field; }
    // range in UTF-16 units of the current text; replacement "" for a deletion.
    virtual bool textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                        const std::string& replacement) {
        return (void)field, (void)range, (void)replacement, true;
    }
    virtual bool textFieldShouldClear(UITextField& field) { return (void)field, true; }
    virtual bool textFieldShouldReturn(UITextField& field) { return (void)field, true; }
};

class UITextField : public UIControl, public UIKeyInput, public UITextInputTraits {
public:
    UITextField();
    explicit UITextField(CGRect frame);
    ~UITextField() override;

    const std::string& text() const { return model_.text(); }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    // nullptr: the placeholder in the field's font, light grey.
    std::shared_ptr<NSAttributedString> attributedPlaceholder() const { return attributedPlaceholder_; }
    void setAttributedPlaceholder(const std::shared_ptr<const NSAttributedString>& placeholder);

    // The 12-point system font by default; nullptr restores it.
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(const std::shared_ptr<UIFont>& font);
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(const std::shared_ptr<UIColor>& color);
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle style);
    // Drawn behind the text filling the bounds (border style none only).
    const std::shared_ptr<UIImage>& background() const { return background_; }
    void setBackground(const std::shared_ptr<UIImage>& image);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSizeToFitWidth_ = adjusts; }
    CGFloat minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(CGFloat size) { minimumFontSize_ = size; }

    const std::shared_ptr<UIView>& leftView() const { return leftView_; }
    void setLeftView(const std::shared_ptr<UIView>& view);
    UITextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(UITextFieldViewMode mode);
    const std::shared_ptr<UIView>& rightView() const { return rightView_; }
    void setRightView(const std::shared_ptr<UIView>& view);
    UITextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(UITextFieldViewMode mode);
    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode mode);
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
    // Stored for the keyboard; this stand-in shows the simulated keyboard regardless.
    const std::shared_ptr<UIView>& inputAccessoryView() const { return inputAccessoryView_; }
    void setInputAccessoryView(const std::shared_ptr<UIView>& view) { inputAccessoryView_ = view; }

    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITextFieldDelegate>& delegate) { delegate_ = delegate; }

    // While it is first responder (a forced end of editing that went round
    // the delegate leaves no stale editing state behind).
    bool isEditing() const { return editing_ && isFirstResponder(); }
    NSRange selectedRange() const { return model_.selectedRange(); }
    void setSelectedRange(NSRange range);
    // Whether the clear button shows now (its mode and a non-empty text).
    bool isClearButtonVisible() const;
    // What the clear button does: asks the delegate, then empties the text.
    bool clear();

    // Geometry, for subclasses to adjust.
    virtual CGRect borderRectForBounds(CGRect bounds) const;
    virtual CGRect textRectForBounds(CGRect bounds) const;
    virtual CGRect placeholderRectForBounds(CGRect bounds) const;
    virtual CGRect editingRectForBounds(CGRect bounds) const;
    virtual CGRect clearButtonRectForBounds(CGRect bounds) const;
    virtual CGRect leftViewRectForBounds(CGRect bounds) const;
    virtual CGRect rightViewRectForBounds(CGRect bounds) const;
    virtual void drawTextInRect(CGRect rect);
    virtual void drawPlaceholderInRect(CGRect rect);
    // What the field draws for its text: bullets when secure.
    std::string displayedText() const;

    // Responder and typing.
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    bool resignFirstResponder() override;
    bool requiresSoftwareKeyboard() const override { return true; }
    bool hasText() const override { return !model_.text().empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void setSecureTextEntry(bool secure) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;

private:
    bool showsInMode(UITextFieldViewMode mode) const;
    // Asks the delegate and applies an edit the user made; false when vetoed.
    bool userEdit(NSRange range, const std::string& replacement);
    void textDidChange();
    void pressReturn();
    CGRect textArea(CGRect bounds) const;
    CGFloat lineStart(CGRect rect) const;
    void drawBorder(CGRect bounds);
    void drawClearButton(CGRect rect);
    void drawCaret(CGRect textRect);

    UITextEditingModel model_;
    std::string placeholder_;
    std::shared_ptr<NSAttributedString> attributedPlaceholder_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    std::shared_ptr<UIImage> background_;
    std::shared_ptr<UIView> leftView_;
    std::shared_ptr<UIView> rightView_;
    std::shared_ptr<UIView> inputAccessoryView_;
    std::weak_ptr<UITextFieldDelegate> delegate_;
    NSTextAlignment textAlignment_ = NSTextAlignmentLeft;
    UITextBorderStyle borderStyle_ = UITextBorderStyleNone;
    UITextFieldViewMode leftViewMode_ = UITextFieldViewModeNever;
    UITextFieldViewMode rightViewMode_ = UITextFieldViewModeNever;
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewModeNever;
    CGFloat minimumFontSize_ = 0;
    bool adjustsFontSizeToFitWidth_ = false;
    bool clearsOnBeginEditing_ = false;
    bool editing_ = false;
    mutable bool endApproved_ = false;
};

using UITextFieldPtr = std::shared_ptr<UITextField>;
