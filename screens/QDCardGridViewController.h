#pragma once
// The main and only root screen: the horizontally paged grid of cards under
// the grid header. It owns the running application's one card list, loads
// its pages on demand, shows failures in the error overlay and answers what
// the header, the overlay, the gestures guide and the card cells ask of it.
//
// Pages: twelve cards to a screen page, 24 to a server page. The grid's
// current page is counted from 0; the page shown to the user (the
// "PageChanged" notification's user info, a number) is counted from 1.
// Arriving server pages refresh only the visible cells of the previous,
// current and next screen page, and never while the grid moves: their
// indexes wait until the motion ends.
//
// Popovers: at most one header popover shows at a time; the screen presents
// and dismisses them and keeps the header's selected button in step.
//
// Main thread only. Made with std::make_shared; the list is made at
// initialisation with the screen as its loader delegate, everything else
// when the view loads. The screen holds its views, the list, the popovers
// and the error overlay; every delegate link to the screen is weak.
// (The view-building and list half is in QDCardGridViewController.cpp, the
// actions half in QDCardGridViewController+Actions.cpp.)

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "common/QDCard.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/system/MFMailComposeViewController.h"
#include "platform/ui/UICollectionViewDataSource.h"
#include "platform/ui/UICollectionViewDelegate.h"
#include "platform/ui/UIViewController.h"
#include "screens/QDErrorView.h"
#include "screens/QDGestureView.h"
#include "screens/QDGridHeaderView.h"
#include "screens/QDGridViewCellDelegate.h"
#include "screens/QDCategoriesViewController.h"
#include "screens/QDHamburgerPopoverViewController.h"
#include "screens/QDPaginationPopoverViewController.h"
#include "screens/QDPopoverViewController.h"
#include "screens/QDSavedSearchesModalViewControllerDelegate.h"
#include "screens/QDSearchViewController.h"
#include "screens/QDSortViewController.h"
#include "screens/QDTimePeriodViewController.h"
#include "widgets/popover/APPopoverController.h"

class NSError;
class QDCardList;
class QDCardListDescription;
class QDSavedPage;
class QDSharePopoverViewController;
class UICollectionView;

