#pragma once
// SharelySDK: the one public entry of the sharing kit. Class functions only,
// with no state of their own: each fetches the core (SYCoreController, whose
// every access also makes the catalogue refresh check) and forwards to it.
// The application configures the kit once at launch and later shows the
// share menu or shares a URL straight to one service.
//
// Main thread only. Secrets handed over (the consumer secret) are kept in
// memory by the core and never logged.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/CGGeometry.h"

class SYButton;
class SYCoreControllerDelegate;
class UIColor;
class UIFont;
class UIImage;
class UIView;
class UIViewController;

class SharelySDK final {
public:
    SharelySDK() = delete;

    // ---- Presentation and sharing ----
    static std::shared_ptr<SYButton> showSharelyButtonInView(const std::shared_ptr<UIView>& view, CGRect frame,
                                                             const std::string& url, const std::string& title,
                                                             const std::string& description);
    static std::shared_ptr<SYButton> showSharelyButtonInView(const std::shared_ptr<UIView>& view, CGRect frame,
                                                             const std::shared_ptr<UIImage>& image,
                                                             const std::string& title, const std::string& description);
    // The menu, presented modally.
    static void presentSharelyMenuForURL(const std::string& url, const std::string& title,
                                         const std::string& description);
    static void presentSharelyMenuForImage(const std::shared_ptr<UIImage>& image, const std::string& title,
                                           const std::string& description);
    // The menu in a popover at `rect` (window coordinates) on a tablet,
    // modally elsewhere.
    static void presentSharelyMenuInPopoverForURL(const std::string& url, CGRect rect, const std::string& title,
                                                  const std::string& description);
    static void presentSharelyMenuInPopoverForImage(const std::shared_ptr<UIImage>& image, CGRect rect,
                                                    const std::string& title, const std::string& description);
    // The split-view menu on a tablet; the modal menu elsewhere.
    static void presentSharelyMenuInSplitViewForURL(const std::string& url, const std::string& title,
                                                    const std::string& description);
    // Shares straight to one service; answers the result dictionary:
    // "Status" ("Success" or "Error"), "StatusCode" (100 shared, 310
    // blacklisted, 401 offline, 402 no image, 403 no image sharing) and, for
    // errors, "Description".
    static Value shareURL(const std::string& url, const std::string& serviceCode, const std::string& title,
                          const std::string& description);
    static Value shareImage(const std::shared_ptr<UIImage>& image, const std::string& serviceCode,
                            const std::string& title, const std::string& description);

    // ---- Catalogue ----
    // Dictionaries of "Name", "ServiceCode" and "ImageData" by name; nullopt
    // when the catalogue is empty.
    static std::optional<Value> getAllServices();
    static void updateServiceList();
    static void enableAutomaticUpdate(bool enabled);
    static void setBlackListedServices(const std::vector<std::string>& codes);
    static void setFavoriteMenuServices(const std::vector<std::string>& codes);

    // ---- Settings ----
    static void setTwitterViaText(const std::string& text);
    static void setRootViewController(const std::shared_ptr<UIViewController>& controller);
    static void canUserEditServiceMenu(bool can);
    static void canUserReOrderServiceMenu(bool can);
    static void setTableStyle(long style);
    static void shouldShowMoreView(bool show);
    static void setMenuCellTextAlignment(long alignment);
    static void setMenuFont(const std::shared_ptr<UIFont>& font);
    static void setMenuTextColor(const std::shared_ptr<UIColor>& color);
    static void setMenuCellBorderColor(const std::shared_ptr<UIColor>& color);
    static void setMenuCellHeight(float height);
    static void setNavigationBarColor(const std::shared_ptr<UIColor>& color);
    static void setSearchBarColor(const std::shared_ptr<UIColor>& color);
    static void setToolBarColor(const std::shared_ptr<UIColor>& color);
    static void setMenuBackground(const std::shared_ptr<UIColor>& color);
    static void setModalPresentationStyle(long style);
    static void setModalTransitionStyle(long style);
    static void shouldAutoRotate(bool rotate);
    static void setInterfaceOrientation(long orientation);
    static void setFacebookAuthenticationMode(bool nativeSharer);
    static void setTwitterAuthenticationMode(bool nativeSharer);
    static void setFacebookAPIKey(const std::string& key);
    static void setTwitterConsumerKey(const std::string& key);
    static void setTwitterConsumerSecret(const std::string& secret);
    static void setTwitterCallBackURL(const std::string& url);
    static void setTwitPicAPIKey(const std::string& key);
    static void setSharelyUserName(const std::string& userName);
    static void setSharelyPubId(const std::string& pubId);
    static void setSharelyApplicationId(const std::string& applicationId);
    static void setDelegate(const std::shared_ptr<SYCoreControllerDelegate>& delegate);
    // Where the sharing service's pages are (scheme and host, no final "/");
    // an https host of the service unless the application's settings say.
    static void setSharelyEndpoint(const std::string& baseURL);

    // What the application handed over, read back from the core.
    static std::string twitterViaText();
    static std::string sharelyUserName();
    static int facebookAuthenticationMode();
    static std::string facebookAPIKey();
    static int twitterAuthenticationMode();
    static std::string twitterConsumerKey();
    static std::string twitterConsumerSecret();
    static std::string twitterCallBackURL();

    // ---- Sign-out ----
    // "facebook", "twitter" or "tumblr"; any other code does nothing.
    static void logout(const std::string& serviceCode);
    static void logoutAll();

    // A fresh core for the next call (tests).
    static void resetForTesting();
};
