/*
 * Runs the paged card grid screen. The constructor makes the card list with a relay as its loader
 * delegate and watches the list's count and pages. loadView builds the header, the grid, the
 * popover parent and the status bar strip, and viewDidLoad must follow it: it subscribes to
 * notifications and calls loadData, which uses the grid. Arriving server pages become card indexes
 * that refresh visible cells at once, or wait in itemPathsToUpdateAfterDrag_ until scrolling ends.
 * didChangePageTo announces each page and pulls the grid back from the page limits. Failures map
 * to error overlay types, and keyboard changes lift or lower the grid through keyboardOffset_ and
 * originalFrame_.
 */
#include "screens/QDCardGridViewController.h"

#include <cmath>

#include "analytics/MTMetrics.h"
#include "common/QDAuthenticationManager.h"
#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDConfiguration.h"
#include "networking/http/NetkitErrors.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSNotificationQueue.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/NSFoundationVersion.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UIKeyboard.h"
#include "screens/QDAlertView.h"
#include "screens/QDCollectionViewLayout.h"
#include "screens/QDGridViewCell.h"
#include "screens/QDMessageChecker.h"
#include "screens/UIApplication+AppDimensions.h"
#include "screens/UIScrollView+CurrentPage.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

// Height of the header band; the grid and the popover parent get the view's height minus this.
constexpr CGFloat kHeaderHeight = 44;
// Each grid cell is a square of this side, handed to the layout in loadView.
constexpr CGFloat kCellSide = 220;
constexpr const char* kCellIdentifier = "QDGridViewCell";
// User defaults flag: once set after the first appearance, the navigation guide is not shown
// automatically again.
constexpr const char* kGestureGuideShownKey = "GestureGuideShown";
// Posted through the notification queue by textFieldEditorChanged and observed in viewDidLoad, so
// both ends must use this same name.
constexpr const char* kCoalescedEditorChanged = "CoalescedTextFieldEditorChanged";
constexpr const char* kFavoritesErrorDomain = "quindara";
// Compared with an error's own code and with an HTTP reply's status code.
constexpr long kServiceUnavailable = 503;
// The card source value that marks the list as the user's favourites.
constexpr int kFavoritesSource = 1;
// The landscape limit counted from 0: a grid further out stays upright.
constexpr long kLandscapeLimitPageIndex = QDCardGridViewController::kLandscapePageLimit - 1;

// May return null; every caller checks before use.
std::shared_ptr<MTTracker> tracker() { return MTMetrics::sharedInstance()->defaultTracker(); }

// An outage: an error coded 503, or the HTTP stack's refusal of a 503 reply
// (which carries its own code and keeps the reply beside it).
bool isServiceUnavailable(const NSError& error) {
    if (error.code() == kServiceUnavailable) return true;
    if (error.domain() != NetkitErrorDomain) return false;
    // When there is no response, the check below fails and the error is not treated as an outage.
    auto response = error.userInfo()[NetkitOperationFailingURLResponseErrorKey].objectAs<NSHTTPURLResponse>();
    return response && response->statusCode() == kServiceUnavailable;
}

}  // namespace

// Hands the list's failures to the screen. The list takes its delegate at
// once, when the screen is being made and has no shared pointer of its own
// yet; the screen owns the relay, so the relay never outlives it.
class QDCardGridViewController::LoaderRelay final : public QDCardListLoaderDelegate {
public:
    // Holds a plain reference; the screen's ownership of the relay keeps this reference valid.
    explicit LoaderRelay(QDCardGridViewController& screen) : screen_(screen) {}
    void loadFailure(const std::shared_ptr<NSError>& error) override { screen_.loadFailure(error); }

private:
    QDCardGridViewController& screen_;
};

