#pragma once
// The 44-point bar across the top of the card grid: the site-menu button, the
// site logo or the current list's title, and one button per header action
// (home, sort, time period, search, go to page, categories, favourites,
// share). It shows the sort, time period, page and title of the grid's card
// list, marks the button whose popover is open, and hands every press to its
// delegate (the grid screen), which opens the popovers or acts at once.
//
// Each button's tag is also the button type handed to the delegate (the
// QDGridHeaderButton values). The header observes its list's description
// and the "PageChanged" notification (a page number, counted from 1, as the
// notification's user info) until it is destroyed or given another list.
//
// Made with create(); holds its delegate weakly and its card list strongly.
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSNumberFormatter.h"
#include "platform/ui/UIView.h"

class QDBiggerButton;
class QDCardList;
class UIButton;
class UIColor;
class UIImageView;
class UILabel;

// The header's buttons by tag.
enum QDGridHeaderButton : long {
    QDGridHeaderButtonNone = 0,
    QDGridHeaderButtonSort = 1,
    QDGridHeaderButtonDate = 2,
    QDGridHeaderButtonSearch = 3,
    QDGridHeaderButtonPagination = 4,
    QDGridHeaderButtonCategories = 5,
    QDGridHeaderButtonFavorites = 6,
    QDGridHeaderButtonShare = 7,
    QDGridHeaderButtonHamburger = 8,
    QDGridHeaderButtonHome = 9,
};

class QDGridHeaderViewDelegate {
public:
    virtual ~QDGridHeaderViewDelegate() = default;
    // A header button was pressed; `type` is its tag. The header ignores the answer.
    virtual bool didPressButton(const std::shared_ptr<UIButton>& button, long type) = 0;
    // The logo or title was tapped: go to `page` (counted from 1).
    virtual void didGoToPage(int page) = 0;
};

class QDGridHeaderView : public UIView {
public:
    // Use create(): the buttons and observers need the header's shared pointer.
    explicit QDGridHeaderView(CGRect frame);
    ~QDGridHeaderView() override;
    static std::shared_ptr<QDGridHeaderView> create(CGRect frame);

    std::shared_ptr<QDGridHeaderViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDGridHeaderViewDelegate>& delegate) { delegate_ = delegate; }

    const std::shared_ptr<QDCardList>& cardList() const { return cardList_; }
    // Shows the list's sort and time period and follows its description;
    // nullptr stops following the previous list and leaves the titles as they are.
    void setCardList(const std::shared_ptr<QDCardList>& cardList);

    // The site-menu button's picture for the login state.
    void authenticationChanged(bool loggedIn);

    // The tag of the first selected button in the order of buttons(); 0 for none.
    long selectedButton() const;
    // Marks the button with `tag` and unmarks the others (a tag no button has
    // unmarks them all).
    void setSelectedButton(long tag);

    // A header button: white title in the normal cell font, the picture named
    // `imageName`, the non-selected background, pressing it calls buttonTouched.
    std::shared_ptr<QDBiggerButton> createButtonWithTitle(const std::optional<std::string>& title,
                                                          const std::string& imageName, long tag);
    // The title and the insets that go with having one or not.
    void setTitle(const std::optional<std::string>& title, const std::shared_ptr<UIButton>& button);
    void changeButton(const std::shared_ptr<UIButton>& button, const std::shared_ptr<UIColor>& backgroundColor);

    void buttonTouched(const std::shared_ptr<UIButton>& button);
    void titleTapped();

    // The nine buttons: hamburger, share, home, favourites, categories,
    // pagination, search, date, sort.
    const std::vector<std::shared_ptr<UIButton>>& buttons() const { return buttons_; }
    // nullptr for a tag no button has.
    std::shared_ptr<UIButton> buttonWithTag(long tag) const;
    const std::shared_ptr<UIButton>& hamburgerButton() const { return hamburgerButton_; }
    const std::shared_ptr<QDBiggerButton>& categoriesButton() const { return categoriesButton_; }
    const std::shared_ptr<QDBiggerButton>& paginationButton() const { return paginationButton_; }
    const std::shared_ptr<QDBiggerButton>& searchButton() const { return searchButton_; }
    const std::shared_ptr<QDBiggerButton>& dateButton() const { return dateButton_; }
    const std::shared_ptr<QDBiggerButton>& sortButton() const { return sortButton_; }
    const std::shared_ptr<UIView>& containerView() const { return containerView_; }
    const std::shared_ptr<UIImageView>& logoView() const { return logoView_; }
    const std::shared_ptr<UILabel>& titleView() const { return titleView_; }
    const NSLayoutViews& viewBindings() const { return viewBindings_; }
    const std::shared_ptr<UIColor>& selectedButtonBackgroundColor() const { return selectedButtonBackgroundColor_; }
    const std::shared_ptr<UIColor>& nonSelectedButtonBackgroundColor() const {
        return nonSelectedButtonBackgroundColor_;
    }

    // Writes page numbers with the current locale's thousands grouping.
    const NSNumberFormatter& numberFormatter() const { return numberFormatter_; }

    void updateConstraints() override;
    void layoutSubviews() override;

private:
    void build();
    void observeDescription();
    void sortChanged();
    void timePeriodChanged();
    void titleChanged();
    void pageChanged(const NSNotification& notification);

    std::weak_ptr<QDGridHeaderViewDelegate> delegate_;
    std::shared_ptr<QDCardList> cardList_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
    std::shared_ptr<UIButton> hamburgerButton_;
    std::shared_ptr<QDBiggerButton> categoriesButton_;
    std::shared_ptr<QDBiggerButton> paginationButton_;
    std::shared_ptr<QDBiggerButton> searchButton_;
    std::shared_ptr<QDBiggerButton> dateButton_;
    std::shared_ptr<QDBiggerButton> sortButton_;
    std::shared_ptr<UIView> containerView_;
    std::shared_ptr<UIImageView> logoView_;
    std::shared_ptr<UILabel> titleView_;
    NSLayoutViews viewBindings_;
    std::vector<std::shared_ptr<NSLayoutConstraint>> containerViewConstraints_;
    std::vector<std::shared_ptr<NSLayoutConstraint>> selfConstraints_;
    std::vector<std::shared_ptr<NSLayoutConstraint>> selfHorizontalConstraints_;
    std::shared_ptr<UIColor> selectedButtonBackgroundColor_;
    std::shared_ptr<UIColor> nonSelectedButtonBackgroundColor_;
    std::vector<KVOToken> descriptionObservers_;
    NSNotificationToken pageChangedObserver_;
    NSNumberFormatter numberFormatter_;
};
