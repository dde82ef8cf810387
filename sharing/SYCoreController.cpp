/*
 * Manages the shared controller's lifetime, schedules catalogue refreshes and builds the
 * sharing-page URLs. sharedInstance() creates the one instance under classLock() in a slot that is
 * never freed. After releasing the lock, it runs refreshCheck(), which compares the stored
 * last-refresh date with now and may call updateDatabase(). updateDatabase() creates an
 * SYCacheUpdater on first use and makes the core its delegate. That updater later calls
 * cacheUpdaterDidFinish(), which drops updater_, stamps the date again and posts
 * SYCacheUpdateNotification. The destructor cancels whatever refresh updater_ still holds.
 */
#include "sharing/SYCoreController.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "sharing/SYCacheUpdater.h"
#include "sharing/SYGenericUtility.h"

namespace {

// A catalogue older than this, or stamped this far ahead, is fetched again.
constexpr double kRefreshInterval = 2592000;  // 30 days

// The slot is read and written only under classLock(), in sharedInstance() and
// resetSharedInstanceForTesting().
std::shared_ptr<SYCoreController>& instanceSlot() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* instance = new std::shared_ptr<SYCoreController>;
    return *instance;
}

}  // namespace

// A function-local static, built on first use. It is recursive, so a thread that already holds it
// can lock it again: managedObjectContextSave() holds it and then calls recoverFromDamagedStore(),
// which locks it once more.
std::recursive_mutex& SYCoreController::classLock() {
    static std::recursive_mutex lock;
    return lock;
}

// The copy taken under the lock keeps the instance alive even if resetSharedInstanceForTesting()
// clears the slot right after.
std::shared_ptr<SYCoreController> SYCoreController::sharedInstance() {
    std::shared_ptr<SYCoreController> instance;
    {
        std::lock_guard lock(classLock());
        auto& slot = instanceSlot();
        if (!slot) slot = std::make_shared<SYCoreController>(Passkey{});
        instance = slot;
    }
    // Runs after the lock is released, and on every call rather than only when the instance is
    // created.
    instance->refreshCheck();
    return instance;
}

// Passkey is private, so only members such as sharedInstance() can build one through make_shared.
// tableCellBorderColor_ is not set here and stays null.
SYCoreController::SYCoreController(Passkey)
    : textFont_(UIFont::systemFontOfSize(16.0)),
      navigationBarTintColor_(UIColor::blackColor()),
      searchBarColor_(UIColor::blackColor()),
      toolBarColor_(UIColor::blackColor()),
      tableTextColor_(UIColor::blackColor()),
      tableCellColor_(UIColor::whiteColor()) {}

void SYCoreController::refreshCheck() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const Value stamp = defaults->objectForKey(SYDatabaseLastUpdateKey);
    // Anything that is not a date, including a missing key, counts as no stamp.
    if (!stamp.isDate()) {
        // The first run uses the seeded catalogue and only stamps the date.
        defaults->setObject(Value(NSDate::now()), SYDatabaseLastUpdateKey);
        return;
    }
    // With fabs, a stamp in the future counts too. A stamp 31 days old gives about -2,678,400 s,
    // whose absolute value exceeds 2,592,000, so updateDatabase() runs; a stamp 29 days old does
    // not.
    if (autoUpdateEnabled_ && std::fabs(stamp.ifDate()->timeIntervalSinceNow()) > kRefreshInterval) updateDatabase();
}

void SYCoreController::setPresentationStyle(long style) {
    // For example, on a tablet style 2 stays 2 and style 3 becomes 0.
    if (!SYGenericUtility::isiPad()) modalPresentationStyle_ = 0;
    else modalPresentationStyle_ = style == 3 ? 0 : style;
}

// Returns nullptr when the application has no key window and no windows at all.
std::shared_ptr<UIWindow> SYCoreController::mainWindow() {
    auto application = UIApplication::sharedApplication();
    if (auto key = application->keyWindow()) return key;
    auto windows = application->windows();
    return windows.empty() ? nullptr : windows.front();
}