// loaderRelay_ is declared before cardList_, so the relay exists when the list is made with it;
// reordering those declarations would hand the list a null delegate.
QDCardGridViewController::QDCardGridViewController(std::string nibName, std::shared_ptr<NSBundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)),
      loaderRelay_(std::make_shared<LoaderRelay>(*this)),
      cardList_(std::make_shared<QDCardList>(loaderRelay_)),
      headerPopoverButtonMap_{{"QDTimePeriodViewController", QDGridHeaderButtonDate},
                              {"QDSearchViewController", QDGridHeaderButtonSearch},
                              {"QDSortViewController", QDGridHeaderButtonSort},
                              {"QDPaginationPopoverViewController", QDGridHeaderButtonPagination},
                              {"QDCategoriesViewController", QDGridHeaderButtonCategories},
                              {"QDSharePopoverViewController", QDGridHeaderButtonShare}} {
    // Uses this rather than self(), because no shared pointer owns the screen during construction.
    observeList();
}

// Members die in reverse declaration order: the observation tokens before cardList_, and
// loaderRelay_ last, after the list that refers to it.
QDCardGridViewController::~QDCardGridViewController() = default;

// Valid only once a shared pointer owns the screen, so it must not be called from the constructor.
std::shared_ptr<QDCardGridViewController> QDCardGridViewController::self() {
    return sharedFromThis<QDCardGridViewController>();
}

// The header is pushed down by this band; loadView adds the coloured strip only when it is above
// 0.
CGFloat QDCardGridViewController::statusBarBandHeight() {
    return isOlderSystemFoundationVersion(NSFoundationVersionNumber()) ? 0 : 20;
}

// 0 before loadView has made the grid.
long QDCardGridViewController::currentPage() const {
    return gridView_ ? UIScrollViewCurrentPage::currentPage(*gridView_) : 0;
}

bool QDCardGridViewController::isLandscape() const {
    return UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
}

// MARK: the view

