#pragma once
// The sharing kit's one shared object: its settings (keys, presentation
// styles, the menus' look), the service catalogue store (entities "Service"
// and "Favourite", an SQLite store at "<caches>/SHARELY.db", first copied
// from the seed in the main bundle's "SYResources.bundle"), the catalogue
// refresh it starts and finishes, the sharing service's page URLs, and the
// dispatch of shares to screens and their presentation (the dispatch half
// is in SYCoreController+Share.cpp).
//
// Every sharedInstance() also makes the refresh check: with automatic
// updates on, a last-refresh stamp more than 30 days away (either way)
// starts a refresh; without a stamp, today's date is stamped.
//
// Main thread only, apart from saving, which is serialised by a lock of the
// class. The store's file is checked whole when it opens; one that cannot be
// opened, is empty or has damaged pages, or that a later query or save finds
// damaged, is moved aside to "SHARELY.db.damaged" with one log line and
// rebuilt from the seed, else the catalogue is opened in the temporary
// folder, else in memory: the kit never stops for its cache.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/NSEntityDescription.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/coredata/NSManagedObjectModel.h"
#include "platform/coredata/NSPersistentStoreCoordinator.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIPopoverController.h"
#include "sharing/SYCacheUpdateDelegate.h"
#include "sharing/SYContainerViewController.h"
#include "sharing/SYItem.h"

class NSNotification;
class NSURL;
class SYButton;
class SYCacheUpdater;
class SYFavouriteListViewController;
class UIColor;
class UIFont;
class UIImage;
class UIView;
class UIViewController;
class UIWindow;

// Told when a share starts; optional.
class SYCoreControllerDelegate {
public:
    virtual ~SYCoreControllerDelegate() = default;
    virtual void didInitiateShareForService(const std::string& serviceCode) { (void)serviceCode; }
};

// Posted on the main thread after every catalogue refresh, with no object.
inline constexpr const char* SYCacheUpdateNotification = "SYCacheUpdateNotification";
// User-defaults key of the date of the last refresh.
inline constexpr const char* SYDatabaseLastUpdateKey = "SYDatabaseLastUpdate";

// The kit's version, reported to the sharing service.
inline constexpr const char* SYKitVersion = "0.3.0";