std::shared_ptr<NSURL> SYCoreController::generateURLWithItem(const SYItem& item, const std::string& serviceCode,
                                                             bool isTracking) const {
    // Every value is encoded as a query value: names and codes from settings
    // or the downloaded catalogue must not add parameters or change the path.
    const auto encode = SYGenericUtility::newUrlEncode;
    // For example, "ios-0.3.0" with no application id, or "ios-0.3.0,app-<encoded id>" with one.
    const std::string pco = applicationId_.empty() ? fmt::format("ios-{}", SYKitVersion)
                                                   : fmt::format("ios-{},app-{}", SYKitVersion, encode(applicationId_));
    std::string account;
    // A pubid takes precedence over a username. With neither set, no account parameter is added
    // and the query ends at pco.
    if (!sharelyPubid_.empty()) account = "&pubid=" + encode(sharelyPubid_);
    else if (!sharelyUsername_.empty()) account = "&username=" + encode(sharelyUsername_);
    // A missing share URL becomes an empty url value instead of stopping the build.
    const std::string url = encode(item.shareURL().value_or(""));
    const std::string title = encode(item.title());
    const std::string description = encode(item.description());
    const std::string code = encode(serviceCode);
    std::string pathAndQuery;
    // The tracking path is used for every service, twitter included.
    if (isTracking) {
        pathAndQuery = fmt::format("/oexchange/0.8/shared/{}?url={}&title={}&description={}&pco={}{}", code, url, title,
                                   description, pco, account);
    } else if (serviceCode == "twitter") {
        // Twitter's forward page takes the description as text and the at-via setting as via. For
        // example, code "twitter" with atViaText_ "sharely" ends in "&via=sharely&pco=ios-0.3.0".
        pathAndQuery = fmt::format("/oexchange/0.8/forward/{}/offer?url={}&title={}&text={}&via={}&pco={}{}", code, url,
                                   title, description, encode(atViaText_), pco, account);
    } else {
        pathAndQuery = fmt::format("/oexchange/0.8/forward/{}/offer?url={}&title={}&description={}&pco={}{}", code, url,
                                   title, description, pco, account);
    }
    // The base has no trailing slash and the path starts with one, so plain concatenation gives a
    // single separator.
    return NSURL::URLWithString(sharingServiceBaseURL_ + pathAndQuery);
}

void SYCoreController::callDelegateForShareInitiateWithService(const std::optional<std::string>& serviceCode) {
    auto delegate = delegate_.lock();
    // The delegate is held weakly, so nothing is sent once it is gone, and nothing is sent without
    // a code.
    if (delegate && serviceCode) delegate->didInitiateShareForService(*serviceCode);
}

void SYCoreController::showAlertWithMessage(const std::optional<std::string>& message) {
    // An empty optional or any other text falls through to the generic alert.
    if (message == std::string("Network error")) {
        SYGenericUtility::showAlertWithTitle(
            SYLocalizedString("Network error"),
            SYLocalizedString("Sharely could not connect to the network. Please check your connection"));
    } else {
        SYGenericUtility::showAlertWithTitle(SYLocalizedString("Error"), SYLocalizedString("An internal error occured"));
    }
}

// Only the slot is cleared. Existing holders keep the old instance until they drop it, and its
// destructor then cancels its refresh.
void SYCoreController::resetSharedInstanceForTesting() {
    std::lock_guard lock(classLock());
    instanceSlot().reset();
}

SYCoreController::~SYCoreController() {
    if (updater_) updater_->cancelCacheUpdate();
}

void SYCoreController::updateDatabase() {
    // Created once and kept in updater_ until cacheUpdaterDidFinish() drops it; the core is passed
    // as both owner and delegate.
    if (!updater_) {
        updater_ = SYCacheUpdater::create(sharedFromThis<SYCoreController>(), catalogueBaseURL_);
        updater_->setCacheUpdateDelegate(sharedFromThis<SYCoreController>());
    }
    // A refresh that ends at once drops updater_ from inside the call.
    auto updater = updater_;
    // A refresh already under way is left alone, so repeated calls never start a second one.
    if (!updater->isUpdating()) updater->startCacheUpdate();
}

void SYCoreController::cacheUpdaterDidFinish(SYCacheUpdater& updater, bool) {
    // The updater may be the last owner of itself here: keep it alive until
    // this call returns.
    auto keep = updater_;
    // Only the updater the core holds is dropped. A finish reported by any other updater still
    // stamps the date and posts the notification.
    if (updater_.get() == &updater) updater_.reset();
    // The success flag is not read, so the date is stamped after a failed refresh as well, and
    // refreshCheck() waits another interval before trying again.
    NSUserDefaults::standardUserDefaults()->setObject(Value(NSDate::now()), SYDatabaseLastUpdateKey);
    NSNotificationCenter::defaultCenter()->postNotificationName(SYCacheUpdateNotification);
}