void QDCardGridViewController::loadView() {
    UIViewController::loadView();
    auto root = view();
    root->setBackgroundColor(UIColor::clearColor());
    const CGFloat width = root->bounds().size.width;
    const CGFloat height = root->bounds().size.height - kHeaderHeight;
    const CGFloat top = statusBarBandHeight();
    // The screen is delegate to both the header and the grid; a comment in the class declaration
    // says such links are weak.
    auto screen = self();

    headerView_ = QDGridHeaderView::create(CGRectMake(0, top, width, kHeaderHeight));
    headerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    headerView_->setDelegate(screen);
    headerView_->setCardList(cardList_);
    root->addSubview(headerView_);

    auto layout = std::make_shared<QDCollectionViewLayout>();
    layout->setCellSize(CGSizeMake(kCellSide, kCellSide));

    // Placed at the header's y for now; viewWillLayoutSubviews moves it below the header on the
    // first layout pass.
    gridView_ = std::make_shared<UICollectionView>(CGRectMake(0, top, width, height), layout);
    // The identifier registered here is the one cellForItemAtIndexPath dequeues with.
    gridView_->registerClassForCellWithReuseIdentifier([](CGRect frame) { return QDGridViewCell::create(frame); },
                                                       kCellIdentifier);
    gridView_->setDataSource(screen);
    gridView_->setDelegate(screen);
    gridView_->setShowsHorizontalScrollIndicator(false);
    // The pattern background is set only when the texture image is found.
    if (auto texture = UIImage::imageNamed("bg_texture")) gridView_->setBackgroundColor(UIColor::colorWithPatternImage(texture));
    // Below the header in stacking order, so the header draws over the grid.
    root->insertSubviewBelow(gridView_, headerView_);

    // Holds popovers below the header; with interaction off, touches on its empty area pass
    // through to the grid.
    popoverParent_ = std::make_shared<UIView>(CGRectMake(0, top + kHeaderHeight, width, height));
    popoverParent_->setUserInteractionEnabled(false);
    root->insertSubviewAbove(popoverParent_, gridView_);

    // Fills the status bar band from y 0 to 20, only on systems where statusBarBandHeight is not
    // 0.
    if (top > 0) {
        statusBarStrip_ = std::make_shared<UIView>(CGRectMake(0, 0, width, 20));
        statusBarStrip_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        statusBarStrip_->setBackgroundColor(
            QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorNavHeaderDivider"));
        root->insertSubviewAbove(statusBarStrip_, popoverParent_);
    }
}

void QDCardGridViewController::viewDidLoad() {
    // Observers hold a weak pointer, so they neither keep the screen alive nor call into one that
    // is gone.
    std::weak_ptr<QDCardGridViewController> weak = self();
    auto center = NSNotificationCenter::defaultCenter();
    // Turns a member handler into an observer block that does nothing once the screen is gone.
    auto forward = [weak](void (QDCardGridViewController::*handler)(const NSNotification&)) {
        return [weak, handler](const NSNotification& notification) {
            if (auto screen = weak.lock()) ((*screen).*handler)(notification);
        };
    };
    // Only this observer names the main queue; the others pass no queue and run on whichever
    // thread posts the notification.
    observers_.push_back(center->addObserverForName("AuthenticationChanged", nullptr, NSOperationQueue::mainQueue(),
                                                    [weak](const NSNotification&) {
                                                        if (auto screen = weak.lock()) screen->authenticationChanged();
                                                    }));
    observers_.push_back(center->addObserverForName(UIKeyboardWillChangeFrameNotification, nullptr, nullptr,
                                                    forward(&QDCardGridViewController::keyboardWillChange)));
    observers_.push_back(center->addObserverForName("CardTextFieldEditorChanged", nullptr, nullptr,
                                                    forward(&QDCardGridViewController::textFieldEditorChanged)));
    observers_.push_back(center->addObserverForName(kCoalescedEditorChanged, nullptr, nullptr,
                                                    forward(&QDCardGridViewController::coalescedTextFieldEditorChanged)));
    observers_.push_back(center->addObserverForName("FavoriteFailed", nullptr, nullptr,
                                                    forward(&QDCardGridViewController::favoriteFailed)));
    // loadData runs last because it needs the view and the grid made in loadView.
    UIViewController::viewDidLoad();
    loadData();
}

void QDCardGridViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    auto defaults = NSUserDefaults::standardUserDefaults();
    // The flag is written right after showing, so the navigation guide appears on the first
    // appearance only.
    if (!defaults->boolForKey(kGestureGuideShownKey)) {
        showNavGesturesGuide();
        defaults->setBool(true, kGestureGuideShownKey);
    }
}

// Recomputed on every layout: for example, top 20 puts the header at y 20 and the grid and popover
// parent at y 64.
void QDCardGridViewController::viewWillLayoutSubviews() {
    auto root = view();
    const CGFloat width = root->bounds().size.width;
    const CGFloat height = root->bounds().size.height - kHeaderHeight;
    const CGFloat top = statusBarBandHeight();
    const CGRect below = CGRectMake(0, top + kHeaderHeight, width, height);
    popoverParent_->setFrame(below);
    gridView_->setFrame(below);
    headerView_->setFrame(CGRectMake(0, top, width, kHeaderHeight));
    // The overlay is resized only while it is in the view hierarchy.
    if (overlay_ && overlay_->superview()) overlay_->setFrame(gridView_->frame());
}

void QDCardGridViewController::viewDidLayoutSubviews() {
    // Reloaded before the offset is restored. For example, page 3 kept from a turn to a 1024-point
    // width gives offset 3072.
    gridView_->reloadData();
    // Every screen page holds the same twelve cards in both orientations, but
    // the offset is in points: keep the page, not the offset, across a turn.
    if (pageKeptAcrossRotation_ >= 0) {
        gridView_->setContentOffset(CGPointMake(pageKeptAcrossRotation_ * gridView_->bounds().size.width, 0));
        pageKeptAcrossRotation_ = -1;
    }
}

// A turn is refused while a cell's text is being edited.
bool QDCardGridViewController::shouldAutorotate() const { return editingCell_ == nullptr; }

