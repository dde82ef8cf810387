#pragma once
// The "my saved pages" form: the user's saved searches as a four-column table
// (name, homepage toggle, "edit", "delete"), loaded from the site each time
// the form comes on screen. Tapping a name opens that page in the card grid
// (through the delegate) and closes the form; the other columns make the
// page the homepage or undo it, rename it through a text prompt, or delete
// it after a confirmation. Every change goes to the server first and shows
// in the table only once the server confirmed it; a refusal or failure
// shows in an alert under the change's title and leaves the table as it was.
//
// A reply that arrives after the form left the screen is dropped. Made with
// std::make_shared; main thread only.

#include <memory>
#include <string>

#include "platform/ui/UICollectionViewDelegate.h"
#include "screens/QDBaseModalViewController.h"
#include "screens/QDSavedPagesDataSource.h"
#include "screens/QDSavedSearchesModalViewControllerDelegate.h"

class UICollectionView;

class QDSavedSearchesModalViewController : public QDBaseModalViewController, public UICollectionViewDelegate {
public:
    static constexpr CGFloat kWidth = 676;
    static constexpr CGFloat kHeight = 676;

    QDSavedSearchesModalViewController();

    std::shared_ptr<QDSavedSearchesModalViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDSavedSearchesModalViewControllerDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<UICollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<QDSavedPagesDataSource>& dataSource() const { return dataSource_; }

    std::string analyticsScreenName() const override { return "/modal/saved_searches"; }
    void loadView() override;
    // Loads the pages anew.
    void viewDidAppear(bool animated) override;
    // Takes away the progress overlay of a call whose reply the form will drop.
    void viewWillDisappear(bool animated) override;

    void didSelectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) override;

    // The server calls behind the table's columns. nullptr clears the homepage.
    void makeHomepage(const QDSavedPagePtr& page);
    // A missing or empty name sends nothing.
    void setTitle(const std::string& name, const QDSavedPagePtr& page);
    void deleteSavedPage(const QDSavedPagePtr& page);

private:
    void reloadTable();
    void promptForName(const QDSavedPagePtr& page);
    void confirmDeletion(const QDSavedPagePtr& page);

    std::weak_ptr<QDSavedSearchesModalViewControllerDelegate> delegate_;
    std::shared_ptr<UICollectionView> collectionView_;
    std::shared_ptr<QDSavedPagesDataSource> dataSource_;
};
