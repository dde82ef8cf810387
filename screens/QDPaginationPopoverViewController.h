#pragma once
// The go-to-page popover behind the header's page button: one 324 × 44 row
// with "go to page", a number field, the list's page count ("of" and the
// number of screen pages of twelve cards) and a "go" button. The field takes
// digits only; "go" or the Return key hands the typed page (1-based) to the
// delegate, the grid screen, or no page when the field holds none of 1 or
// more. Pages past the end are the grid's to refuse. Every opening empties
// the field, shows the page count of that moment and focuses the field.
//
// Main thread only; made with std::make_shared; the view is built on first use.

#include <memory>
#include <optional>

#include "platform/foundation/NSNumberFormatter.h"
#include "platform/ui/UITextField.h"
#include "screens/QDPopoverViewController.h"

class UIButton;
class UILabel;

class QDPaginationPopoverViewControllerDelegate {
public:
    virtual ~QDPaginationPopoverViewControllerDelegate() = default;
    // nullopt: the field held no page of 1 or more.
    virtual void didGoToPage(std::optional<int> page) = 0;
};

class QDPaginationPopoverViewController final : public QDPopoverViewController, public UITextFieldDelegate {
public:
    static constexpr long kCardsPerScreenPage = 12;

    QDPaginationPopoverViewController();

    std::shared_ptr<QDPaginationPopoverViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDPaginationPopoverViewControllerDelegate>& delegate) { delegate_ = delegate; }

    CGFloat popoverWidth() const override { return 324; }
    // Screen pages of a list of `count` cards: ceil(count / 12).
    static long pageCountForCardCount(long count);

    const std::shared_ptr<UITextField>& textField() const { return textField_; }
    const std::shared_ptr<UILabel>& pageCountLabel() const { return pageCountLabel_; }
    const std::shared_ptr<UIButton>& goButton() const { return button_; }

    void loadView() override;
    // Shows the page count of the list; the page is not used.
    void updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long page) override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Digits only; a deletion passes.
    bool textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(UITextField& field) override;
    void didPressGoButton();

private:
    std::weak_ptr<QDPaginationPopoverViewControllerDelegate> delegate_;
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UITextField> textField_;
    std::shared_ptr<UILabel> pageCountLabel_;
    std::shared_ptr<UIButton> button_;
    NSNumberFormatter numberFormatter_;
};