// kLandscapeLimitPageIndex is 16380, so from page index 16381 onwards only the two portrait
// orientations are offered.
unsigned long QDCardGridViewController::supportedInterfaceOrientations() const {
    // Far out, the landscape grid would be wider than a scroll view can be.
    if (currentPage() > kLandscapeLimitPageIndex)
        return UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskPortraitUpsideDown;
    return UIInterfaceOrientationMaskAll;
}

// Records the page while the grid still has its old width; viewDidLayoutSubviews restores it.
void QDCardGridViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    UIViewController::willRotateToInterfaceOrientation(orientation, duration);
    pageKeptAcrossRotation_ = currentPage();
}

void QDCardGridViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation,
                                                                         double duration) {
    UIViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    // Recentres the error overlay on the grid for the new orientation.
    if (overlay_) overlay_->setCenter(gridView_->center());
    // The header's buttons differ by orientation (favourites and share show
    // only in landscape): its constraints follow the turn.
    if (headerView_) headerView_->setNeedsUpdateConstraints();
    // Ends any text editing, so the keyboard goes away before the turn.
    view()->endEditing(true);
    // A visible popover is closed in rotating mode and remembered in rotatingPopover_, so
    // didRotateFromInterfaceOrientation can show it again.
    if (lastPopover_ && lastPopover_->isPopoverVisible()) {
        rotatingPopover_ = lastPopover_;
        dismissPopover(lastPopover_, nullptr, true);
        lastPopover_ = nullptr;
    }
}

void QDCardGridViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
    UIViewController::didRotateFromInterfaceOrientation(fromOrientation);
    // The full-width popovers are made anew for the new width.
    const bool wasHamburger = rotatingPopover_ && rotatingPopover_ == hamburgerPopover_;
    const bool wasSearch = rotatingPopover_ && rotatingPopover_ == searchPopover_;
    // Clearing these makes the two show methods build new controllers and popovers for the new
    // width.
    hamburgerController_ = nullptr;
    hamburgerPopover_ = nullptr;
    searchController_ = nullptr;
    searchPopover_ = nullptr;
    if (rotatingPopover_) {
        // Other popovers are shown again as they were, at the button they last pointed at.
        if (wasHamburger)
            showHamburgerPopoverFrom(lastPopoverViewTarget_);
        else if (wasSearch)
            showSearchPopoverFrom(lastPopoverViewTarget_);
        else
            showPopover(rotatingPopover_, lastPopoverViewTarget_);
        // Cleared, so a later turn without a visible popover reopens nothing.
        rotatingPopover_ = nullptr;
    }
}

// MARK: loading and paging

void QDCardGridViewController::observeList() {
    // The tokens die with the screen, before the list, so no change reaches a screen that is gone.
    countObservation_ = cardList_->addObserver("count", NSKeyValueObservingOptionNone,
                                               [this](const KVOChange&) { listCountChanged(); });
    // The pages observer gets the change kind and the server page indexes that changed.
    pagesObservation_ = cardList_->addObserver("pages", NSKeyValueObservingOptionNone,
                                               [this](const KVOChange& change) { listPagesChanged(change); });
}

// An empty list leaves the grid and the progress display as they are; once cards exist, the grid
// reloads and the progress display goes away.
void QDCardGridViewController::listCountChanged() {
    // Reading the key, unlike count(), never starts a load.
    if (cardList_->valueForKey("count").intValue() < 1) return;
    if (gridView_) gridView_->reloadData();
    hideProgress();
}

void QDCardGridViewController::listPagesChanged(const KVOChange& change) {
    // Removals and other change kinds are ignored.
    if (change.kind != NSKeyValueChangeInsertion && change.kind != NSKeyValueChangeReplacement) return;
    // Each server page expands to its card indexes, clipped to the count. For example, with a page
    // size of 24, page 2 gives 48 to 71.
    const long count = cardList_->valueForKey("count").intValue();
    std::set<long> indexes;
    for (std::size_t page : change.indexes) {
        for (long k = 0; k < QDCardList::pageSize(); ++k) {
            const long index = long(page) * QDCardList::pageSize() + k;
            if (index < count) indexes.insert(index);
        }
    }
    // Without a grid the indexes are simply dropped.
    if (!gridView_) return;
    // While the grid moves, indexes are collected and flushed by the two scroll-end callbacks.
    if (!gridView_->isDecelerating() && !gridView_->isDragging())
        reloadIndices(indexes);
    else
        itemPathsToUpdateAfterDrag_.insert(indexes.begin(), indexes.end());
}

