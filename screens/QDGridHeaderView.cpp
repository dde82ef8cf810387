/*
 * Builds and runs the bar of header buttons over the card grid. create makes the header and then
 * runs build, which makes the buttons, the logo-or-title container and the observers;
 * updateConstraints then lays them out from the view bindings. Which button is selected is kept
 * only as its background colour: setSelectedButton animates colours and selectedButton reads them
 * back. Presses, title taps, page notifications and changes to the list's description all pass
 * through here, either to the delegate or into button titles. On each layout pass, layoutSubviews
 * shows or hides two titles for the orientation.
 */
#include "screens/QDGridHeaderView.h"


#include <locale>
#include <sstream>

#include "common/QDAuthenticationManager.h"
#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDConfiguration.h"
#include "common/QDSort.h"
#include "common/QDTimePeriod.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "screens/QDBiggerButton.h"
#include "screens/UIFont+Quindara.h"
#include "screens/UIImage+Masks.h"

namespace {

// The height of every button and of the container. The container's 44 in the formats below has to
// be changed along with it.
constexpr CGFloat kHeaderHeight = 44;
// The buttons hug their content harder than the container, logo and title (255 is above 249). The
// container therefore takes all the width the buttons leave over.
constexpr UILayoutPriority kButtonHugging = 755;
constexpr UILayoutPriority kStretchHugging = 249;
constexpr UILayoutPriority kCompressionResistance = 750;
constexpr double kColorChangeDuration = 0.3;

// Portrait pins the favourites and share buttons to zero width, so they take no room. Categories
// and search get at least 44 points once layoutSubviews has removed their titles.
const char* const kPortraitButtons =
    "H:|[hamburgerButton(==44)]-1-[containerView]-1-[homeButton(==44)]-1-[sortButton]-1-[dateButton]-1-"
    "[searchButton(>=44)]-1-[paginationButton]-1-[categoriesButton(>=44)][favoritesButton(==0)][shareButton(==0)]|";
// Landscape shows all nine buttons with 1-point gaps. Only share has a fixed width; the others
// take their intrinsic width.
const char* const kLandscapeButtons =
    "H:|[hamburgerButton(==44)]-1-[containerView]-1-[homeButton(==44)]-1-[sortButton]-1-[dateButton]-1-"
    "[searchButton]-1-[paginationButton]-1-[categoriesButton]-1-[favoritesButton]-1-[shareButton(==44)]|";

std::shared_ptr<UIColor> configColor(const char* name) {
    return QDConfiguration::sharedConfiguration()->colorConfigValueForName(name);
}

// Colours compare by value: the settings may hand out equal colours as
// different objects. A missing colour matches nothing, so a settings file
// without the header colours shows no button as selected instead of all.
bool sameColor(const std::shared_ptr<UIColor>& a, const std::shared_ptr<UIColor>& b) {
    return a && b && (a == b || a->isEqual(*b));
}

// Uses the status bar's orientation rather than the device's, so a device lying face up or down
// keeps the layout it had.
bool isLandscape() {
    const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    return orientation == UIInterfaceOrientationLandscapeRight || orientation == UIInterfaceOrientationLandscapeLeft;
}

}  // namespace

// Makes no subviews; build, called from create, does that.
QDGridHeaderView::QDGridHeaderView(CGRect frame) : UIView(frame) {}

QDGridHeaderView::~QDGridHeaderView() = default;

// build needs the header's shared pointer for the targets and observers, so it can only run once
// make_shared has returned.
std::shared_ptr<QDGridHeaderView> QDGridHeaderView::create(CGRect frame) {
    auto header = std::make_shared<QDGridHeaderView>(frame);
    header->build();
    return header;
}

