/*
 * Builds the go-to-page row in code with auto layout and refreshes its page count from the card
 * list handed over before opening. It lets only digits into the field and turns "go" or Return
 * into a delegate call with the parsed page. The subviews exist only after loadView, so
 * updateViewWithCardList forces the view to load before it touches the count label.
 */
#include "screens/QDPaginationPopoverViewController.h"

#include <algorithm>
#include <cmath>

#include "common/QDCardList.h"
#include "common/QDConfiguration.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/NSLayoutConstraint.h"
#include "platform/ui/UILabel.h"
#include "screens/QDCustomButton.h"
#include "screens/UIFont+Quindara.h"

namespace {

// Controls sit 7 points down and are 30 high, which leaves 7 below them (7 + 30 + 7 = 44).
constexpr CGFloat kRowHeight = 44;
constexpr CGFloat kControlTop = 7;
constexpr CGFloat kControlHeight = 30;

// The colour is read from the shared configuration on every call; the root, the label and the
// count label each ask for it separately.
std::shared_ptr<UIColor> rowBackground() {
    return QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorPaginationBackground");
}

}  // namespace

QDPaginationPopoverViewController::QDPaginationPopoverViewController() {
    // Decimal style formats the page count with the locale's digit grouping.
    numberFormatter_.setNumberStyle(NSNumberFormatterDecimalStyle);
}

// Example: 25 cards give 25 / 12 = 2.08, rounded up to 3 pages; 0 cards give 0, shown as "of 0".
long QDPaginationPopoverViewController::pageCountForCardCount(long count) {
    return long(std::ceil(double(count) / double(kCardsPerScreenPage)));
}

void QDPaginationPopoverViewController::loadView() {
    const CGFloat width = popoverWidth();
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, kRowHeight));
    root->setBackgroundColor(rowBackground());

    label_ = std::make_shared<UILabel>(CGRectZero);
    label_->setText("go to page");
    label_->setFont(UIFontQuindara::normalCellFont());
    label_->setTextAlignment(NSTextAlignmentRight);
    label_->setTextColor(UIColor::whiteColor());
    label_->setBackgroundColor(rowBackground());

    textField_ = std::make_shared<UITextField>(CGRectZero);
    // sharedFromThis needs the controller to be owned by a shared_ptr, which is why it must be
    // made with std::make_shared.
    textField_->setDelegate(sharedFromThis<QDPaginationPopoverViewController>());
    textField_->setFont(UIFontQuindara::normalCellFont());
    textField_->setReturnKeyType(UIReturnKeyGo);
    // The phone pad can still type symbols; textFieldShouldChangeCharactersInRange refuses them.
    textField_->setKeyboardType(UIKeyboardTypePhonePad);
    textField_->setBackgroundColor(UIColor::whiteColor());
    textField_->setBorderStyle(UITextBorderStyleRoundedRect);
    textField_->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    textField_->setTextAlignment(NSTextAlignmentCenter);

    pageCountLabel_ = std::make_shared<UILabel>(CGRectZero);
    pageCountLabel_->setFont(UIFontQuindara::normalCellFont());
    pageCountLabel_->setText("of 1");
    pageCountLabel_->setTextColor(UIColor::whiteColor());
    pageCountLabel_->setBackgroundColor(rowBackground());

    auto button = std::make_shared<QDCustomButton>(CGRectZero, 0);
    if (button->titleLabel()) button->titleLabel()->setFont(UIFontQuindara::normalCellFont());
    button->setTitle("go", UIControlStateNormal);
    // The selector name and the member pointer both name didPressGoButton, and the two must stay
    // in step.
    button->addTarget(sharedFromThis<QDPaginationPopoverViewController>(), "didPressGoButton:",
                      &QDPaginationPopoverViewController::didPressGoButton, UIControlEventTouchUpInside);
    button_ = button;

    // These keys are the names used in the visual format string below, so renaming one means
    // changing the format too. std::map iterates in key order, so the subviews are added as
    // button, label, pageCountLabel, textField.
    const std::map<std::string, std::shared_ptr<UIView>> views{
        {"label", label_}, {"textField", textField_}, {"pageCountLabel", pageCountLabel_}, {"button", button_}};
    for (const auto& [name, view] : views) {
        // With autoresizing translation off, only the constraints below place these views.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(view);
    }
    setView(root);
    setContentSizeForViewInPopover(CGSizeMake(width, kRowHeight));

    // The fixed parts add up to 10+70+10+90+10+70+10+44+10 = 324, exactly popoverWidth. At that
    // width the flexible gap before the button is its minimum of 10.
    root->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
        "H:|-10-[label(==70)]-10-[textField(==90)]-10-[pageCountLabel(==70)]-(>=10)-[button(==44)]-10-|",
        NSLayoutFormatAlignAllCenterY, {}, views));
    // Every control is pinned 7 points below the row's top and is 30 points high.
    for (const auto& [name, view] : views) {
        root->addConstraint(NSLayoutConstraint::constraintWithItem(view, NSLayoutAttributeTop, NSLayoutRelationEqual,
                                                                   root, NSLayoutAttributeTop, 1, kControlTop));
        root->addConstraint(NSLayoutConstraint::constraintWithItem(view, NSLayoutAttributeHeight, NSLayoutRelationEqual,
                                                                   nullptr, NSLayoutAttributeNotAnAttribute, 1,
                                                                   kControlHeight));
    }
    // These priorities sit just past the defaults (250 hugging, 750 resistance), so the field
    // stretches or shrinks first and the count label keeps its text.
    textField_->setContentHuggingPriority(249, UILayoutConstraintAxisHorizontal);
    pageCountLabel_->setContentCompressionResistancePriority(751, UILayoutConstraintAxisHorizontal);
}

void QDPaginationPopoverViewController::updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long) {
    // This loads the view if needed, so pageCountLabel_ exists before it is written.
    view();
    // A null list counts as 0 cards and shows "of 0".
    const long pages = pageCountForCardCount(cardList ? cardList->count() : 0);
    // If formatting yields nothing, the label reads "of " alone.
    pageCountLabel_->setText("of " + numberFormatter_.stringFromNumber(Value(int64_t(pages))).value_or(""));
}

void QDPaginationPopoverViewController::viewWillAppear(bool animated) {
    QDPopoverViewController::viewWillAppear(animated);
    if (textField_) textField_->setText("");
}

void QDPaginationPopoverViewController::viewDidAppear(bool animated) {
    QDPopoverViewController::viewDidAppear(animated);
    // The keyboard comes up at once.
    if (textField_) textField_->becomeFirstResponder();
}

bool QDPaginationPopoverViewController::textFieldShouldChangeCharactersInRange(UITextField&, NSRange,
                                                                               const std::string& replacement) {
    // An empty replacement (a deletion) passes because all_of holds on an empty range. Pasted text
    // with any non-digit is refused as a whole.
    return std::all_of(replacement.begin(), replacement.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool QDPaginationPopoverViewController::textFieldShouldReturn(UITextField&) {
    didPressGoButton();
    return true;
}

void QDPaginationPopoverViewController::didPressGoButton() {
    // The delegate is held weakly; once it is gone, "go" does nothing.
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // An empty field, or one holding 0, gives 0, which goes to the delegate as nullopt.
    const int page = textField_ ? NSString::intValue(textField_->text()) : 0;
    delegate->didGoToPage(page >= 1 ? std::optional<int>(page) : std::nullopt);
}