void QDCardGridViewController::hideProgress() {
    // Checks isViewLoaded first, so hiding progress never forces the view to load.
    if (isViewLoaded()) PHProgressHUD::hideAllHUDsForView(view(), true);
}

// Needs gridView_, so it must not run before loadView. Resetting the list and then reloading the
// grid empties the grid until the count observer reloads it.
void QDCardGridViewController::loadData() {
    clearErrorOverlay();
    PHProgressHUD::showHUDAddedTo(view(), true);
    activeCardSides_.clear();
    cardList_->reset();
    gridView_->reloadData();
    didChangePageTo(1);
}

// The window covers the previous, current and next screen pages. Page 5 gives 48 to 83; page 1
// gives 0 to 35, because lo is never below 0.
void QDCardGridViewController::reloadIndices(const std::set<long>& indexes) {
    if (!gridView_) return;
    const long page = currentPage();
    // The previous, current and next screen pages; cells further off are
    // filled when they come on screen.
    const long lo = page - 1 > 0 ? kCardsPerScreenPage * (page - 1) : 0;
    const long hi = kCardsPerScreenPage * page + 2 * kCardsPerScreenPage;
    for (const auto& visible : gridView_->visibleCells()) {
        // Cells of any other type are skipped.
        auto cell = std::dynamic_pointer_cast<QDGridViewCell>(visible);
        if (!cell) continue;
        const long index = cell->cardIndex();
        if (index >= lo && index < hi && indexes.count(index))
            cell->setCard(cardList_->cardAtIndex(static_cast<int32_t>(index)));
    }
}

// Ends a scroll started by goToPage: it flushes deferred indexes and turns back on the loading
// that goToPage paused.
void QDCardGridViewController::scrollViewDidEndScrollingAnimation(UIScrollView&) {
    if (!itemPathsToUpdateAfterDrag_.empty()) {
        reloadIndices(itemPathsToUpdateAfterDrag_);
        itemPathsToUpdateAfterDrag_.clear();
    }
    cardList_->setShouldDoLoading(true);
}

// Ends a user swipe; the page is reported counted from 1.
void QDCardGridViewController::scrollViewDidEndDecelerating(UIScrollView&) {
    if (!itemPathsToUpdateAfterDrag_.empty()) {
        reloadIndices(itemPathsToUpdateAfterDrag_);
        itemPathsToUpdateAfterDrag_.clear();
    }
    didChangePageTo(currentPage() + 1);
}

// The same-page test comes before the range test, so asking for the current page always reloads
// the list.
void QDCardGridViewController::goToPage(long page) {
    if (!gridView_) return;
    if (page == currentPage()) {
        loadData();
        return;
    }
    // A page before the first (a page number 0 from a caller) is no page at all.
    if (page < 0 || kCardsPerScreenPage * page >= cardList_->count()) return;
    // Asking for the target's first card starts loading its server page before loading is paused
    // for the scroll.
    cardList_->cardAtIndex(static_cast<int32_t>(kCardsPerScreenPage * page));
    // The pages scrolled past are not wanted: loading resumes when the scroll ends.
    cardList_->setShouldDoLoading(false);
    const CGSize size = gridView_->bounds().size;
    // Scrolls to the rectangle at page times the grid's width, one full grid wide and tall.
    gridView_->scrollRectToVisible(CGRectMake(page * size.width, 0, size.width, size.height), true);
    // Announced as soon as the scroll starts, counted from 1.
    didChangePageTo(page + 1);
}

