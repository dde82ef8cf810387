/*
 * Sets up each sharer test: trusts the fakes' self-signed certificate for the whole process before
 * any server starts, swaps the keychain for an in-memory one, and points the Twitter, picture and
 * blog hosts and keys at the loopback fakes. Teardown dismisses any sharer screen, spins the run
 * loop until loads end while the fakes still answer, then removes the keychain backend. The
 * remaining helpers read the presented sharer screen, the single alert on screen and keychain
 * values.
 */
#include "tests/sharing/SharerFixture.h"

#include <filesystem>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYNavigationController.h"
#include "tests/support/LoadsInFlight.h"

namespace {

// Before the fakes' server exists: the process must trust it from its first handshake.
bool trusted = (fake::trustLoopbackCertificate(), true);

}  // namespace

std::shared_ptr<UIImage> testPicture(double width, double height) {
    // Opaque context at scale 1, so the image is exactly width by height pixels, filled with one
    // colour.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), true, 1);
    UIGraphicsGetCurrentContext()->setRGBFillColor(0.8, 0.3, 0.2, 1);
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, width, height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

SharerFixture::SharerFixture() {
    (void)trusted;
    // Each test gets a fresh, empty keychain, so no stored token carries over from an earlier
    // test.
    SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());
    auto kit = core();
    kit->setUseTwitterOAuth(true);
    kit->setTwitterConsumerKey(fake::kConsumerKey);
    kit->setTwitterConsumerSecret(fake::kConsumerSecret);
    kit->setTwitterCallBackURL(fake::kCallback);
    kit->setTwitPicAPIKey(fake::kPicKey);
    kit->setAtViaText("site");
    kit->setTwitterAPIHost(services_.host());
    kit->setTwitPicAPIHost(services_.host());
    kit->setTumblrHost(services_.host());
    kit->setTwitterWebHost("127.0.0.1");
}

SharerFixture::~SharerFixture() {
    if (auto screen = sharerScreen()) screen->shouldDismissView(nullptr);
    // The sharers' requests end while their services' fakes still answer.
    EXPECT_TRUE(spinMainRunLoopUntilLoadsEnd()) << "loads still on their way";
    SecKeychainSetBackend(nullptr);
}

std::shared_ptr<SYSharerViewController> SharerFixture::sharerScreen() const {
    auto menu = presentedMenu();
    return menu ? std::dynamic_pointer_cast<SYSharerViewController>(menu->topViewController()) : nullptr;
}

std::optional<std::string> SharerFixture::alertText() {
    auto alerts = shownAlerts();
    // Zero alerts and several alerts both give nullopt, so a wait on alertText() ends only when
    // exactly one is up.
    if (alerts.size() != 1) return std::nullopt;
    return alerts.front()->title() + "|" + alerts.front()->message();
}

std::optional<std::string> SharerFixture::stored(const std::string& key, const std::string& service) {
    return SYGenericUtility::getAuthValueForKey(key, service);
}

std::string SharerFixture::screenshotFolder() {
    // Created once per process on first use; later calls return the same path.
    static const std::string folder = [] {
        std::string path = (std::filesystem::temp_directory_path() / "sharing-screenshots").string();
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}
