// The grid screen's answers to the header, the popovers, the forms, the
// error overlay, the gestures guide and the card cells: none of them changes
// the card list itself; the screen edits the list's description and reloads.

#include "common/QDAuthenticationManager.h"
#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDQueryParameter.h"
#include "common/QDQuindaraAPIClient.h"
#include "common/QDSavedPage.h"
#include "platform/graphics/CALayer.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICollectionView.h"
#include "screens/QDAlertView.h"
#include "screens/QDCardGridViewController.h"
#include "screens/QDGridViewCell.h"
#include "screens/QDLoginModalViewController.h"
#include "screens/QDPopoverController.h"
#include "screens/QDProfileModalViewController.h"
#include "screens/QDRegisterModalViewController.h"
#include "screens/QDSavedSearchesModalViewController.h"
#include "screens/QDSubmissionsModalViewController.h"
#include "screens/UIScrollView+CurrentPage.h"
#include "widgets/popover/APPopoverArrowDirection.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

// The back side of a cell that favoriting and double-tapping flip it to.
constexpr long kNotesSide = QDGridViewCell::backNotes;

// The authentication manager is asked at every tap, so a login finished in a form counts from the
// next tap on.
bool hasCredentials() { return QDAuthenticationManager::sharedInstance()->hasCredentials(); }

// A null popover counts as hidden, so callers may pass popovers that have not been created yet.
bool isShown(const std::shared_ptr<APPopoverController>& popover) { return popover && popover->isPopoverVisible(); }

}  // namespace

// MARK: the header

bool QDCardGridViewController::didPressButton(const std::shared_ptr<UIButton>& button, long type) {
    if (gestureOverlay_) {
        // The first-run guide must be read through; the one opened from the
        // site menu gives way to whatever the user asks for.
        if (gestureOverlay_->gestureViewMode() == QDGestureView::kNavigationGuide) return false;
        // In any other mode the overlay is hidden and the press goes on to its button.
        gestureOverlay_->hideView();
    }
    // The popover cases return what showPopover returns: true only when a popover was presented. A
    // second tap that closes it returns false. Buttons that open nothing return false.
    switch (type) {
        case QDGridHeaderButtonSort: return showSortPopoverFrom(button);
        case QDGridHeaderButtonDate: return showTimePeriodPopoverFrom(button);
        case QDGridHeaderButtonSearch: return showSearchPopoverFrom(button);
        case QDGridHeaderButtonPagination: return showPaginationPopoverFrom(button);
        case QDGridHeaderButtonCategories: return showCategoriesPopoverFrom(button);
        case QDGridHeaderButtonHamburger: return showHamburgerPopoverFrom(button);
        case QDGridHeaderButtonFavorites:
            showFavorites();
            return false;
        case QDGridHeaderButtonShare:
            return showSharePopoverFrom(button);
        case QDGridHeaderButtonHome:
            // Home resets the description to the home list, closes whichever popover is open and
            // reloads.
            clearErrorOverlay();
            cardList_->cardListDescription()->home();
            if (isShown(lastPopover_)) dismissPopover(lastPopover_);
            loadData();
            return false;
        default:
            // The share popover comes with the sharing screens.
            return false;
    }
}

// The int overload wraps the page, so both overloads follow the same path.
void QDCardGridViewController::didGoToPage(int page) { didGoToPage(std::optional<int>(page)); }

void QDCardGridViewController::didGoToPage(std::optional<int> page) {
    clearErrorOverlay();
    // Pages arrive counted from 1, since showPopover gives popovers currentPage() + 1, while
    // goToPage counts from 0: page 3 calls goToPage(2). A missing page only clears the overlay and
    // closes the popover.
    if (page) goToPage(long(*page) - 1);
    if (isShown(lastPopover_)) dismissPopover(lastPopover_);
}

// Each choice from a popover follows the same order: clear the error overlay, edit the
// description, reload, then close only that popover.
void QDCardGridViewController::didChangeSortType(int sort) {
    clearErrorOverlay();
    cardList_->cardListDescription()->setSort(sort);
    loadData();
    dismissIfShown(sortPopover_);
}

void QDCardGridViewController::didChangeTimePeriodType(int timePeriod) {
    clearErrorOverlay();
    cardList_->cardListDescription()->setTimePeriod(timePeriod);
    loadData();
    dismissIfShown(timePeriodPopover_);
}