class SYCoreController final : public NSObject,
                               public SYCacheUpdateDelegate,
                               public SYContainerControllerDelegate,
                               public UIPopoverControllerDelegate {
    struct Passkey {};

public:
    static std::shared_ptr<SYCoreController> sharedInstance();
    // Drops the instance so that the next sharedInstance() starts afresh (tests).
    static void resetSharedInstanceForTesting();
    explicit SYCoreController(Passkey);
    ~SYCoreController() override;

    // ---- Settings ----
    bool shouldDisplayMore() const { return shouldDisplayMore_; }
    void setShouldDisplayMore(bool display) { shouldDisplayMore_ = display; }
    bool canUserEdit() const { return canUserEdit_; }
    void setCanUserEdit(bool can) { canUserEdit_ = can; }
    bool canUserMove() const { return canUserMove_; }
    void setCanUserMove(bool can) { canUserMove_ = can; }
    bool useFBConnect() const { return useFBConnect_; }
    void setUseFBConnect(bool use) { useFBConnect_ = use; }
    bool useTwitterOAuth() const { return useTwitterOAuth_; }
    void setUseTwitterOAuth(bool use) { useTwitterOAuth_ = use; }
    bool autoUpdateEnabled() const { return autoUpdateEnabled_; }
    void setAutoUpdateEnabled(bool enabled) { autoUpdateEnabled_ = enabled; }
    bool shouldAutoRotate() const { return shouldAutoRotate_; }
    void setShouldAutoRotate(bool rotate) { shouldAutoRotate_ = rotate; }
    float tableCellHeight() const { return tableCellHeight_; }
    void setTableCellHeight(float height) { tableCellHeight_ = height; }
    const std::string& atViaText() const { return atViaText_; }
    void setAtViaText(std::string text) { atViaText_ = std::move(text); }
    long tableStyle() const { return tableStyle_; }
    void setTableStyle(long style) { tableStyle_ = style; }
    long menuCellTextAlignment() const { return menuCellTextAlignment_; }
    void setMenuCellTextAlignment(long alignment) { menuCellTextAlignment_ = alignment; }
    const std::shared_ptr<UIFont>& textFont() const { return textFont_; }
    void setTextFont(std::shared_ptr<UIFont> font) { textFont_ = std::move(font); }
    const std::shared_ptr<UIColor>& navigationBarTintColor() const { return navigationBarTintColor_; }
    void setNavigationBarTintColor(std::shared_ptr<UIColor> color) { navigationBarTintColor_ = std::move(color); }
    const std::shared_ptr<UIColor>& searchBarColor() const { return searchBarColor_; }
    void setSearchBarColor(std::shared_ptr<UIColor> color) { searchBarColor_ = std::move(color); }
    const std::shared_ptr<UIColor>& toolBarColor() const { return toolBarColor_; }
    void setToolBarColor(std::shared_ptr<UIColor> color) { toolBarColor_ = std::move(color); }
    const std::shared_ptr<UIColor>& tableTextColor() const { return tableTextColor_; }
    void setTableTextColor(std::shared_ptr<UIColor> color) { tableTextColor_ = std::move(color); }
    const std::shared_ptr<UIColor>& tableCellColor() const { return tableCellColor_; }
    void setTableCellColor(std::shared_ptr<UIColor> color) { tableCellColor_ = std::move(color); }
    const std::shared_ptr<UIColor>& tableCellBorderColor() const { return tableCellBorderColor_; }
    void setTableCellBorderColor(std::shared_ptr<UIColor> color) { tableCellBorderColor_ = std::move(color); }
    // Keys and names; unset until the application gives them.
    const std::string& facebookAPIKey() const { return facebookAPIKey_; }
    void setFacebookAPIKey(std::string key) { facebookAPIKey_ = std::move(key); }
    const std::string& twitterConsumerKey() const { return twitterConsumerKey_; }
    void setTwitterConsumerKey(std::string key) { twitterConsumerKey_ = std::move(key); }
    // Kept in memory only and never logged.
    const std::string& twitterConsumerSecret() const { return twitterConsumerSecret_; }
    void setTwitterConsumerSecret(std::string secret) { twitterConsumerSecret_ = std::move(secret); }
    const std::string& twitterCallBackURL() const { return twitterCallBackURL_; }
    void setTwitterCallBackURL(std::string url) { twitterCallBackURL_ = std::move(url); }
    const std::string& twitPicAPIKey() const { return twitPicAPIKey_; }
    void setTwitPicAPIKey(std::string key) { twitPicAPIKey_ = std::move(key); }
    const std::string& sharelyUsername() const { return sharelyUsername_; }
    void setSharelyUsername(std::string name) { sharelyUsername_ = std::move(name); }
    const std::string& sharelyPubid() const { return sharelyPubid_; }
    void setSharelyPubid(std::string id) { sharelyPubid_ = std::move(id); }
    const std::string& applicationId() const { return applicationId_; }
    void setApplicationId(std::string id) { applicationId_ = std::move(id); }
    std::shared_ptr<SYCoreControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SYCoreControllerDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_.lock(); }
    void setRootViewController(const std::shared_ptr<UIViewController>& controller) { rootViewController_ = controller; }
    // The hosts (with a port when not the default) of the services the
    // kit's own sharers post to; always reached over https.
    const std::string& twitterAPIHost() const { return twitterAPIHost_; }
    void setTwitterAPIHost(std::string host) { twitterAPIHost_ = std::move(host); }
    // The bare web domain where the service shows a PIN in place of redirecting.
    const std::string& twitterWebHost() const { return twitterWebHost_; }
    void setTwitterWebHost(std::string host) { twitterWebHost_ = std::move(host); }
    const std::string& twitPicAPIHost() const { return twitPicAPIHost_; }
    void setTwitPicAPIHost(std::string host) { twitPicAPIHost_ = std::move(host); }
    const std::string& tumblrHost() const { return tumblrHost_; }
    void setTumblrHost(std::string host) { tumblrHost_ = std::move(host); }
    // Where the sharing pages live: scheme and host, no trailing "/".
    const std::string& sharingServiceBaseURL() const { return sharingServiceBaseURL_; }
    void setSharingServiceBaseURL(std::string baseURL) { sharingServiceBaseURL_ = std::move(baseURL); }

    // Off a tablet always 0 (full screen); on one, 3 (current context) is
    // kept as 0 and anything else as asked.
    void setPresentationStyle(long style);
    long presentationStyle() const { return modalPresentationStyle_; }
    void setTransitionStyle(long style) { modalTransitionStyle_ = style; }
    long transitionStyle() const { return modalTransitionStyle_; }
    void setMenuOrientation(long orientation) { menuOrientation_ = orientation; }
    long menuOrientation() const { return menuOrientation_; }

    // The application's key window, else its first window.
    static std::shared_ptr<UIWindow> mainWindow();

    // ---- Sharing-page URLs ----
    // The forward page of a service (isTracking false) or the tracking page;
    // nullptr when the text is no URL. Every value is percent-encoded.
    std::shared_ptr<NSURL> generateURLWithItem(const SYItem& item, const std::string& serviceCode, bool isTracking) const;
    // Tells the delegate that a share to that service starts.
    void callDelegateForShareInitiateWithService(const std::optional<std::string>& serviceCode);
    // "Network error" shows the network alert; anything else the internal-error alert.
    static void showAlertWithMessage(const std::optional<std::string>& message);

    // ---- Dispatch (SYCoreController+Share.cpp) ----
    // Whether the code goes to the kit's native sharer rather than a web page.
    static bool nonOExchangeService(const std::string& serviceCode);
    static bool doesSupportImageSharing(const std::string& serviceCode);
    static bool isServiceBlackListed(const std::string& serviceCode);
    // The screen that shares the item to the service; nullptr when offline.
    static std::shared_ptr<UIViewController> shareViewControllerFor(const SYItemPtr& item,
                                                                    const std::string& serviceCode);
    // Shares a URL (type 0) or image (type 1) straight to one service and
    // answers the result dictionary ("Status", "StatusCode", "Description").
    Value shareItem(const std::string& url, const std::shared_ptr<UIImage>& image, int itemType,
                    const std::string& serviceCode, const std::string& title, const std::string& description);
    // The favourites menu for an item, in a popover at `frame` (window
    // coordinates) on a tablet, or modally when `frame` is the null rectangle.
    void showMenuForItem(const std::string& url, const std::shared_ptr<UIImage>& image, int itemType, CGRect frame,
                         const std::string& title, const std::string& description);
    void showMenuForItem(const SYItemPtr& item, CGRect popoverFrame);
    std::shared_ptr<SYButton> showSharelyButtonInView(const std::shared_ptr<UIView>& view, CGRect frame,
                                                      const std::string& url, const std::shared_ptr<UIImage>& image,
                                                      int itemType, const std::string& title,
                                                      const std::string& description);
    void onSharelyButtonClicked(const std::shared_ptr<SYButton>& sender);
    // The split-view menu for a URL item (tablet).
    void showSplitViewMenuForURL(const std::string& url, const std::string& title, const std::string& description);
    void presentMenuInSplitViewWithItem(const SYItemPtr& item);
    void presentViewController(const std::shared_ptr<UIViewController>& controller, const SYItemPtr& item);
    void presentViewControllerForIPhone(const std::shared_ptr<UIViewController>& controller, const SYItemPtr& item);
    void presentViewControllerForIPad(const std::shared_ptr<UIViewController>& controller, const SYItemPtr& item);
    void presentViewControllerInPopover(const std::shared_ptr<SYFavouriteListViewController>& controller,
                                        const SYItemPtr& item, CGRect rect);
    // Finds the controller to present from: the first subview's controller
    // of the normal-level key window (or first normal-level window).
    void setRootViewController();
    // The root and then each controller it presents, to the last one.
    std::shared_ptr<UIViewController> topViewController() const;
    // The popover of the menu shown now, or nullptr.
    const std::shared_ptr<UIPopoverController>& popoverController() const { return popoverController_; }
    void popoverControllerDidDismissPopover(UIPopoverController& popoverController) override;
    void shouldDismissContainer(SYContainerViewController& container) override;
    // Where the catalogue document lives: the base ends in "/" and the
    // document's name ("sharing.en.json") is appended.
    const std::string& catalogueBaseURL() const { return catalogueBaseURL_; }
    void setCatalogueBaseURL(std::string baseURL) { catalogueBaseURL_ = std::move(baseURL); }

    // ---- Store ----
    const NSManagedObjectModelPtr& managedObjectModel();
    const NSPersistentStoreCoordinatorPtr& persistentStoreCoordinator();
    const NSManagedObjectContextPtr& managedObjectContext();
    static NSEntityDescriptionPtr serviceEntity();
    static NSEntityDescriptionPtr favouriteEntity();
    // Copies the seed to the store path when no store file is there yet;
    // false (and reported) when the copy fails.
    bool createEditableCopyOfDatabaseIfNeeded();
    static std::string applicationCacheDirectory();
    static std::string storePath();
    static std::string seedPath();
    void managedObjectContextSave();
    // Brings another context's saved changes into the core's context.
    void managedObjectContextDidSave(const NSNotification& notification);

    // Every service by name: dictionaries of "Name", "ServiceCode" and
    // "ImageData"; nullopt when there is none.
    static std::optional<Value> getAllServices();
    void setBlackListedServices(const std::vector<std::string>& codes);
    void setFavouriteMenuServices(const std::vector<std::string>& codes);

    // ---- Refresh ----
    // Starts a catalogue refresh unless one runs.
    void updateDatabase();
    const std::shared_ptr<SYCacheUpdater>& updater() const { return updater_; }
    // Stamps the date, drops the updater and posts SYCacheUpdateNotification.
    void cacheUpdaterDidFinish(SYCacheUpdater& updater, bool success) override;

    // The class-wide lock that serialises creation and saving.
    static std::recursive_mutex& classLock();

