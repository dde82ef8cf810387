#pragma once
// UITextView: several lines of text, editable by default, wrapped at its
// width inside an 8-point margin. It takes typing like a text field
// (UITextField.h), return inserting a line break, with its own delegate
// calls and notifications:
//   begin:  should-begin → first responder → did-begin →
//           "UITextViewTextDidBeginEditingNotification";
//   typing: should-change-text(range, replacement) (no: nothing changes) →
//           the text changes → did-change-selection →
//           "UITextViewTextDidChangeNotification" → did-change;
//   end:    should-end → resigns → did-end → "UITextViewTextDidEndEditingNotification".
// Setting text in code changes it without delegate calls or notifications.
//
// Scrolling: this view is not a scroll view here; it keeps a content offset
// of its own, which follows the insertion point while scrolling is enabled
// and the text is taller than the view, and shifts the drawn text.
//
// Ranges count UTF-16 code units. Made with std::make_shared; main thread
// only; the delegate is held weakly.

#include <memory>
#include <string>

#include "platform/foundation/NSRange.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/ui/UITextEditingModel.h"
#include "platform/ui/UITextInputTraits.h"
#include "platform/ui/UIView.h"

class UIColor;
class UIFont;
class UITextView;

inline constexpr const char* UITextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* UITextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* UITextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView& view) { return (void)view, true; }
    virtual void textViewDidBeginEditing(UITextView& view) { (void)view; }
    virtual bool textViewShouldEndEditing(UITextView& view) { return (void)view, true; }
    virtual void textViewDidEndEditing(UITextView& view) { (void)view; }
    // range in UTF-16 units of the current text; replacement "" for a deletion.
    virtual bool textViewShouldChangeTextInRange(UITextView& view, NSRange range, const std::string& replacement) {
        return (void)view, (void)range, (void)replacement, true;
    }
    virtual void textViewDidChange(UITextView& view) { (void)view; }
    virtual void textViewDidChangeSelection(UITextView& view) { (void)view; }
};

class UITextView : public UIView, public UIKeyInput, public UITextInputTraits {
public:
    static constexpr CGFloat kTextInset = 8;

    UITextView();
    explicit UITextView(CGRect frame);
    ~UITextView() override;

    const std::string& text() const { return model_.text(); }
    void setText(const std::string& text);
    // The 12-point system font by default; nullptr restores it.
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(const std::shared_ptr<UIFont>& font);
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(const std::shared_ptr<UIColor>& color);
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    bool isEditable() const { return editable_; }
    // Turning editing off while editing ends it.
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }

    std::shared_ptr<UITextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITextViewDelegate>& delegate) { delegate_ = delegate; }

    // While it is first responder (a forced end of editing that went round
    // the delegate leaves no stale editing state behind).
    bool isEditing() const { return editing_ && isFirstResponder(); }
    NSRange selectedRange() const { return model_.selectedRange(); }
    void setSelectedRange(NSRange range);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    CGPoint contentOffset() const { return contentOffset_; }
    void setContentOffset(CGPoint offset);
    // The size of the text with its margins at the view's width.
    CGSize contentSize() const;
    // Scrolls so that the end of range shows (while scrolling is enabled).
    void scrollRangeToVisible(NSRange range);

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    bool resignFirstResponder() override;
    bool requiresSoftwareKeyboard() const override { return true; }
    bool hasText() const override { return !model_.text().empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void setSecureTextEntry(bool secure) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;

    // What the view draws for its text: bullets when secure.
    std::string displayedText() const;

private:
    bool userEdit(NSRange range, const std::string& replacement);
    std::shared_ptr<NSAttributedString> styledText(const std::string& text) const;
    CGFloat textHeight(const std::string& text) const;
    std::size_t caretIndex() const;

    UITextEditingModel model_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    std::weak_ptr<UITextViewDelegate> delegate_;
    NSTextAlignment textAlignment_ = NSTextAlignmentLeft;
    CGPoint contentOffset_;
    bool editable_ = true;
    bool selectable_ = true;
    bool scrollEnabled_ = true;
    bool editing_ = false;
    mutable bool endApproved_ = false;
};

using UITextViewPtr = std::shared_ptr<UITextView>;