// In portrait, page 21841 logs an event and calls goToPage(21839), which announces 21840, below
// the limit, so the correction does not repeat. In landscape the same happens at 16381, and an
// alert is shown.
void QDCardGridViewController::didChangePageTo(long page) {
    NSNotificationCenter::defaultCenter()->postNotificationName("PageChanged", nullptr, Value(page));
    auto analytics = tracker();
    // Each announced page is tracked as a view of its website address.
    if (analytics) analytics->trackView(cardList_->cardListDescription()->websiteUrlForPage(static_cast<int>(page)));
    if (!isLandscape()) {
        if (page >= kPortraitPageLimit) {
            if (analytics)
                analytics->sendEventWithCategory(std::string("events"), std::string("PortraitPageOverflow"),
                                                 std::nullopt, Value(page));
            goToPage(kPortraitPageLimit - 2);
        }
    } else if (page >= kLandscapePageLimit) {
        if (analytics)
            analytics->sendEventWithCategory(std::string("events"), std::string("LandscapePageOverflow"),
                                             std::nullopt, Value(page));
        goToPage(kLandscapePageLimit - 2);
        auto alert = QDAlertView::alertWithTitle(std::nullopt, "please rotate to portrait\nview to continue");
        alert->setCancelButtonWithTitle("ok", nullptr);
        alert->show();
    }
}

long QDCardGridViewController::numberOfItemsInSection(UICollectionView&, long) { return cardList_->count(); }

std::shared_ptr<UICollectionViewCell> QDCardGridViewController::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
    // Uses the identifier registered in loadView.
    auto reusable = collectionView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<QDGridViewCell>(reusable);
    if (!cell) return reusable;
    cell->setDelegate(self());
    // reloadIndices matches visible cells to changed cards through this index.
    cell->setCardIndex(indexPath->item());
    // Clears any transform the reused cell carried.
    cell->setTransform(CGAffineTransformIdentity);
    // Null while the card's page is missing; asking starts loading it.
    auto card = cardList_->cardAtIndex(static_cast<int32_t>(indexPath->item()));
    // A reused cell must not keep showing the card it had before.
    cell->setCard(card);
    if (card) {
        // A card the user flipped shows its recorded side again, without animation.
        auto side = activeCardSides_.find(card->cardId());
        if (side != activeCardSides_.end()) cell->flipTo(side->second, false);
    }
    return cell;
}

// MARK: failures

void QDCardGridViewController::loadFailure(const std::shared_ptr<NSError>& error) {
    // Every failure is reported to analytics, marked as not fatal.
    if (auto analytics = tracker()) analytics->sendExceptionWithNSError(false, error);
    hideProgress();
    const auto& description = *cardList_->cardListDescription();
    const bool favorites = description.cardSource() == kFavoritesSource;
    const long count = cardList_->valueForKey("count").intValue();
    // The generic case also tells the message checker that an error occurred.
    auto genericFailure = [this] {
        QDMessageChecker::sharedInstance()->errorOccurred();
        showErrorOverlay(QDErrorTypeGeneric);
    };
    if (error) {
        // No connection is tested first; a favourites-domain error means login is required only
        // while favourites are shown.
        if (error->domain() == NSURLErrorDomain && error->code() == NSURLErrorNotConnectedToInternet) {
            showErrorOverlay(QDErrorTypeNoInternet);
        } else if (isServiceUnavailable(*error)) {
            QDMessageChecker::sharedInstance()->errorOccurred();
            showErrorOverlay(QDErrorTypeSiteUnavailable);
        } else if (error->domain() == kFavoritesErrorDomain && favorites) {
            showErrorOverlay(QDErrorTypeLoginRequired);
        } else {
            genericFailure();
        }
        return;
    }
    // Without an error, an empty favourites list with no query gives NoFavorites, any other empty
    // list gives NoResults, and failing with cards already loaded gives the generic error.
    if (favorites && description.queryParameters().empty() && count == 0)
        showErrorOverlay(QDErrorTypeNoFavorites);
    else if (count == 0)
        showErrorOverlay(QDErrorTypeNoResults);
    else
        genericFailure();
}