void QDCardGridViewController::didChangeCategory(const std::string& category) {
    clearErrorOverlay();
    auto description = cardList_->cardListDescription();
    // A category choice sets source, sort and time period to fixed values. It replaces every query
    // parameter with the single category, so an earlier search is dropped.
    description->setCardSource(0);
    description->setSort(1);
    description->setTimePeriod(3);
    description->replaceQueryParameters({std::make_shared<QDCategoryQueryParameter>(category)});
    loadData();
    dismissIfShown(categoriesPopover_);
}

void QDCardGridViewController::didChangeCardList(const QDCardListDescription& cardListDescription) {
    clearErrorOverlay();
    // The chosen description is copied into the list's own description object, which stays in
    // place.
    cardList_->cardListDescription()->loadFromCardListDescription(cardListDescription);
    loadData();
    dismissIfShown(searchPopover_);
}

void QDCardGridViewController::didLoadSavedPage(const std::shared_ptr<QDSavedPage>& savedPage) {
    // A null saved page, or one without a description, still reloads the current description.
    if (savedPage && savedPage->cardListDescription())
        cardList_->cardListDescription()->loadFromCardListDescription(*savedPage->cardListDescription());
    loadData();
}

// Retrying reloads with the description unchanged.
void QDCardGridViewController::tryAgain() { loadData(); }

// MARK: the account forms

void QDCardGridViewController::showLogin() {
    // The login form opens with the login fields focused; showForgotLogin opens the same form on
    // recovery.
    presentViewController(std::make_shared<QDLoginModalViewController>(QDLoginModalViewController::kFocusLogin), true);
}

void QDCardGridViewController::showForgotLogin() {
    presentViewController(std::make_shared<QDLoginModalViewController>(QDLoginModalViewController::kFocusRecovery),
                          true);
}

void QDCardGridViewController::showRegister() {
    presentViewController(std::make_shared<QDRegisterModalViewController>(), true);
}

void QDCardGridViewController::showProfile() {
    presentViewController(std::make_shared<QDProfileModalViewController>(), true);
}

void QDCardGridViewController::showSubmissions() {
    presentViewController(std::make_shared<QDSubmissionsModalViewController>(), true);
}

void QDCardGridViewController::showSavedPages() {
    auto form = std::make_shared<QDSavedSearchesModalViewController>();
    // The form's delegate is this screen, so what is picked there comes back here.
    form->setDelegate(self());
    presentViewController(form, true);
}

void QDCardGridViewController::showFavorites() {
    if (isShown(lastPopover_)) dismissPopover(lastPopover_);
    // Favorites rewrites the whole description (sort, period, source, no query parameters) rather
    // than calling home.
    auto description = cardList_->cardListDescription();
    description->setSort(0);
    description->setTimePeriod(3);
    description->setCardSource(1);
    description->clearQueryParameters();
    loadData();
}

void QDCardGridViewController::loadHomepage() {
    // The HUD is put up before the request; loadData follows on every path below.
    PHProgressHUD::showHUDAddedTo(view(), true);
    // Every callback holds the screen weakly, so a reply that arrives after the screen is gone
    // does nothing.
    std::weak_ptr<QDCardGridViewController> weak = self();
    auto showHomeList = [weak] {
        auto screen = weak.lock();
        if (!screen) return;
        screen->cardList_->cardListDescription()->home();
        screen->loadData();
    };
    auto client = QDQuindaraAPIClient::sharedClient();
    // Without an API client, the home list loads at once.
    if (!client) {
        showHomeList();
        return;
    }
    client->homepageSuccess(
        [weak, showHomeList](const QDSavedPagePtr& page) {
            auto screen = weak.lock();
            if (!screen) return;
            // A reply without a page has nothing to show: the home list stands in.
            if (!page || !page->cardListDescription()) {
                showHomeList();
                return;
            }
            screen->cardList_->cardListDescription()->loadFromCardListDescription(*page->cardListDescription());
            screen->loadData();
        },
        [showHomeList](const std::shared_ptr<NSError>&) { showHomeList(); });
}

// MARK: the card cells

void QDCardGridViewController::cardTapped(const std::shared_ptr<QDCard>& card) {
    // Cards without a post URL are ignored. Otherwise the URL is posted as the notification's
    // object for whoever opens embedded pages.
    if (!card || !card->postUrl()) return;
    NSNotificationCenter::defaultCenter()->postNotificationName("OpenInEmbeddedWebView", card->postUrl());
}

