#pragma once
// The share popover behind the grid header's share button: five rows that
// share the screen's current page of cards as the website shows it (not a
// single card): StumbleUpon and e-mail through the sharing kit, Facebook and
// Twitter through the system's compose sheets, and "see more options" for
// the sharing kit's own menu. Each tap first asks the grid screen to close
// the popover.
//
// Main thread only; made with std::make_shared. The delegate (the grid
// screen) is held weakly.
#include <array>
#include <memory>
#include <string>

#include "platform/ui/UICollectionViewDataSource.h"
#include "platform/ui/UICollectionViewDelegate.h"
#include "screens/QDPopoverViewController.h"

class UICollectionView;

class QDSharePopoverViewController : public QDPopoverViewController,
                                     public UICollectionViewDataSource,
                                     public UICollectionViewDelegate {
public:
    static constexpr long kRowCount = 5;
    static constexpr CGFloat kRowHeight = 44;

    QDSharePopoverViewController();

    std::shared_ptr<QDPopoverViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDPopoverViewControllerDelegate>& delegate) { delegate_ = delegate; }
    const std::array<std::string, kRowCount>& sharerNames() const { return sharerNames_; }
    const std::array<std::string, kRowCount>& sharerIcons() const { return sharerIcons_; }
    const std::array<std::string, kRowCount>& sharerCodes() const { return sharerCodes_; }
    const std::string& shareURL() const { return shareURL_; }
    const std::string& shareTitle() const { return shareTitle_; }
    const std::shared_ptr<UICollectionView>& collectionView() const { return collectionView_; }

    CGFloat popoverWidth() const override { return 190; }
    void loadView() override;
    // The page's address on the website (the "siteUrl" setting followed by
    // the list's path for that page) and the list's share title.
    void updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long page) override;

    long numberOfItemsInSection(UICollectionView& collectionView, long section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                 const NSIndexPathPtr& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) override;

private:
    // Presents the system's compose sheet for the page, or the system's
    // no-account alert when the network has no account here.
    void composeForServiceType(const std::string& serviceType, const std::string& initialText);

    std::weak_ptr<QDPopoverViewControllerDelegate> delegate_;
    std::array<std::string, kRowCount> sharerNames_;
    std::array<std::string, kRowCount> sharerIcons_;
    std::array<std::string, kRowCount> sharerCodes_;
    std::string shareURL_;
    std::string shareTitle_;
    std::shared_ptr<UICollectionView> collectionView_;
};