void QDGridHeaderView::build() {
    auto self = sharedFromThis<QDGridHeaderView>();
    // The divider colour shows through the 1-point gaps between the buttons.
    setBackgroundColor(configColor("colorNavHeaderDivider"));
    // These two colours are the whole selection state. selectedButton and setSelectedButton
    // compare each button's background against them.
    selectedButtonBackgroundColor_ = configColor("colorNavHeaderBackgroundSelected");
    nonSelectedButtonBackgroundColor_ = configColor("colorNavHeaderBackground");
    numberFormatter_.setNumberStyle(NSNumberFormatterDecimalStyle);

    std::weak_ptr<QDGridHeaderView> weakSelf = self;
    // The block holds only a weak pointer, so the notification centre does not keep the header
    // alive. The token ends the observation when the header goes.
    pageChangedObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        "PageChanged", nullptr, NSOperationQueue::mainQueue(), [weakSelf](const NSNotification& notification) {
            if (auto header = weakSelf.lock()) header->pageChanged(notification);
        });

    hamburgerButton_ = std::make_shared<UIButton>(CGRectZero, UIButtonTypeCustom);
    hamburgerButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The site-menu button starts with the selected colour. Because it is first in buttons_,
    // selectedButton reports QDGridHeaderButtonHamburger until setSelectedButton is called.
    hamburgerButton_->setBackgroundColor(selectedButtonBackgroundColor_);
    hamburgerButton_->setTag(QDGridHeaderButtonHamburger);
    // Must come after hamburgerButton_ is set, because authenticationChanged returns early while
    // it is null.
    authenticationChanged(QDAuthenticationManager::sharedInstance()->hasCredentials());
    hamburgerButton_->addTarget(self, "buttonTouched:", &QDGridHeaderView::buttonTouched, UIControlEventTouchUpInside);

    // Share, home and favourites are kept in no field of their own. They are reachable only
    // through buttons_, buttonWithTag and the view bindings.
    auto share = createButtonWithTitle(std::nullopt, "header-share", QDGridHeaderButtonShare);
    auto home = createButtonWithTitle(std::nullopt, "header-home", QDGridHeaderButtonHome);
    auto favorites = createButtonWithTitle("favorites", "header-29-heart", QDGridHeaderButtonFavorites);
    categoriesButton_ = createButtonWithTitle("categories", "header-categories", QDGridHeaderButtonCategories);
    // Starts with 99999 written with the locale's grouping, for example "99,999" where commas
    // group. It keeps that until the first PageChanged notification.
    paginationButton_ = createButtonWithTitle(numberFormatter_.stringFromNumber(99999), "header-410-page", QDGridHeaderButtonPagination);
    searchButton_ = createButtonWithTitle("search", "header-06-magnify", QDGridHeaderButtonSearch);
    dateButton_ = createButtonWithTitle("last month", "header-11-clock", QDGridHeaderButtonDate);
    sortButton_ = createButtonWithTitle("most favorited", "header-423-sort-ascending", QDGridHeaderButtonSort);
    // This order decides which button selectedButton reports first. buttons() documents it.
    buttons_ = {hamburgerButton_, share, home, favorites, categoriesButton_,
                paginationButton_, searchButton_, dateButton_, sortButton_};
    for (const auto& button : buttons_) addSubview(button);

    containerView_ = std::make_shared<UIView>(CGRectZero);
    containerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    containerView_->setBackgroundColor(nonSelectedButtonBackgroundColor_);
    containerView_->setContentHuggingPriority(kStretchHugging, UILayoutConstraintAxisHorizontal);
    containerView_->setContentCompressionResistancePriority(kCompressionResistance, UILayoutConstraintAxisHorizontal);
    // Needed for the tap recognizer to receive touches. Taps on the logo or title go to
    // titleTapped.
    containerView_->setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(self, "titleTapped:", &QDGridHeaderView::titleTapped);
    containerView_->addGestureRecognizer(tap);
    addSubview(containerView_);

    logoView_ = std::make_shared<UIImageView>(CGRectZero);
    logoView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The logo is drawn in white from its mask. A missing picture leaves the image view empty.
    if (auto logo = UIImage::imageNamed("logo-title.png"))
        logoView_->setImage(UIImageMasks::newMaskInColor(*logo, UIColor::whiteColor()));
    logoView_->setContentHuggingPriority(kStretchHugging, UILayoutConstraintAxisHorizontal);
    logoView_->setContentCompressionResistancePriority(kCompressionResistance, UILayoutConstraintAxisHorizontal);
    logoView_->setBackgroundColor(nonSelectedButtonBackgroundColor_);
    logoView_->setContentMode(UIViewContentModeLeft);
    containerView_->addSubview(logoView_);

    titleView_ = std::make_shared<UILabel>(CGRectZero);
    titleView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    titleView_->setContentHuggingPriority(kStretchHugging, UILayoutConstraintAxisHorizontal);
    titleView_->setContentCompressionResistancePriority(kCompressionResistance, UILayoutConstraintAxisHorizontal);
    titleView_->setTextColor(UIColor::whiteColor());
    titleView_->setBackgroundColor(UIColor::clearColor());
    titleView_->setTextAlignment(NSTextAlignmentLeft);
    titleView_->setFont(UIFontQuindara::titleFont());
    // The logo shows until the list's description supplies a title (see titleChanged).
    titleView_->setHidden(true);
    containerView_->addSubview(titleView_);

    // The names here must match those in the visual format strings. A name missing from the
    // bindings would make building the constraints fail.
    viewBindings_ = {{"hamburgerButton", hamburgerButton_}, {"titleView", titleView_},
                     {"logoView", logoView_},               {"containerView", containerView_},
                     {"sortButton", sortButton_},           {"dateButton", dateButton_},
                     {"searchButton", searchButton_},       {"paginationButton", paginationButton_},
                     {"categoriesButton", categoriesButton_}, {"favoritesButton", favorites},
                     {"shareButton", share},                {"homeButton", home}};
    // The constraints are built later, in updateConstraints, once the layout pass asks for them.
    setNeedsUpdateConstraints();
}