void QDCardGridViewController::favoriteTappedForCard(const std::shared_ptr<QDCard>& card, QDGridViewCell& cell) {
    if (!card) return;
    // Without credentials the login form opens and the card is left unchanged.
    if (!hasCredentials()) {
        showLogin();
        return;
    }
    // Unfavoriting does not flip the cell; favoriting flips it to the notes side, animated.
    if (card->isFavorited()) {
        card->setFavorited(false);
        return;
    }
    card->setFavorited(true);
    cell.flipTo(kNotesSide, true);
}

void QDCardGridViewController::cardDoubleTapped(const std::shared_ptr<QDCard>& card, QDGridViewCell& cell) {
    if (!card) return;
    if (!hasCredentials()) {
        showLogin();
        return;
    }
    // A double tap never unfavorites: it favorites when needed and always ends on the notes side.
    if (!card->isFavorited()) card->setFavorited(true);
    cell.flipTo(kNotesSide, true);
}

void QDCardGridViewController::cardDidFlipTo(const std::shared_ptr<QDCard>& card, long side) {
    if (!card) return;
    // The map holds only cards that show a back side, keyed by card id. Flipping to the front
    // removes the entry, and erasing an id that is missing does nothing.
    if (side != QDGridViewCell::front)
        activeCardSides_[card->cardId()] = side;
    else
        activeCardSides_.erase(card->cardId());
}

void QDCardGridViewController::favoriteFailed(const NSNotification& notification) {
    const Value& info = notification.userInfo();
    const Value& cardId = info["cardId"];
    // Visible cells that show the failed card get their icon set to the "favorited" value carried
    // in the notification. Cells that are off screen are not touched.
    if (cardId.isNumber() && gridView_) {
        const bool favorited = info["favorited"].boolValue();
        for (const auto& visible : gridView_->visibleCells()) {
            auto cell = std::dynamic_pointer_cast<QDGridViewCell>(visible);
            if (cell && cell->card() && cell->card()->cardId() == QDCardId(cardId.integerValue()))
                cell->updateFavoritedIcon(favorited);
        }
    }
    // The alert is shown even when the notification carries no numeric card id.
    auto alert = QDAlertView::alertWithTitle("error", "error while setting favorite");
    alert->setCancelButtonWithTitle("ok", nullptr);
    alert->show();
}

// MARK: popovers

std::shared_ptr<APPopoverController> QDCardGridViewController::makePopover(
    const std::shared_ptr<QDPopoverViewController>& content) {
    // Every header popover except the share one is built here; the share popover is built the same
    // way in the sharing code.
    auto popover = QDPopoverController::create(content);
    // The header stays usable while a popover shows.
    popover->setPassthroughViews({headerView_});
    return popover;
}

void QDCardGridViewController::dismissIfShown(const std::shared_ptr<APPopoverController>& popover) {
    if (isShown(popover)) dismissPopover(popover);
}

bool QDCardGridViewController::showSortPopoverFrom(const std::shared_ptr<UIView>& view) {
    // The controller and its popover are made on the first tap and reused afterward, so the same
    // objects come back on each opening. The other show methods follow the same pattern.
    if (!sortController_) {
        sortController_ = std::make_shared<QDSortViewController>();
        sortController_->setDelegate(self());
        sortPopover_ = makePopover(sortController_);
    }
    return showPopover(sortPopover_, view);
}

bool QDCardGridViewController::showTimePeriodPopoverFrom(const std::shared_ptr<UIView>& view) {
    if (!timePeriodController_) {
        timePeriodController_ = std::make_shared<QDTimePeriodViewController>();
        timePeriodController_->setDelegate(self());
        timePeriodPopover_ = makePopover(timePeriodController_);
    }
    return showPopover(timePeriodPopover_, view);
}

bool QDCardGridViewController::showSearchPopoverFrom(const std::shared_ptr<UIView>& view) {
    if (!searchController_) {
        searchController_ = std::make_shared<QDSearchViewController>();
        searchController_->setDelegate(self());
        searchPopover_ = makePopover(searchController_);
    }
    return showPopover(searchPopover_, view);
}

bool QDCardGridViewController::showPaginationPopoverFrom(const std::shared_ptr<UIView>& view) {
    if (!paginationController_) {
        paginationController_ = std::make_shared<QDPaginationPopoverViewController>();
        paginationController_->setDelegate(self());
        paginationPopover_ = makePopover(paginationController_);
    }
    return showPopover(paginationPopover_, view);
}

