/*
 * A search bar view wraps a text field and a hidden cancel button, draws a tinted background with
 * a bottom hairline, and lays the field and button out side by side. FieldDelegate receives the
 * field's delegate calls and sends them on as UISearchBarDelegate calls that name the bar. It also
 * relays editing changes and cancel taps. Subviews and control targets need the bar held in a
 * shared pointer, so connect() puts them off until the bar joins a superview, lays out or becomes
 * first responder. Text, placeholder and first-responder state are read and written through the
 * field.
 */
#include "platform/ui/UISearchBar.h"

#include <algorithm>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextField.h"

namespace {

constexpr CGFloat kHeight = 44;
constexpr CGFloat kMargin = 8;
constexpr CGFloat kFieldHeight = 30;

}  // namespace

// Passes the field's delegate calls on as the bar's.
class UISearchBar::FieldDelegate final : public UITextFieldDelegate {
public:
    explicit FieldDelegate(UISearchBar& bar) : bar_(&bar) {}
    // Called from the bar's destructor. After that, delegate() yields null, so the should-methods
    // allow everything and nothing is reported.
    void detach() { bar_ = nullptr; }

    // With no delegate, editing is allowed.
    bool textFieldShouldBeginEditing(UITextField&) override {
        auto d = delegate();
        return !d || d->searchBarShouldBeginEditing(*bar_);
    }
    void textFieldDidBeginEditing(UITextField&) override {
        if (auto d = delegate()) d->searchBarTextDidBeginEditing(*bar_);
    }
    bool textFieldShouldEndEditing(UITextField&) override {
        auto d = delegate();
        return !d || d->searchBarShouldEndEditing(*bar_);
    }
    void textFieldDidEndEditing(UITextField&) override {
        if (auto d = delegate()) d->searchBarTextDidEndEditing(*bar_);
    }
    bool textFieldShouldChangeCharactersInRange(UITextField&, NSRange range, const std::string& text) override {
        auto d = delegate();
        return !d || d->searchBarShouldChangeTextInRange(*bar_, range, text);
    }
    // The Return key counts as the search button, and the field is always told yes.
    bool textFieldShouldReturn(UITextField&) override {
        if (auto d = delegate()) d->searchBarSearchButtonClicked(*bar_);
        return true;
    }
    void textChanged() {
        // The text is read from the field after the change, so the delegate sees the new value.
        if (auto d = delegate()) d->searchBarTextDidChange(*bar_, bar_->text());
    }
    void cancelClicked() {
        if (auto d = delegate()) d->searchBarCancelButtonClicked(*bar_);
    }

private:
    std::shared_ptr<UISearchBarDelegate> delegate() const { return bar_ ? bar_->delegate() : nullptr; }
    UISearchBar* bar_;
};

// The default frame is 320 wide and the bar's fixed 44 tall.
UISearchBar::UISearchBar() : UISearchBar(CGRectMake(0, 0, 320, kHeight)) {}

UISearchBar::UISearchBar(CGRect frame) : UIView(frame) {
    // Redraw mode makes drawRect repaint when the bar is resized.
    setContentMode(UIViewContentModeRedraw);
    field_ = std::make_shared<UITextField>();
    field_->setBorderStyle(UITextBorderStyleRoundedRect);
    field_->setFont(UIFont::systemFontOfSize(14));
    field_->setClearButtonMode(UITextFieldViewModeWhileEditing);
    field_->setReturnKeyType(UIReturnKeySearch);
    field_->setAutocorrectionType(UITextAutocorrectionTypeNo);
    field_->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    cancelButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    cancelButton_->setTitle("Cancel", UIControlStateNormal);
    cancelButton_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
    cancelButton_->setBackgroundColor(UIColor::colorWithWhite(0.3, 1));
    cancelButton_->layer()->setCornerRadius(5);
    // Hidden until setShowsCancelButton turns it on.
    cancelButton_->setHidden(true);
    fieldDelegate_ = std::make_shared<FieldDelegate>(*this);
    field_->setDelegate(fieldDelegate_);
}

UISearchBar::~UISearchBar() { fieldDelegate_->detach(); }