// Called from build once the header has an owner. Without a shared owner, sharedFromThis yields
// nothing and the button is made without a press target.
std::shared_ptr<QDBiggerButton> QDGridHeaderView::createButtonWithTitle(const std::optional<std::string>& title,
                                                                        const std::string& imageName, long tag) {
    auto button = std::make_shared<QDBiggerButton>(CGRectZero, UIButtonTypeCustom);
    button->setTag(tag);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->setContentHuggingPriority(kButtonHugging, UILayoutConstraintAxisHorizontal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    if (button->titleLabel()) button->titleLabel()->setFont(UIFontQuindara::normalCellFont());
    button->setBackgroundColor(nonSelectedButtonBackgroundColor_);
    setTitle(title, button);
    button->setImage(UIImage::imageNamed(imageName), UIControlStateNormal);
    if (auto self = sharedFromThis<QDGridHeaderView>())
        button->addTarget(self, "buttonTouched:", &QDGridHeaderView::buttonTouched, UIControlEventTouchUpInside);
    return button;
}

// With a title, the image keeps a 5-point left inset and the title sits 10 points after it, with
// 10 points of extra width. Without one, the image is centred with 10 points on each side. An
// empty string given as a title still counts as a title.
void QDGridHeaderView::setTitle(const std::optional<std::string>& title, const std::shared_ptr<UIButton>& button) {
    if (!button) return;
    button->setTitle(title.value_or(""), UIControlStateNormal);
    auto bigger = std::dynamic_pointer_cast<QDBiggerButton>(button);
    if (title) {
        if (bigger) bigger->setExtraWidth(10);
        button->setContentEdgeInsets(UIEdgeInsetsMake(0, 5, 0, 10));
        button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 0));
    } else {
        if (bigger) bigger->setExtraWidth(0);
        button->setContentEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 10));
        button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 0));
    }
    // Makes Auto Layout measure the button's width again for the new title and insets.
    button->invalidateIntrinsicContentSize();
}

// The colour changes over 0.3 s; the button and colour are captured by value for the animation
// block.
void QDGridHeaderView::changeButton(const std::shared_ptr<UIButton>& button,
                                    const std::shared_ptr<UIColor>& backgroundColor) {
    if (!button) return;
    UIView::animateWithDuration(kColorChangeDuration, [button, backgroundColor] {
        button->setBackgroundColor(backgroundColor);
    });
}