class QDCardGridViewController : public UIViewController,
                                 public UICollectionViewDataSource,
                                 public UICollectionViewDelegate,
                                 public QDGridHeaderViewDelegate,
                                 public QDErrorViewDelegate,
                                 public QDGestureViewDelegate,
                                 public QDGridViewCellDelegate,
                                 public QDSortViewControllerDelegate,
                                 public QDTimePeriodViewControllerDelegate,
                                 public QDCategoriesViewControllerDelegate,
                                 public QDPaginationPopoverViewControllerDelegate,
                                 public QDSearchViewControllerDelegate,
                                 public QDSavedSearchesModalViewControllerDelegate,
                                 // Also the popover contents' QDPopoverViewControllerDelegate.
                                 public QDHamburgerPopoverViewControllerDelegate,
                                 public APPopoverControllerDelegate,
                                 public MFMailComposeViewControllerDelegate {
public:
    static constexpr long kCardsPerScreenPage = 12;
    // The first page (counted from 1) refused in each orientation; the grid
    // goes back to the page before. Both end the content at the same width
    // (21840 × 768 = 16380 × 1024 points), past which a scroll view cannot
    // lay it out.
    static constexpr long kPortraitPageLimit = 21841;
    static constexpr long kLandscapePageLimit = 16381;

    explicit QDCardGridViewController(std::string nibName = "", std::shared_ptr<NSBundle> bundle = nullptr);
    ~QDCardGridViewController() override;

    // The one card list, made at initialisation and never replaced.
    const std::shared_ptr<QDCardList>& cardList() const { return cardList_; }

    const std::shared_ptr<UICollectionView>& gridView() const { return gridView_; }
    const std::shared_ptr<QDGridHeaderView>& headerView() const { return headerView_; }
    // Made on the first failure and kept; nullptr before.
    const std::shared_ptr<QDErrorView>& overlay() const { return overlay_; }
    const std::shared_ptr<UIView>& popoverParent() const { return popoverParent_; }
    const std::shared_ptr<QDGestureView>& gestureOverlay() const { return gestureOverlay_; }
    // The side each card shows when not the front, by card id.
    const std::map<QDCardId, long>& activeCardSides() const { return activeCardSides_; }
    const std::set<long>& itemPathsToUpdateAfterDrag() const { return itemPathsToUpdateAfterDrag_; }
    // The object of the last "CardTextFieldEditorChanged": the cell whose
    // notes or tags are being edited, nullptr when none.
    const std::shared_ptr<NSObject>& editingCell() const { return editingCell_; }
    CGRect keyboardRect() const { return keyboardRect_; }
    double keyboardAnimationDuration() const { return keyboardAnimationDuration_; }
    CGFloat keyboardOffset() const { return keyboardOffset_; }
    CGRect originalFrame() const { return originalFrame_; }

    // The view's life.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override;
    unsigned long supportedInterfaceOrientations() const override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;

    // Loading and paging.
    // Clears the overlay, forgets the list's pages and shows page 1.
    void loadData();
    // Refreshes the visible cells whose index is among `indexes` and lies on
    // the previous, current or next screen page.
    void reloadIndices(const std::set<long>& indexes);
    // `page` counted from 0: the current page reloads the list; a page
    // without cards is ignored; any other is scrolled to.
    void goToPage(long page);
    // `page` counted from 1: announces it, tracks it, and keeps the grid
    // within the page limits.
    void didChangePageTo(long page);
    // A page of cards could not be shown (nullptr: the server has no cards).
    void loadFailure(const std::shared_ptr<NSError>& error);
    void showErrorOverlay(int32_t errorType);
    void clearErrorOverlay();

    // The gestures guide: mode 0 explains the navigation, mode 1 the cards.
    void showNavGesturesGuide();
    void showGesturesGuide() override;
    void showGesturesGuideWithMode(int mode);
    void gestureGuideHidden() override;

    // The grid's data source and motion.
    long numberOfItemsInSection(UICollectionView& collectionView, long section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                 const NSIndexPathPtr& indexPath) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

    // Keeping the edited card above the keyboard.
    void keyboardWillChange(const NSNotification& notification);
    void textFieldEditorChanged(const NSNotification& notification);
    void coalescedTextFieldEditorChanged(const NSNotification& notification);
    void maybeOffsetForKeyboard();

    // What the header, the popovers, the forms, the overlay and the cells ask.
    bool didPressButton(const std::shared_ptr<UIButton>& button, long type) override;
    void didGoToPage(int page) override;
    // nullopt: only clears the overlay and closes the popover.
    void didGoToPage(std::optional<int> page) override;
    void didChangeSortType(int sort) override;
    void didChangeTimePeriodType(int timePeriod) override;
    void didChangeCategory(const std::string& category) override;
    void didChangeCardList(const QDCardListDescription& cardListDescription) override;
    void didLoadSavedPage(const std::shared_ptr<QDSavedPage>& savedPage) override;
    void tryAgain() override;
    void showFavorites() override;
    void loadHomepage() override;
    // The account forms: each presents its form once that form exists.
    void showLogin() override;
    void showForgotLogin() override;
    void showRegister() override;
    void showProfile() override;
    void showSubmissions() override;
    void showSavedPages() override;
    void favoriteFailed(const NSNotification& notification);

    // The header's popovers, each made on its first opening (pointing at
    // `view`, the button). NO when the popover was already up and now closes.
    bool showSortPopoverFrom(const std::shared_ptr<UIView>& view);
    bool showTimePeriodPopoverFrom(const std::shared_ptr<UIView>& view);
    bool showSearchPopoverFrom(const std::shared_ptr<UIView>& view);
    bool showPaginationPopoverFrom(const std::shared_ptr<UIView>& view);
    bool showCategoriesPopoverFrom(const std::shared_ptr<UIView>& view);
    bool showHamburgerPopoverFrom(const std::shared_ptr<UIView>& view);
    // The content controllers and their popovers; nullptr until first opened
    // (the search and site-menu ones again after every rotation).
    const std::shared_ptr<QDSortViewController>& sortController() const { return sortController_; }
    const std::shared_ptr<QDTimePeriodViewController>& timePeriodController() const { return timePeriodController_; }
    const std::shared_ptr<QDSearchViewController>& searchController() const { return searchController_; }
    const std::shared_ptr<QDPaginationPopoverViewController>& paginationController() const {
        return paginationController_;
    }
    const std::shared_ptr<QDCategoriesViewController>& categoriesController() const { return categoriesController_; }
    const std::shared_ptr<QDHamburgerPopoverViewController>& hamburgerController() const { return hamburgerController_; }
    const std::shared_ptr<APPopoverController>& sortPopover() const { return sortPopover_; }
    const std::shared_ptr<APPopoverController>& timePeriodPopover() const { return timePeriodPopover_; }
    const std::shared_ptr<APPopoverController>& searchPopover() const { return searchPopover_; }
    const std::shared_ptr<APPopoverController>& paginationPopover() const { return paginationPopover_; }
    const std::shared_ptr<APPopoverController>& categoriesPopover() const { return categoriesPopover_; }
    const std::shared_ptr<APPopoverController>& hamburgerPopover() const { return hamburgerPopover_; }

    // Popovers, over any popover controller whose content is a QDPopoverViewController.
    // NO when the popover was already up (the second tap closes it).
    bool showPopover(const std::shared_ptr<APPopoverController>& popover, const std::shared_ptr<UIView>& view);
    void dismissPopover(const std::shared_ptr<APPopoverController>& popover);
    void dismissPopover(const std::shared_ptr<APPopoverController>& popover,
                        const std::shared_ptr<APPopoverController>& toShowPopover, bool rotating = false);
    // The header button that stands for a content controller's class (8, the
    // site menu, for a class of no other button).
    long headerButtonForContentController(const UIViewController& controller) const;
    const std::shared_ptr<APPopoverController>& lastPopover() const { return lastPopover_; }
    const std::shared_ptr<UIView>& lastPopoverViewTarget() const { return lastPopoverViewTarget_; }
    void popoverDidFinish(QDPopoverViewController& popover) override;
    bool popoverControllerShouldDismissPopover(APPopoverController& controller) override;
    void popoverControllerDidDismissPopover(APPopoverController& controller) override;

    // The card cells.
    void cardTapped(const std::shared_ptr<QDCard>& card) override;
    void cardDoubleTapped(const std::shared_ptr<QDCard>& card, QDGridViewCell& cell) override;
    void favoriteTappedForCard(const std::shared_ptr<QDCard>& card, QDGridViewCell& cell) override;
    void shareCard(const std::shared_ptr<QDCard>& card, long sharer, const std::shared_ptr<UIView>& fromView) override;
    void cardDidFlipTo(const std::shared_ptr<QDCard>& card, long side) override;

    // Sharing (QDCardGridViewController+Sharing.cpp): the header's share
    // popover, made on first use, and the report composer's end.
    bool showSharePopoverFrom(const std::shared_ptr<UIView>& view);
    const std::shared_ptr<QDSharePopoverViewController>& shareController() const { return shareController_; }
    const std::shared_ptr<APPopoverController>& sharePopover() const { return sharePopover_; }
    void mailComposeController(MFMailComposeViewController& controller, MFMailComposeResult result,
                               const std::shared_ptr<NSError>& error) override;
    // Where reports of a post go.
    static constexpr const char* kReportEmailAddress = "report@quindara.example";

private:
    class LoaderRelay;

    std::shared_ptr<QDCardGridViewController> self();
    // 20 on the newer system, whose status bar lies over the application.
    static CGFloat statusBarBandHeight();
    long currentPage() const;
    bool isLandscape() const;
    void observeList();
    void listCountChanged();
    void listPagesChanged(const KVOChange& change);
    void authenticationChanged();
    void hideProgress();
    // Wraps a new content controller (its delegate already set) in a popover
    // through which the header stays usable.
    std::shared_ptr<APPopoverController> makePopover(const std::shared_ptr<QDPopoverViewController>& content);
    void dismissIfShown(const std::shared_ptr<APPopoverController>& popover);

    std::shared_ptr<LoaderRelay> loaderRelay_;
    std::shared_ptr<QDCardList> cardList_;
    KVOToken countObservation_;
    KVOToken pagesObservation_;
    std::vector<NSNotificationToken> observers_;

    std::shared_ptr<UICollectionView> gridView_;
    std::shared_ptr<QDGridHeaderView> headerView_;
    std::shared_ptr<QDErrorView> overlay_;
    std::shared_ptr<UIView> popoverParent_;
    std::shared_ptr<UIView> statusBarStrip_;
    std::shared_ptr<QDGestureView> gestureOverlay_;

    std::map<QDCardId, long> activeCardSides_;
    std::set<long> itemPathsToUpdateAfterDrag_;

    std::shared_ptr<NSObject> editingCell_;
    CGRect keyboardRect_ = CGRectZero;
    double keyboardAnimationDuration_ = 0;
    CGFloat keyboardOffset_ = 0;
    CGRect originalFrame_ = CGRectZero;

    // Content controller class name → header button type.
    std::map<std::string, long> headerPopoverButtonMap_;
    std::shared_ptr<APPopoverController> lastPopover_;
    std::shared_ptr<UIView> lastPopoverViewTarget_;
    std::shared_ptr<APPopoverController> rotatingPopover_;
    std::shared_ptr<QDSortViewController> sortController_;
    std::shared_ptr<QDTimePeriodViewController> timePeriodController_;
    std::shared_ptr<QDSearchViewController> searchController_;
    std::shared_ptr<QDPaginationPopoverViewController> paginationController_;
    std::shared_ptr<QDCategoriesViewController> categoriesController_;
    std::shared_ptr<QDHamburgerPopoverViewController> hamburgerController_;
    std::shared_ptr<APPopoverController> sortPopover_;
    std::shared_ptr<APPopoverController> timePeriodPopover_;
    std::shared_ptr<APPopoverController> searchPopover_;
    std::shared_ptr<APPopoverController> paginationPopover_;
    std::shared_ptr<APPopoverController> categoriesPopover_;
    std::shared_ptr<APPopoverController> hamburgerPopover_;
    // The screen page in view when a rotation began, shown again once the grid
    // has its new width (-1 outside a rotation).
    long pageKeptAcrossRotation_ = -1;

    std::shared_ptr<QDSharePopoverViewController> shareController_;
    std::shared_ptr<APPopoverController> sharePopover_;
};
