/*
 * Lays out the share list and acts on taps, using three arrays that run parallel by row: names for
 * the text, icons for the image and codes to pick the sharing path. loadView builds a root view
 * tall enough for every row and a flow-layout collection view filling it. updateViewWithCardList
 * only records the page's address and title, and each later tap reads them. A tap asks the
 * delegate to close the popover, then dispatches on the row's code to a compose sheet, the sharing
 * kit's menu or the sharing kit's direct share.
 */
#include "screens/QDSharePopoverViewController.h"

#include <fmt/format.h>

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDConfiguration.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/system/SLComposeViewController.h"
#include "platform/system/SLNoAccountAlert.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UICollectionViewFlowLayout.h"
#include "screens/QDPopoverCollectionViewCellVariants.h"
#include "sharing/SharelySDK.h"

namespace {

// The one reuse identifier, used both when the cell class is registered and when cells are
// dequeued.
constexpr const char* kCellIdentifier = "cell";

// Reads a named configuration value as a string.
std::string setting(const std::string& name) {
    return QDConfiguration::sharedConfiguration()->configValueForName(name).stringValue();
}

}  // namespace

// The empty code marks "see more options", which a tap turns into the sharing kit's menu;
// "stumbleupon" and "email" are handed to the sharing kit unchanged.
QDSharePopoverViewController::QDSharePopoverViewController()
    : sharerNames_{"stumbleupon", "facebook", "twitter", "email", "see more options"},
      sharerIcons_{"global-stumbleupon", "global-facebook", "global-twitter", "global-email", "global-more"},
      sharerCodes_{"stumbleupon", "facebook", "twitter", "email", ""} {}

void QDSharePopoverViewController::loadView() {
    const CGFloat width = popoverWidth();
    // All five rows plus four points: 5 × 44 + 4 = 224, so the list fits without scrolling.
    const CGFloat height = kRowCount * kRowHeight + 4;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    root->setBackgroundColor(UIColor::clearColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setAutoresizesSubviews(true);
    setView(root);

    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize(CGSizeMake(width, kRowHeight));
    // The one-point gaps let the collection view's divider colour show between rows as lines.
    layout->setMinimumLineSpacing(1);
    layout->setMinimumInteritemSpacing(1);
    collectionView_ = std::make_shared<UICollectionView>(root->bounds(), layout);
    collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    collectionView_->setBackgroundColor(
        QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorDropdownDarkCellDivider"));
    collectionView_->registerClass<QDDarkPopoverCollectionViewCell>(kCellIdentifier);
    // Requires that the controller is owned by a shared_ptr, since the collection view is given a
    // shared reference to it.
    collectionView_->setDataSource(sharedFromThis<QDSharePopoverViewController>());
    collectionView_->setDelegate(sharedFromThis<QDSharePopoverViewController>());
    root->addSubview(collectionView_);
    setContentSizeForViewInPopover(CGSizeMake(width, height));
}

void QDSharePopoverViewController::updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long page) {
    // Without a list or description, the address and title from the previous call stay in place.
    if (!cardList || !cardList->cardListDescription()) return;
    const auto& description = cardList->cardListDescription();
    // The site's address and the page's path are joined as they are.
    shareURL_ = setting("siteUrl") + description->websiteUrlForPage(int(page));
    shareTitle_ = description->shareTitle();
}

long QDSharePopoverViewController::numberOfItemsInSection(UICollectionView&, long) { return kRowCount; }

std::shared_ptr<UICollectionViewCell> QDSharePopoverViewController::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    auto row = std::dynamic_pointer_cast<QDPopoverCollectionViewCell>(cell);
    const long item = indexPath->item();
    // If the dequeued cell is not a popover cell or the row is out of range, it is returned
    // unfilled.
    if (row && item >= 0 && item < kRowCount) {
        row->setText(sharerNames_[std::size_t(item)]);
        row->setImage(UIImage::imageNamed(sharerIcons_[std::size_t(item)]));
        row->setLeftPadding(10);
    }
    return cell;
}

void QDSharePopoverViewController::didSelectItemAtIndexPath(UICollectionView& collectionView,
                                                            const NSIndexPathPtr& indexPath) {
    const long item = indexPath->item();
    // Taps outside the five rows are ignored before any array is indexed.
    if (item < 0 || item >= kRowCount) return;
    // The menu points at the tapped row, in window coordinates, taken before
    // the popover goes.
    CGRect rowRect = CGRectZero;
    if (auto cell = collectionView.cellForItemAtIndexPath(indexPath)) {
        rowRect = cell->convertRectToView(cell->bounds(), nullptr);
    }
    collectionView.deselectItemAtIndexPath(indexPath, true);
    // Keep this controller alive while the grid screen closes its popover.
    auto keep = shared_from_this();
    // The popover is closed first; the shared reference taken above keeps this object alive
    // through the rest of the method.
    if (auto owner = delegate()) owner->popoverDidFinish(*this);

    const std::string& code = sharerCodes_[std::size_t(item)];
    if (code == "facebook") {
        composeForServiceType(SLServiceTypeFacebook, shareTitle_);
    } else if (code == "twitter") {
        // With title "Cats" and a "twitterUsername" setting of "x", the initial text is "Cats via
        // @x".
        composeForServiceType(SLServiceTypeTwitter, fmt::format("{} via @{}", shareTitle_, setting("twitterUsername")));
    } else if (code.empty()) {
        // The rectangle from the tapped cell anchors the menu; it stays zero if the cell was not
        // found.
        SharelySDK::presentSharelyMenuInPopoverForURL(shareURL_, rowRect, shareTitle_, "");
    } else {
        SharelySDK::shareURL(shareURL_, code, shareTitle_, "");
    }
}

void QDSharePopoverViewController::composeForServiceType(const std::string& serviceType,
                                                         const std::string& initialText) {
    auto sheet = SLComposeViewController::composeViewControllerForServiceType(serviceType);
    // A null sheet means the service cannot compose here, so only the alert is shown.
    if (!sheet) {
        SLShowNoAccountAlert(serviceType);
        return;
    }
    sheet->setInitialText(initialText);
    sheet->addURL(NSURL::URLWithString(shareURL_));
    presentViewController(sheet, true);
}