// The overlay is made once, sized to the grid, and reused. Its type changes each time, but it is
// inserted under the popover parent only when it is not already shown.
void QDCardGridViewController::showErrorOverlay(int32_t errorType) {
    if (!overlay_) {
        overlay_ = QDErrorView::create(gridView_->frame(), self());
        overlay_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
    overlay_->setErrorType(errorType);
    if (!overlay_->superview()) {
        auto root = view();
        auto overlay = overlay_;
        auto above = popoverParent_;
        UIView::animateWithDuration(1.0, [root, overlay, above] { root->insertSubviewBelow(overlay, above); });
    }
}

void QDCardGridViewController::clearErrorOverlay() {
    // Does nothing when no overlay is shown; overlay_ is kept for reuse after removal.
    if (!overlay_ || !overlay_->superview()) return;
    auto overlay = overlay_;
    UIView::animateWithDuration(1.0, [overlay] { overlay->removeFromSuperview(); });
}

// MARK: the gestures guide

void QDCardGridViewController::showNavGesturesGuide() { showGesturesGuideWithMode(QDGestureView::kNavigationGuide); }

void QDCardGridViewController::showGesturesGuide() { showGesturesGuideWithMode(QDGestureView::kGesturesGuide); }

// Only one guide at a time: a second request while gestureOverlay_ is set is ignored until
// gestureGuideHidden clears it.
void QDCardGridViewController::showGesturesGuideWithMode(int mode) {
    // The site menu, from which the guide may have been asked for, gives way to it.
    if (hamburgerPopover_ && hamburgerPopover_->isPopoverVisible()) dismissPopover(hamburgerPopover_);
    if (gestureOverlay_) return;
    // The guide starts at the header's bottom edge.
    const CGFloat top = headerView_->frame().origin.y + headerView_->bounds().size.height;
    // A 1024 by 1024 square covers the area below the header in either orientation.
    gestureOverlay_ = QDGestureView::create(CGRectMake(0, top, 1024, 1024), mode, self());
    gestureOverlay_->setAlpha(0);
    view()->addSubview(gestureOverlay_);
    auto guide = gestureOverlay_;
    // Fades in from the transparent start set above.
    UIView::animateWithDuration(0.3, [guide] { guide->setAlpha(1); });
}

// Lets the next request show a guide again.
void QDCardGridViewController::gestureGuideHidden() { gestureOverlay_ = nullptr; }

// MARK: login changes

void QDCardGridViewController::authenticationChanged() {
    const bool loggedIn = QDAuthenticationManager::sharedInstance()->hasCredentials();
    if (headerView_) headerView_->authenticationChanged(loggedIn);
    auto description = cardList_->cardListDescription();
    if (description->cardSource() != kFavoritesSource) {
        // The same page again, now with the user's favourite marks (or without them).
        cardList_->reloadShowingCardAtIndex(static_cast<int32_t>(kCardsPerScreenPage * currentPage()));
        return;
    }
    // Someone else's favourites must not stay on screen.
    if (!loggedIn) description->home();
    loadData();
}

// MARK: the keyboard

void QDCardGridViewController::keyboardWillChange(const NSNotification& notification) {
    // The duration is kept only when it is a number. keyboardRect_ is reset on each change, so a
    // keyboard that is hidden or not docked counts as none.
    const Value& info = notification.userInfo();
    const Value& duration = info[UIKeyboardAnimationDurationUserInfoKey];
    if (duration.isNumber()) keyboardAnimationDuration_ = duration.doubleValue();
    keyboardRect_ = CGRectZero;
    if (auto end = NSValue::fromValue(info[UIKeyboardFrameEndUserInfoKey])) {
        auto root = view();
        // Both rectangles are converted into the root view's coordinates before the docking test.
        const CGRect keyboard = root->convertRectFromView(end->CGRectValue(), nullptr);
        const CGRect viewFrame = root->convertRectFromView(root->frame(), nullptr);
        // Only a keyboard docked at the bottom of the screen covers the grid.
        if (std::abs(CGRectGetMaxY(keyboard) - viewFrame.size.height) < 0.5) keyboardRect_ = keyboard;
    }
    // The offset is reconsidered on every keyboard frame change.
    maybeOffsetForKeyboard();
}

void QDCardGridViewController::textFieldEditorChanged(const NSNotification& notification) {
    // Set at once, so shouldAutorotate and maybeOffsetForKeyboard see the new cell before the
    // coalesced notification arrives.
    editingCell_ = notification.object();
    // Ending one editor and starting the next come as two changes in a row:
    // act once, when the run loop is idle, on where they ended.
    NSNotificationQueue::defaultQueue()->enqueueNotification(NSNotification(kCoalescedEditorChanged), NSPostWhenIdle,
                                                             NSNotificationCoalescingOnName, {});
}

void QDCardGridViewController::coalescedTextFieldEditorChanged(const NSNotification&) {
    if (!gridView_) return;
    // Scrolling is off while a cell is being edited.
    gridView_->setScrollEnabled(editingCell_ == nullptr);
    maybeOffsetForKeyboard();
}

// Lifts the grid so the edited cell's bottom sits 10 points above the keyboard. Example: a height
// of 768 and a 352-point keyboard put keyboardTop at 416, so a cell bottom of 500 lifts the grid
// by 94.
void QDCardGridViewController::maybeOffsetForKeyboard() {
    if (!gridView_) return;
    const bool editing = editingCell_ != nullptr;
    CGFloat cellBottom = 0;
    // cellBottom stays 0 when nothing is edited or the edited object is not a view.
    if (auto cell = std::dynamic_pointer_cast<UIView>(editingCell_))
        cellBottom = CGRectGetMaxY(view()->convertRectFromView(cell->frame(), gridView_.get()));
    // With no docked keyboard the height is 0, so keyboardTop is the full height and nothing
    // counts as covered.
    const CGFloat keyboardTop = UIApplicationAppDimensions::currentSize().height - keyboardRect_.size.height;
    auto grid = gridView_;
    std::weak_ptr<QDCardGridViewController> weak = self();
    // The lambdas run only within this call, so capturing by reference is fine; the animation
    // blocks capture their own copies.
    auto lower = [&] {
        const CGRect frame = originalFrame_;
        UIView::animateWithDuration(
            keyboardAnimationDuration_, 0, UIViewAnimationOptions(0), [grid, frame] { grid->setFrame(frame); },
            [weak](bool) {
                // The offset goes back to 0 only when the lowering animation completes, and only
                // if the screen still exists.
                if (auto screen = weak.lock()) screen->keyboardOffset_ = 0;
            });
    };
    // Lifting again while lifted adds to the offset and keeps the first
    // frame, so that the grid always comes back to where it was.
    auto lift = [&] {
        const CGFloat extra = cellBottom - keyboardTop + 10;
        if (keyboardOffset_ == 0) originalFrame_ = grid->frame();
        keyboardOffset_ += extra;
        const CGRect lifted = CGRectOffset(grid->frame(), 0, -extra);
        UIView::animateWithDuration(keyboardAnimationDuration_, 0, UIViewAnimationOptions(0),
                                    [grid, lifted] { grid->setFrame(lifted); });
    };
    // With no offset and no editing, nothing happens.
    if (keyboardOffset_ > 0 && !editing) {
        lower();
    } else if (keyboardOffset_ == 0 && editing) {
        if (cellBottom > keyboardTop) lift();
    } else if (keyboardOffset_ > 0 && editing) {
        // While lifted and still editing, the grid lifts further if the cell is still covered, and
        // goes back down only once the keyboard is gone.
        if (cellBottom > keyboardTop)
            lift();
        else if (keyboardRect_.size.height == 0)
            lower();
    }
}
