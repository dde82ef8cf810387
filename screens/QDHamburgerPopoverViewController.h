#pragma once
// The site menu behind the header's menu button: a full-width popover of
// four columns of rows (the user's own pages, or login and registration
// when logged out; pages about the site; the site's social accounts; the
// other sites of the family and the family blog) above a footer with the
// terms, the privacy policy and the version. Rows act through the owner's
// delegate methods, by asking the application to open an address in the
// embedded browser ("OpenInEmbeddedWebView" with the address as its object),
// or by composing a support mail.
//
// The rows and their addresses are fixed when the menu is made ("siteUrl"
// and the social addresses from the settings, the family sites, blog and
// support address from settings with defaults); a row whose address setting
// is missing stays visible and does nothing but log one line. The first
// column follows the login state each time the menu is shown.
//
// Main thread only; made with std::make_shared; the view is built on first use.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/MFMailComposeViewController.h"
#include "platform/ui/UICollectionViewDataSource.h"
#include "platform/ui/UICollectionViewDelegate.h"
#include "screens/QDPopoverViewController.h"

class LLAttributedLabel;
class LLAttributedLabelDelegate;
class UICollectionView;

class QDHamburgerPopoverViewControllerDelegate : public QDPopoverViewControllerDelegate {
public:
    virtual void showGesturesGuide() = 0;
    virtual void showFavorites() = 0;
    virtual void showLogin() = 0;
    virtual void showForgotLogin() = 0;
    virtual void showProfile() = 0;
    virtual void showRegister() = 0;
    virtual void showSubmissions() = 0;
    virtual void showSavedPages() = 0;
    virtual void loadHomepage() = 0;
};

class QDHamburgerPopoverViewController final : public QDPopoverViewController,
                                               public UICollectionViewDataSource,
                                               public UICollectionViewDelegate,
                                               public MFMailComposeViewControllerDelegate {
public:
    enum class Action {
        Logout, Homepage, SavedPages, Submissions, Favorites, Profile,
        Login, Register, ForgotLogin,
        GesturesGuide, ContactSupport, OpenAddress,
    };
    struct Row {
        std::string title;
        std::string imageName;
        Action action = Action::OpenAddress;
        // For OpenAddress rows; nullopt when its setting is missing.
        std::optional<std::string> address;
    };

    QDHamburgerPopoverViewController();
    ~QDHamburgerPopoverViewController() override;

    std::shared_ptr<QDHamburgerPopoverViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDHamburgerPopoverViewControllerDelegate>& delegate) { delegate_ = delegate; }

    // The application's current width.
    CGFloat popoverWidth() const override;
    bool popoverIsFullWidth() const override { return true; }

    const std::vector<std::string>& sectionTitles() const { return sectionTitles_; }
    // The rows as shown now (the first column as of the last updateProfileMenu).
    const std::vector<std::vector<Row>>& sections() const { return sections_; }
    const std::shared_ptr<UICollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<LLAttributedLabel>& footerLabel() const { return footerLabel_; }
    // The support mail's recipient.
    const std::string& supportEmail() const { return supportEmail_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // The first column becomes the logged-in or logged-out rows.
    void updateProfileMenu();

    long numberOfSectionsInCollectionView(UICollectionView& collectionView) override;
    long numberOfItemsInSection(UICollectionView& collectionView, long section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                 const NSIndexPathPtr& indexPath) override;
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView& collectionView,
                                                                                const std::string& kind,
                                                                                const NSIndexPathPtr& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) override;

    // A footer link: {"type": "terms"} or {"type": "privacy"}; others do nothing.
    void didSelectLinkWithAddress(const Value& address);
    void contactSupport();
    void mailComposeController(MFMailComposeViewController& controller, MFMailComposeResult result,
                               const std::shared_ptr<NSError>& error) override;

private:
    void perform(const Row& row);
    // Asks the application to show the address, then asks the owner to close the menu.
    void open(const std::optional<std::string>& address, const std::string& rowTitle);
    void finish();

    std::weak_ptr<QDHamburgerPopoverViewControllerDelegate> delegate_;
    std::vector<std::string> sectionTitles_;
    std::vector<Row> loggedInProfileRows_;
    std::vector<Row> loggedOutProfileRows_;
    std::vector<std::vector<Row>> sections_;
    std::optional<std::string> termsAddress_;
    std::optional<std::string> privacyAddress_;
    std::string supportEmail_;
    std::shared_ptr<UICollectionView> collectionView_;
    std::shared_ptr<LLAttributedLabel> footerLabel_;
    std::shared_ptr<LLAttributedLabelDelegate> footerDelegate_;
};