private:
    // Opens the store at `path` and checks every page of it; false (with the
    // reason) for a file that fails to open, is empty or is damaged.
    bool openStoreAt(const std::string& path, std::shared_ptr<NSError>* error = nullptr);
    // Sets the file at storePath() aside, copies the seed there and opens it.
    bool rebuildStoreFromSeed(const std::shared_ptr<NSError>& failure);
    // The temporary folder's copy of the seed, else a store in memory.
    void openFallbackStore();
    // After a query or save failed with `failure`: when it says the file is
    // damaged, replaces the store and the core's context and answers true.
    bool recoverFromDamagedStore(const std::shared_ptr<NSError>& failure);

    void refreshCheck();

    bool shouldDisplayMore_ = true;
    bool canUserEdit_ = true;
    bool canUserMove_ = true;
    bool useFBConnect_ = false;
    bool useTwitterOAuth_ = false;
    bool autoUpdateEnabled_ = true;
    bool shouldAutoRotate_ = true;
    float tableCellHeight_ = 50.0f;
    std::string atViaText_ = "sharely";
    long tableStyle_ = 0;
    long menuCellTextAlignment_ = 0;
    std::shared_ptr<UIFont> textFont_;
    std::shared_ptr<UIColor> navigationBarTintColor_;
    std::shared_ptr<UIColor> searchBarColor_;
    std::shared_ptr<UIColor> toolBarColor_;
    std::shared_ptr<UIColor> tableTextColor_;
    std::shared_ptr<UIColor> tableCellColor_;
    std::shared_ptr<UIColor> tableCellBorderColor_;
    std::string facebookAPIKey_;
    std::string twitterConsumerKey_;
    std::string twitterConsumerSecret_;
    std::string twitterCallBackURL_;
    std::string twitPicAPIKey_;
    std::string sharelyUsername_;
    std::string sharelyPubid_;
    std::string applicationId_;
    std::weak_ptr<SYCoreControllerDelegate> delegate_;
    std::weak_ptr<UIViewController> rootViewController_;
    std::string sharingServiceBaseURL_ = "https://www.sharely.example";
    std::string twitterAPIHost_ = "api.twitter.com";
    std::string twitterWebHost_ = "twitter.com";
    std::string twitPicAPIHost_ = "api.twitpic.com";
    std::string tumblrHost_ = "www.tumblr.com";
    long modalPresentationStyle_ = 0;
    long modalTransitionStyle_ = 2;
    long menuOrientation_ = 1;
    std::shared_ptr<UIPopoverController> popoverController_;
    // Host controllers of modal menus shown without a root controller, until
    // they tell the core they are done.
    std::vector<std::shared_ptr<SYContainerViewController>> containers_;
    std::string catalogueBaseURL_ = "https://services.sharely.example/services/v1/";
    NSManagedObjectModelPtr managedObjectModel_;
    NSPersistentStoreCoordinatorPtr persistentStoreCoordinator_;
    NSManagedObjectContextPtr managedObjectContext_;
    std::shared_ptr<SYCacheUpdater> updater_;
};
