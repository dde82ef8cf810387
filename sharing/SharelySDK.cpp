/*
 * Static facade over the shared SYCoreController: each public function calls core() to get the
 * current shared instance and passes its arguments on, often to a core method with a different
 * name. The presentation and sharing functions turn a URL or an image into the core's item-based
 * calls. They pass an item type plus an empty URL or a null image for the part that is not used. A
 * tablet check chooses between popover, split-view and modal presentation. Sign-out goes straight
 * to each service's own logout entry point, after calling core() so that the shared controller
 * exists.
 */
#include "sharing/SharelySDK.h"

#include "platform/ui/UIDevice.h"
#include "social/SNSession.h"
#include "sharing/SYButton.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYTumblr.h"
#include "sharing/SYTwitter.h"

namespace {

// Fetched again on every call and never cached here, so after resetForTesting the next wrapper
// call uses whatever instance sharedInstance returns then.
std::shared_ptr<SYCoreController> core() { return SYCoreController::sharedInstance(); }

// The network client's session keeps the Facebook login.
void logoutFacebook() {
    // With no active session there is nothing to clear and the call does nothing.
    if (auto session = SNSession::activeSession()) session->closeAndClearTokenInformation();
}

}  // namespace

std::shared_ptr<SYButton> SharelySDK::showSharelyButtonInView(const std::shared_ptr<UIView>& view, CGRect frame,
                                                              const std::string& url, const std::string& title,
                                                              const std::string& description) {
    // URL items carry a null image and the SYItemTypeURL tag; the tag tells the core which of the
    // two it should read.
    return core()->showSharelyButtonInView(view, frame, url, nullptr, SYItemTypeURL, title, description);
}

std::shared_ptr<SYButton> SharelySDK::showSharelyButtonInView(const std::shared_ptr<UIView>& view, CGRect frame,
                                                              const std::shared_ptr<UIImage>& image,
                                                              const std::string& title,
                                                              const std::string& description) {
    // Image items pass an empty URL string with SYItemTypeImage, the mirror image of the URL
    // overload above.
    return core()->showSharelyButtonInView(view, frame, "", image, SYItemTypeImage, title, description);
}

void SharelySDK::presentSharelyMenuForURL(const std::string& url, const std::string& title,
                                          const std::string& description) {
    core()->showMenuForItem(url, nullptr, SYItemTypeURL, CGRectNull, title, description);
}

void SharelySDK::presentSharelyMenuForImage(const std::shared_ptr<UIImage>& image, const std::string& title,
                                            const std::string& description) {
    core()->showMenuForItem("", image, SYItemTypeImage, CGRectNull, title, description);
}

void SharelySDK::presentSharelyMenuInPopoverForURL(const std::string& url, CGRect rect, const std::string& title,
                                                   const std::string& description) {
    auto kit = core();
    // The rect is used only when SYGenericUtility::isiPad() is true. On any other device it
    // becomes CGRectNull, which is what presentSharelyMenuForURL passes, so the call behaves like
    // that one and the rect is ignored.
    kit->showMenuForItem(url, nullptr, SYItemTypeURL, SYGenericUtility::isiPad() ? rect : CGRectNull, title,
                         description);
}

void SharelySDK::presentSharelyMenuInPopoverForImage(const std::shared_ptr<UIImage>& image, CGRect rect,
                                                     const std::string& title, const std::string& description) {
    auto kit = core();
    kit->showMenuForItem("", image, SYItemTypeImage, SYGenericUtility::isiPad() ? rect : CGRectNull, title,
                         description);
}

void SharelySDK::presentSharelyMenuInSplitViewForURL(const std::string& url, const std::string& title,
                                                     const std::string& description) {
    auto kit = core();
    // The split view exists only for URLs; off the tablet this falls back to the modal menu with
    // the same arguments.
    if (SYGenericUtility::isiPad()) kit->showSplitViewMenuForURL(url, title, description);
    else kit->showMenuForItem(url, nullptr, SYItemTypeURL, CGRectNull, title, description);
}

Value SharelySDK::shareURL(const std::string& url, const std::string& serviceCode, const std::string& title,
                           const std::string& description) {
    // serviceCode picks the single target service, and the result Value is returned as the core
    // built it.
    return core()->shareItem(url, nullptr, SYItemTypeURL, serviceCode, title, description);
}

Value SharelySDK::shareImage(const std::shared_ptr<UIImage>& image, const std::string& serviceCode,
                             const std::string& title, const std::string& description) {
    return core()->shareItem("", image, SYItemTypeImage, serviceCode, title, description);
}

std::optional<Value> SharelySDK::getAllServices() {
    // core() is called only so that the shared controller exists before the static catalogue query
    // runs; its return value is discarded.
    core();
    return SYCoreController::getAllServices();
}

void SharelySDK::updateServiceList() { core()->updateDatabase(); }
void SharelySDK::enableAutomaticUpdate(bool enabled) { core()->setAutoUpdateEnabled(enabled); }
void SharelySDK::setBlackListedServices(const std::vector<std::string>& codes) { core()->setBlackListedServices(codes); }
// The core spells it setFavouriteMenuServices; the list is passed on unchanged.
void SharelySDK::setFavoriteMenuServices(const std::vector<std::string>& codes) {
    core()->setFavouriteMenuServices(codes);
}