// The parts and their actions need the bar shared, which it is only once
// made: they are connected when the bar joins a superview, lays out or is
// first edited.
void UISearchBar::connect() {
    // Not yet owned by a shared pointer (inside the constructor, for instance), so nothing is
    // attached. A later call tries again.
    if (weak_from_this().expired()) return;
    if (field_->superview().get() != this) addSubview(field_);
    if (cancelButton_->superview().get() != this) addSubview(cancelButton_);
    // An existing EditingChanged target marks the targets as already added, so repeated calls add
    // no duplicates.
    if (field_->allControlEvents() & UIControlEventEditingChanged) return;
    // The targets capture the delegate weakly, so the controls do not keep it alive.
    std::weak_ptr<FieldDelegate> weakDelegate = fieldDelegate_;
    field_->addTarget(nullptr, "textChanged", [weakDelegate](const std::shared_ptr<NSObject>&, UIEvent*) {
        if (auto d = weakDelegate.lock()) d->textChanged();
    }, UIControlEventEditingChanged);
    cancelButton_->addTarget(nullptr, "cancel", [weakDelegate](const std::shared_ptr<NSObject>&, UIEvent*) {
        if (auto d = weakDelegate.lock()) d->cancelClicked();
    }, UIControlEventTouchUpInside);
}

void UISearchBar::willMoveToSuperview(const std::shared_ptr<UIView>& newSuperview) {
    UIView::willMoveToSuperview(newSuperview);
    connect();
}

std::string UISearchBar::text() const { return field_->text(); }

void UISearchBar::setText(const std::string& text) { field_->setText(text); }

std::string UISearchBar::placeholder() const { return field_->placeholder(); }

void UISearchBar::setPlaceholder(const std::string& placeholder) { field_->setPlaceholder(placeholder); }

void UISearchBar::setShowsCancelButton(bool shows, bool animated) {
    (void)animated;
    showsCancelButton_ = shows;
    // Lays out at once, so the field shrinks or grows in the same call.
    cancelButton_->setHidden(!shows);
    setNeedsLayout();
    layoutIfNeeded();
}

void UISearchBar::setBarStyle(UIBarStyle style) {
    barStyle_ = style;
    setNeedsDisplay();
}

void UISearchBar::setTintColor(const std::shared_ptr<UIColor>& color) {
    tintColor_ = color;
    setNeedsDisplay();
}

bool UISearchBar::isFirstResponder() const { return field_->isFirstResponder(); }

bool UISearchBar::becomeFirstResponder() {
    connect();
    return field_->becomeFirstResponder();
}

bool UISearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }

void UISearchBar::layoutSubviews() {
    connect();
    const CGRect b = bounds();
    CGFloat right = CGRectGetMaxX(b) - kMargin;
    if (showsCancelButton_) {
        // For example, in a bar 320 wide, a button that fits 50 gets width 70 at x 242. The field
        // then runs from 8 to 234, a width of 226, and both are centered at y 7.
        const CGFloat width = std::max<CGFloat>(60, cancelButton_->sizeThatFits(CGSizeZero).width + 20);
        cancelButton_->setFrame(CGRectMake(right - width, b.origin.y + (b.size.height - kFieldHeight) / 2, width,
                                           kFieldHeight));
        right -= width + kMargin;
    }
    field_->setFrame(CGRectMake(b.origin.x + kMargin, b.origin.y + (b.size.height - kFieldHeight) / 2,
                                std::max<CGFloat>(0, right - b.origin.x - kMargin), kFieldHeight));
}

void UISearchBar::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    // A tint color overrides the style. Without one, the default style is a light blue-gray and
    // any other style is near black.
    std::shared_ptr<UIColor> base = tintColor_;
    if (!base)
        base = barStyle_ == UIBarStyleDefault ? UIColor::colorWithRed(0.72, 0.76, 0.80, 1) : UIColor::colorWithWhite(0.1, 1);
    base->setFill();
    context->fillRect(bounds());
    UIColor::colorWithWhite(0, 0.25)->setFill();
    // A 1-point line at 25% black along the bottom edge.
    context->fillRect(CGRectMake(0, bounds().size.height - 1, bounds().size.width, 1));
}

CGSize UISearchBar::sizeThatFits(CGSize size) const {
    // The height is always 44. The width is taken from the argument when it is positive, otherwise
    // from the current bounds.
    return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kHeight);
}
