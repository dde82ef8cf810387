#pragma once
// UISearchBar: a bar holding a rounded search field and, when asked, a
// Cancel button beside it. The field does the editing (UITextField) and the
// bar reports to its own delegate:
//   should-begin / did-begin and should-end / did-end editing,
//   should-change-text(range, replacement) before each edit (no: refused),
//   text-did-change(text) after each edit (and after the field is cleared),
//   search-button-clicked on return, cancel-button-clicked on Cancel.
// The bar is first responder while its field is; becoming or resigning
// first responder passes to the field.
//
// Made with std::make_shared; main thread only; the delegate is held weakly.

#include <memory>
#include <string>

#include "platform/foundation/NSRange.h"
#include "platform/ui/UIBarStyle.h"
#include "platform/ui/UIView.h"

class UIButton;
class UIColor;
class UISearchBar;
class UITextField;

class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(UISearchBar& bar) { return (void)bar, true; }
    virtual void searchBarTextDidBeginEditing(UISearchBar& bar) { (void)bar; }
    virtual bool searchBarShouldEndEditing(UISearchBar& bar) { return (void)bar, true; }
    virtual void searchBarTextDidEndEditing(UISearchBar& bar) { (void)bar; }
    virtual void searchBarTextDidChange(UISearchBar& bar, const std::string& text) {
        (void)bar;
        (void)text;
    }
    virtual bool searchBarShouldChangeTextInRange(UISearchBar& bar, NSRange range, const std::string& replacement) {
        return (void)bar, (void)range, (void)replacement, true;
    }
    virtual void searchBarSearchButtonClicked(UISearchBar& bar) { (void)bar; }
    virtual void searchBarCancelButtonClicked(UISearchBar& bar) { (void)bar; }
};

class UISearchBar : public UIView {
public:
    UISearchBar();
    explicit UISearchBar(CGRect frame);
    ~UISearchBar() override;

    std::string text() const;
    void setText(const std::string& text);
    std::string placeholder() const;
    void setPlaceholder(const std::string& placeholder);
    std::shared_ptr<UISearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UISearchBarDelegate>& delegate) { delegate_ = delegate; }

    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    const std::shared_ptr<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(const std::shared_ptr<UIColor>& color);

    // The field and the Cancel button, for keyboard settings and tests.
    const std::shared_ptr<UITextField>& searchField() const { return field_; }
    const std::shared_ptr<UIButton>& cancelButton() const { return cancelButton_; }

    bool isFirstResponder() const override;
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    void willMoveToSuperview(const std::shared_ptr<UIView>& newSuperview) override;

private:
    class FieldDelegate;
    void connect();

    std::shared_ptr<UITextField> field_;
    std::shared_ptr<UIButton> cancelButton_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::weak_ptr<UISearchBarDelegate> delegate_;
    std::shared_ptr<UIColor> tintColor_;
    UIBarStyle barStyle_ = UIBarStyleDefault;
    bool showsCancelButton_ = false;
};

using UISearchBarPtr = std::shared_ptr<UISearchBar>;