void QDGridHeaderView::authenticationChanged(bool loggedIn) {
    if (!hamburgerButton_) return;
    hamburgerButton_->setImage(UIImage::imageNamed(loggedIn ? "header-loggedin" : "header-loggedout"),
                               UIControlStateNormal);
}

// Returns the first button, in buttons_ order, whose background equals the selected colour.
long QDGridHeaderView::selectedButton() const {
    for (const auto& button : buttons_)
        if (sameColor(button->backgroundColor(), selectedButtonBackgroundColor_)) return button->tag();
    return QDGridHeaderButtonNone;
}

// Only buttons whose colour has to change are animated. A button showing neither configured colour
// is left as it is. setSelectedButton(QDGridHeaderButtonNone) unmarks every button, since no
// button has tag 0.
void QDGridHeaderView::setSelectedButton(long tag) {
    for (const auto& button : buttons_) {
        if (button->tag() == tag) {
            if (sameColor(button->backgroundColor(), nonSelectedButtonBackgroundColor_))
                changeButton(button, selectedButtonBackgroundColor_);
        } else if (sameColor(button->backgroundColor(), selectedButtonBackgroundColor_)) {
            changeButton(button, nonSelectedButtonBackgroundColor_);
        }
    }
}

std::shared_ptr<UIButton> QDGridHeaderView::buttonWithTag(long tag) const {
    for (const auto& button : buttons_)
        if (button->tag() == tag) return button;
    return nullptr;
}

// The delegate receives the tag as the button type. Without a delegate the press is dropped.
void QDGridHeaderView::buttonTouched(const std::shared_ptr<UIButton>& button) {
    auto delegate = delegate_.lock();
    if (!delegate || !button) return;
    delegate->didPressButton(button, button->tag());
}

// Tapping the logo or title always asks for page 1.
void QDGridHeaderView::titleTapped() {
    if (auto delegate = delegate_.lock()) delegate->didGoToPage(1);
}

void QDGridHeaderView::setCardList(const std::shared_ptr<QDCardList>& cardList) {
    // Dropping the tokens stops following the previous description.
    descriptionObservers_.clear();
    cardList_ = cardList;
    // A list without a description leaves the button titles as they are and observes nothing.
    if (!cardList_ || !cardList_->cardListDescription()) return;
    sortChanged();
    timePeriodChanged();
    observeDescription();
}

// Each observation holds a weak pointer and a member-function pointer. Clearing
// descriptionObservers_ in setCardList ends all three.
void QDGridHeaderView::observeDescription() {
    const auto& description = cardList_->cardListDescription();
    std::weak_ptr<QDGridHeaderView> weakSelf = sharedFromThis<QDGridHeaderView>();
    auto follow = [&](const char* key, void (QDGridHeaderView::*changed)()) {
        descriptionObservers_.push_back(
            description->addObserver(key, NSKeyValueObservingOptionNone, [weakSelf, changed](const KVOChange&) {
                // The change record is ignored; each handler reads the current value from the
                // description.
                if (auto header = weakSelf.lock()) ((*header).*changed)();
            }));
    };
    follow("sort", &QDGridHeaderView::sortChanged);
    follow("timePeriod", &QDGridHeaderView::timePeriodChanged);
    follow("title", &QDGridHeaderView::titleChanged);
}

void QDGridHeaderView::sortChanged() {
    // The guard covers a list or description that went away after the observation began.
    if (!cardList_ || !cardList_->cardListDescription()) return;
    setTitle(QDSort::stringForSortType(cardList_->cardListDescription()->sort()), sortButton_);
}

void QDGridHeaderView::timePeriodChanged() {
    if (!cardList_ || !cardList_->cardListDescription()) return;
    setTitle(QDTimePeriod::stringForTimePeriodType(cardList_->cardListDescription()->timePeriod()), dateButton_);
}