bool QDCardGridViewController::showCategoriesPopoverFrom(const std::shared_ptr<UIView>& view) {
    if (!categoriesController_) {
        categoriesController_ = std::make_shared<QDCategoriesViewController>();
        categoriesController_->setDelegate(self());
        categoriesPopover_ = makePopover(categoriesController_);
    }
    return showPopover(categoriesPopover_, view);
}

bool QDCardGridViewController::showHamburgerPopoverFrom(const std::shared_ptr<UIView>& view) {
    if (!hamburgerController_) {
        hamburgerController_ = std::make_shared<QDHamburgerPopoverViewController>();
        hamburgerController_->setDelegate(self());
        hamburgerPopover_ = makePopover(hamburgerController_);
    }
    return showPopover(hamburgerPopover_, view);
}

long QDCardGridViewController::headerButtonForContentController(const UIViewController& controller) const {
    // Popover contents are looked up by class name. An unlisted class maps to the hamburger
    // button, which is also the value dismissPopover sets to clear the selection.
    auto button = headerPopoverButtonMap_.find(controller.className());
    return button != headerPopoverButtonMap_.end() ? button->second : QDGridHeaderButtonHamburger;
}

bool QDCardGridViewController::showPopover(const std::shared_ptr<APPopoverController>& popover,
                                           const std::shared_ptr<UIView>& view) {
    // A popover without content, or without an anchor view, is not shown.
    if (!popover || !view || !popover->contentViewController()) return false;
    if (lastPopover_ == popover && popover->isPopoverVisible()) {
        // A second tap on the same button closes its popover.
        dismissPopover(popover, popover);
        return false;
    }
    if (lastPopover_ && lastPopover_ != popover && lastPopover_->isPopoverVisible())
        dismissPopover(lastPopover_, popover);
    lastPopoverViewTarget_ = view;
    lastPopover_ = popover;

    const auto& content = popover->contentViewController();
    auto layer = content->view()->layer();
    // Bounds masking is turned off so the shadow can draw outside the content view.
    layer->setMasksToBounds(false);
    layer->setShadowColor(UIColor::blackColor()->CGColor());
    layer->setShadowOpacity(0.9f);
    layer->setShadowRadius(3.0);
    layer->setShadowOffset(CGSizeMake(0, 0));

    // The parent view takes touches only while a popover is shown; both dismissal paths switch
    // this off again.
    popoverParent_->setUserInteractionEnabled(true);
    popover->setParentView(popoverParent_);
    auto frameContent = std::dynamic_pointer_cast<QDPopoverViewController>(content);
    if (frameContent) popover->setContainerViewProperties(frameContent->generatePopoverProperties());
    popover->setDelegate(self());
    headerView_->setSelectedButton(headerButtonForContentController(*content));
    // The popover gets the list and the page counted from 1, which is why didGoToPage subtracts 1.
    if (frameContent) frameContent->updateViewWithCardList(cardList_, currentPage() + 1);
    // The popover is anchored to the whole button, with its arrow pointing up.
    popover->presentPopoverFromRect(view->bounds(), view, APPopoverArrowDirectionUp, true);
    return true;
}

void QDCardGridViewController::dismissPopover(const std::shared_ptr<APPopoverController>& popover) {
    // Treating the popover as its own successor clears the header's selection.
    dismissPopover(popover, popover);
}

void QDCardGridViewController::dismissPopover(const std::shared_ptr<APPopoverController>& popover,
                                              const std::shared_ptr<APPopoverController>& toShowPopover, bool rotating) {
    if (!popover) return;
    popover->dismissPopoverAnimated(true);
    popoverParent_->setUserInteractionEnabled(false);
    // Only when no other popover takes over does the header lose its selection.
    if (!rotating && toShowPopover == popover) headerView_->setSelectedButton(QDGridHeaderButtonHamburger);
}

void QDCardGridViewController::popoverDidFinish(QDPopoverViewController& popover) {
    // A finish from content that is not the visible popover's content is ignored.
    if (isShown(lastPopover_) && lastPopover_->contentViewController().get() == &popover) dismissPopover(lastPopover_);
}

bool QDCardGridViewController::popoverControllerShouldDismissPopover(APPopoverController&) {
    // A tap outside clears the header's selection before the popover goes; returning true lets it
    // close.
    headerView_->setSelectedButton(QDGridHeaderButtonHamburger);
    return true;
}

void QDCardGridViewController::popoverControllerDidDismissPopover(APPopoverController&) {
    // Once the popover is gone, the parent view stops intercepting input.
    popoverParent_->setUserInteractionEnabled(false);
}
