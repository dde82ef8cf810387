/*
 * Checks the static settings in SNSettings: values read from the main bundle's information file,
 * overrides set in code, beta feature bit masks, a flag kept in user defaults, the install ping
 * and restricted treatment. BundleWithInfo writes an information file into the test's home folder
 * and points the main bundle at it through an environment variable. It resets the cached bundle
 * both when it is made and when it is destroyed, so the bundle lasts no longer than the object.
 * Within a test, calls read back what earlier calls wrote, so their order matters.
 */
#include "social/SNSettings.h"

#include <cstdlib>
#include <fstream>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "social/SNErrors.h"
#include "social/SNSession.h"
#include "social/SNUtility.h"
#include "tests/social/SocialTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// A main bundle whose information file holds the client's keys.
class BundleWithInfo {
public:
    // The entries must be plist key and value markup, since they are placed inside a single dict
    // element.
    BundleWithInfo(const std::string& folder, const std::string& entries) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the bundle is reset and read again.
        std::ofstream(folder + "/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << entries << "</dict></plist>\n";
        ::setenv("QUINDARA_BUNDLE", folder.c_str(), 1);
        // Without this reset, the main bundle found before the variable was set would be reused,
        // and the keys just written would not be seen.
        NSBundle::resetMainBundleForTesting();
    }
    ~BundleWithInfo() {
        ::unsetenv("QUINDARA_BUNDLE");
        // The variable is unset first, so that the reset drops this folder's bundle and later
        // tests do not see it.
        NSBundle::resetMainBundleForTesting();
    }
};

}  // namespace

class SNSettingsTest : public SocialTest {};

// A value set in code replaces the one read from the file, as the last two lines show.
TEST_F(SNSettingsTest, ReadsTheInformationFileOnceSetValuesWin) {
    BundleWithInfo bundle(home_->path(),
                          "<key>FacebookAppID</key><string>555</string>"
                          "<key>FacebookDisplayName</key><string>Gallery</string>"
                          "<key>FacebookUrlSchemeSuffix</key><string>pro</string>"
                          "<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key>"
                          "<array><string>fb555pro</string></array></dict></array>");
    EXPECT_EQ(SNSettings::defaultAppID(), std::optional<std::string>("555"));
    EXPECT_EQ(SNSettings::defaultDisplayName(), std::optional<std::string>("Gallery"));
    EXPECT_EQ(SNSettings::defaultUrlSchemeSuffix(), std::optional<std::string>("pro"));
    // No resource bundle key is written, so there is no value.
    EXPECT_EQ(SNSettings::resourceBundleName(), std::nullopt);
    // With both arguments absent, the scheme is built from the file's app ID 555 and suffix pro,
    // giving fb555pro, which is also the scheme the file registers.
    EXPECT_EQ(SNSettings::defaultURLSchemeWithAppID(std::nullopt, std::nullopt), "fb555pro");
    EXPECT_TRUE(SNUtility::isRegisteredURLScheme("fb555pro"));
    // The registered-scheme check is case-sensitive, so the upper-case spelling is not found.
    EXPECT_FALSE(SNUtility::isRegisteredURLScheme("FB555PRO"));
    SNSettings::setDefaultAppID(std::string("777"));
    EXPECT_EQ(SNSettings::defaultAppID(), std::optional<std::string>("777"));
}

TEST_F(SNSettingsTest, URLSchemeWithoutSuffixAnywhere) {
    // The suffix passed is absent and no information file is written here, so the scheme is fb
    // followed by the app ID alone.
    EXPECT_EQ(SNSettings::defaultURLSchemeWithAppID(std::string("123"), std::nullopt), "fb123");
}

TEST_F(SNSettingsTest, BetaFeaturesNeedEveryBit) {
    // A mask is enabled only when every bit in it is on: 0b11 is refused until 0b10 is also
    // enabled.
    SNSettings::enableBetaFeatures(0b01);
    EXPECT_TRUE(SNSettings::isBetaFeatureEnabled(0b01));
    EXPECT_FALSE(SNSettings::isBetaFeatureEnabled(0b11));
    SNSettings::enableBetaFeature(0b10);
    EXPECT_TRUE(SNSettings::isBetaFeatureEnabled(0b11));
    // Disabling clears just bit 0b01, and a check of that bit then fails.
    SNSettings::disableBetaFeature(0b01);
    EXPECT_FALSE(SNSettings::isBetaFeatureEnabled(0b01));
}

TEST_F(SNSettingsTest, LimitEventUsageIsKeptInUserDefaults) {
    EXPECT_FALSE(SNSettings::limitEventAndDataUsage());
    SNSettings::setLimitEventAndDataUsage(true);
    // Dropping the cached defaults object shows that the flag outlives it, rather than being held
    // only in memory.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(SNSettings::limitEventAndDataUsage());
}

TEST_F(SNSettingsTest, PublishInstallWithoutIdentifiersAnswersAtOnceWithoutTraffic) {
    std::shared_ptr<NSError> error;
    SNSettings::setShouldAutoPublishInstall(true);
    // The error is read straight after the call, so the handler must run before publishInstall
    // returns.
    SNSettings::publishInstall(std::string("123"), [&](const Value&, const std::shared_ptr<NSError>& e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), SNErrorPublishInstallResponse);
    EXPECT_EQ(error->localizedDescription(),
              "A valid attribution ID or advertiser ID was not found.  Publishing install when neither of them is "
              "present is a no-op.");
    // An explicit ping turns the automatic one off.
    EXPECT_FALSE(SNSettings::shouldAutoPublishInstall());
}

TEST_F(SNSettingsTest, PublishInstallAfterASuccessfulPingAnswersTheStoredReply) {
    // The keys are a prefix followed by app ID 123. A recorded ping date together with a stored
    // response makes publishInstall answer with that response.
    NSUserDefaults::standardUserDefaults()->setObject(Value(NSDate::now()), "com.socialsdk.sdk:lastAttributionPing123");
    NSUserDefaults::standardUserDefaults()->setObject(Value::dictionary({{"ok", true}}),
                                                      "com.socialsdk.sdk:lastInstallResponse123");
    Value reply;
    SNSettings::publishInstall(std::string("123"), [&](const Value& r, const std::shared_ptr<NSError>&) { reply = r; });
    EXPECT_EQ(reply, Value::dictionary({{"ok", true}}));
}

TEST_F(SNSettingsTest, RestrictedTreatmentClosesTheOpenActiveSession) {
    auto session = SNSession::create(std::string("123"));
    auto token = SNAccessTokenData::createTokenFromString(std::string("tok"), std::nullopt, std::nullopt,
                                                          SNSessionLoginTypeFacebookViaSafari, std::nullopt);
    ASSERT_TRUE(session->openFromAccessTokenData(token, nullptr));
    SNSession::setActiveSession(session);
    // Setting restricted treatment to 1 closes the session that is open and active.
    SNSettings::setrestrictedTreatment(1);
    EXPECT_EQ(session->state(), SNSessionStateClosed);
}