// A non-null title replaces the logo. For example, a change from "Art" to "Art" while the title is
// shown returns early, and a null title brings the logo back only if it was hidden.
void QDGridHeaderView::titleChanged() {
    if (!cardList_ || !cardList_->cardListDescription()) return;
    const auto title = cardList_->cardListDescription()->title();
    if (title) {
        if (!titleView_->isHidden() && titleView_->text() == *title) return;
        titleView_->setText(*title);
        titleView_->setHidden(false);
        logoView_->setHidden(true);
    } else {
        if (!logoView_->isHidden()) return;
        logoView_->setHidden(false);
        titleView_->setHidden(true);
    }
}

void QDGridHeaderView::pageChanged(const NSNotification& notification) {
    // Anything but a page number leaves the shown page as it is.
    if (!notification.userInfo().isNumber()) return;
    // A user info of 1234 shows as "1,234" where commas group. The width is measured again on the
    // next line so the bar can grow or shrink.
    paginationButton_->setTitle(numberFormatter_.stringFromNumber(notification.userInfo().integerValue()).value_or(""),
                                UIControlStateNormal);
    paginationButton_->invalidateIntrinsicContentSize();
}

// The container's constraints and the header's vertical constraints depend on no state, so they
// are built once; the empty checks keep them from being added twice.
void QDGridHeaderView::updateConstraints() {
    if (containerViewConstraints_.empty()) {
        // The logo and title are pinned to the same edges 10 points from the left and overlap;
        // titleChanged keeps just one visible.
        for (const char* format : {"H:|-10-[logoView]|", "V:|[logoView]|", "H:|-10-[titleView]|", "V:|[titleView]|"}) {
            auto made = NSLayoutConstraint::constraintsWithVisualFormat(format, NSLayoutFormatOptions(0), {},
                                                                        viewBindings_);
            containerViewConstraints_.insert(containerViewConstraints_.end(), made.begin(), made.end());
        }
        containerView_->addConstraints(containerViewConstraints_);
    }
    auto self = sharedFromThis<QDGridHeaderView>();
    if (selfConstraints_.empty()) {
        selfConstraints_ = NSLayoutConstraint::constraintsWithVisualFormat("V:|[containerView(==44)]",
                                                                           NSLayoutFormatOptions(0), {}, viewBindings_);
        for (const auto& button : buttons_) {
            // Each button's top is pinned to the header's top, and its height is fixed at
            // kHeaderHeight.
            selfConstraints_.push_back(NSLayoutConstraint::constraintWithItem(
                button, NSLayoutAttributeTop, NSLayoutRelationEqual, self, NSLayoutAttributeTop, 1, 0));
            selfConstraints_.push_back(NSLayoutConstraint::constraintWithItem(
                button, NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr, NSLayoutAttributeNotAnAttribute, 1,
                kHeaderHeight));
        }
        addConstraints(selfConstraints_);
    }
    // The previous orientation's row must go before the new one is added, or the two sets of
    // widths would conflict.
    removeConstraints(selfHorizontalConstraints_);
    selfHorizontalConstraints_ = NSLayoutConstraint::constraintsWithVisualFormat(
        isLandscape() ? kLandscapeButtons : kPortraitButtons, NSLayoutFormatOptions(0), {}, viewBindings_);
    addConstraints(selfHorizontalConstraints_);
    // UIKit requires the superclass call at the end of updateConstraints.
    UIView::updateConstraints();
}

void QDGridHeaderView::layoutSubviews() {
    // Portrait has no room for these two titles.
    const bool landscape = isLandscape();
    // Titles are set only when they disagree with the orientation, so most layout passes change
    // nothing. For example, after a turn to portrait, categories still reads "categories", so both
    // titles are removed. Search's title follows the check made on categories.
    if (landscape != (categoriesButton_->titleForState(UIControlStateNormal) != "")) {
        setTitle(landscape ? std::optional<std::string>("categories") : std::nullopt, categoriesButton_);
        setTitle(landscape ? std::optional<std::string>("search") : std::nullopt, searchButton_);
    }
    UIView::layoutSubviews();
}