// Each setting below passes one value to the core, and several core setters have other names: via
// text goes to setAtViaText, re-ordering to setCanUserMove, background to setTableCellColor and
// orientation to setMenuOrientation.
void SharelySDK::setTwitterViaText(const std::string& text) { core()->setAtViaText(text); }
void SharelySDK::setRootViewController(const std::shared_ptr<UIViewController>& controller) {
    core()->setRootViewController(controller);
}
void SharelySDK::canUserEditServiceMenu(bool can) { core()->setCanUserEdit(can); }
void SharelySDK::canUserReOrderServiceMenu(bool can) { core()->setCanUserMove(can); }
void SharelySDK::setTableStyle(long style) { core()->setTableStyle(style); }
void SharelySDK::shouldShowMoreView(bool show) { core()->setShouldDisplayMore(show); }
void SharelySDK::setMenuCellTextAlignment(long alignment) { core()->setMenuCellTextAlignment(alignment); }
void SharelySDK::setMenuFont(const std::shared_ptr<UIFont>& font) { core()->setTextFont(font); }
void SharelySDK::setMenuTextColor(const std::shared_ptr<UIColor>& color) { core()->setTableTextColor(color); }
void SharelySDK::setMenuCellBorderColor(const std::shared_ptr<UIColor>& color) { core()->setTableCellBorderColor(color); }
void SharelySDK::setMenuCellHeight(float height) { core()->setTableCellHeight(height); }
void SharelySDK::setNavigationBarColor(const std::shared_ptr<UIColor>& color) { core()->setNavigationBarTintColor(color); }
void SharelySDK::setSearchBarColor(const std::shared_ptr<UIColor>& color) { core()->setSearchBarColor(color); }
void SharelySDK::setToolBarColor(const std::shared_ptr<UIColor>& color) { core()->setToolBarColor(color); }
void SharelySDK::setMenuBackground(const std::shared_ptr<UIColor>& color) { core()->setTableCellColor(color); }
void SharelySDK::setModalPresentationStyle(long style) { core()->setPresentationStyle(style); }
void SharelySDK::setModalTransitionStyle(long style) { core()->setTransitionStyle(style); }
void SharelySDK::shouldAutoRotate(bool rotate) { core()->setShouldAutoRotate(rotate); }
void SharelySDK::setInterfaceOrientation(long orientation) { core()->setMenuOrientation(orientation); }
// true sets the core's useFBConnect flag; facebookAuthenticationMode turns that flag back into 1
// or 0.
void SharelySDK::setFacebookAuthenticationMode(bool nativeSharer) { core()->setUseFBConnect(nativeSharer); }
void SharelySDK::setTwitterAuthenticationMode(bool nativeSharer) { core()->setUseTwitterOAuth(nativeSharer); }
void SharelySDK::setFacebookAPIKey(const std::string& key) { core()->setFacebookAPIKey(key); }
void SharelySDK::setTwitterConsumerKey(const std::string& key) { core()->setTwitterConsumerKey(key); }
void SharelySDK::setTwitterConsumerSecret(const std::string& secret) { core()->setTwitterConsumerSecret(secret); }
void SharelySDK::setTwitterCallBackURL(const std::string& url) { core()->setTwitterCallBackURL(url); }
void SharelySDK::setTwitPicAPIKey(const std::string& key) { core()->setTwitPicAPIKey(key); }
void SharelySDK::setSharelyUserName(const std::string& userName) { core()->setSharelyUsername(userName); }
void SharelySDK::setSharelyPubId(const std::string& pubId) { core()->setSharelyPubid(pubId); }
void SharelySDK::setSharelyApplicationId(const std::string& applicationId) { core()->setApplicationId(applicationId); }
void SharelySDK::setDelegate(const std::shared_ptr<SYCoreControllerDelegate>& delegate) { core()->setDelegate(delegate); }
void SharelySDK::setSharelyEndpoint(const std::string& baseURL) { core()->setSharingServiceBaseURL(baseURL); }

// The getters read from whichever core instance is current when they are called.
std::string SharelySDK::twitterViaText() { return core()->atViaText(); }
std::string SharelySDK::sharelyUserName() { return core()->sharelyUsername(); }
// The bool flag is reported as an int, true as 1 and false as 0; twitterAuthenticationMode does
// the same.
int SharelySDK::facebookAuthenticationMode() { return core()->useFBConnect() ? 1 : 0; }
std::string SharelySDK::facebookAPIKey() { return core()->facebookAPIKey(); }
int SharelySDK::twitterAuthenticationMode() { return core()->useTwitterOAuth() ? 1 : 0; }
std::string SharelySDK::twitterConsumerKey() { return core()->twitterConsumerKey(); }
std::string SharelySDK::twitterConsumerSecret() { return core()->twitterConsumerSecret(); }
std::string SharelySDK::twitterCallBackURL() { return core()->twitterCallBackURL(); }

void SharelySDK::logout(const std::string& serviceCode) {
    // Called first so the shared controller exists before any sign-out runs. Codes are matched
    // exactly, case included, so "Facebook" signs out nothing.
    core();
    if (serviceCode == "facebook") logoutFacebook();
    else if (serviceCode == "twitter") SYTwitter::logout();
    else if (serviceCode == "tumblr") SYTumblr::logout();
}

void SharelySDK::logoutAll() {
    core();
    // Signs out of all three services in a fixed order; the Facebook step does nothing when there
    // is no active session.
    logoutFacebook();
    SYTwitter::logout();
    SYTumblr::logout();
}

// Only the core is reset; sign-in state held by SNSession, SYTwitter or SYTumblr is left as it is.
void SharelySDK::resetForTesting() { SYCoreController::resetSharedInstanceForTesting(); }
