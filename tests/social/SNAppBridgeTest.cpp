/*
 * Tests the bridge that sends dialog calls to the native application as one URL and takes sealed
 * answer URLs back. Every test runs on the AppBridgeTest fixture. Its helpers register the
 * application's URL schemes, record each URL the app opens in opener_, and build answer URLs
 * either sealed with the master key or in clear. SNAppBridgeTest adds sendShare, whose completions
 * collect in answered_, and fallback_, which collects in fellBack_ whatever handleOpenURL cannot
 * match to a pending call. The tests cover the outgoing URL, base64 tagging of pictures and data,
 * refusal of forged answers, key replacement, cancellation on activation, version choice, and
 * where the master key is kept.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "platform/ui/UIApplication.h"
#include "social/SNAppBridge.h"
#include "social/SNAppBridgeTypeToJSONConverter.h"
#include "social/SNAppCall.h"
#include "social/SNCrypto.h"
#include "social/SNDialogsData.h"
#include "social/SNErrors.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/social/AppBridgeTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Builds a call carrying share dialog data. It relies on the default login scheme being
// registered, since SNAppCall::init returns null otherwise, as the first test shows. The default
// single link is what that test expects back, decoded from method_args.
std::shared_ptr<SNAppCall> shareCall(Value arguments = Value::dictionary({{"link", "http://example.com/card/1"}})) {
    auto call = SNAppCall::init();
    call->setDialogData(SNDialogsData::create("share", std::move(arguments)));
    return call;
}

// Draws an opaque 4x4 red image at scale 1, so the round trip can check a width of exactly 4. The
// image context is ended before returning so that no context stays current for later drawing.
std::shared_ptr<UIImage> redSquare() {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), true, 1);
    UIGraphicsGetCurrentContext()->setRGBFillColor(1, 0, 0, 1);
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 4, 4));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// Decodes a JSON text held in a Value. Text that does not decode becomes an empty Value, so the
// expectation that follows fails instead of the test stopping on a missing optional.
Value json(const Value& text) { return SNUtility::simpleJSONDecode(text.stringValue()).value_or(Value()); }

}  // namespace

class SNAppBridgeTest : public AppBridgeTest {
protected:
    // Sends a share call and returns it; answers land in `answered_`.
    std::shared_ptr<SNAppCall> sendShare(const std::string& version = "20131219") {
        auto call = shareCall();
        // The handler captures this. With no native app installed, the failure answer is recorded
        // before sendShare returns, which lets tests check answered_ right away.
        SNAppBridge::sharedInstance()->performDialogAppCall(
            call, version, nullptr, [this](const std::shared_ptr<SNAppCall>& answered) { answered_.push_back(answered); });
        return call;
    }

    std::vector<std::shared_ptr<SNAppCall>> answered_;
    std::vector<std::shared_ptr<SNAppCall>> fellBack_;
    // Passed as the fallback handler to handleOpenURL. A call lands here when an answer is
    // refused, when its ID is not pending, or when the URL is an app link.
    SNAppBridge::CompletionHandler fallback_ = [this](const std::shared_ptr<SNAppCall>& call) { fellBack_.push_back(call); };
};

TEST_F(SNAppBridgeTest, SendsTheCallAsOneURLToTheNetworksApplication) {
    installNativeApp({"20131219"});
    SNSettings::setDefaultDisplayName(std::string("Quindara"));
    SNSettings::setDefaultUrlSchemeSuffix(std::string("pad"));
    // The bridge is reset so it reads the new display name and suffix. With the suffix set, the
    // login scheme becomes "fb123pad".
    SNAppBridge::resetForTesting();
    auto call = SNAppCall::init();
    ASSERT_FALSE(call);  // "fb123pad" is not registered: no call can come back
    // Clearing the suffix again lets shareCall's init succeed, and keeps scheme_suffix out of the
    // URL, as checked below.
    SNSettings::setDefaultUrlSchemeSuffix(std::nullopt);

    call = shareCall();
    // The client state is sent as JSON text inside bridge_args, so the test decodes it twice to
    // compare it.
    call->dialogData()->setClientState(Value::dictionary({{"page", 3}}));
    SNAppBridge::sharedInstance()->performDialogAppCall(call, "20131219", nullptr, nullptr);

    ASSERT_EQ(opener_->urls().size(), 1u);
    const std::string url = opener_->urls()[0];
    // rfind with position 0 is a prefix test. The scheme carries the version, the host and path
    // carry the method, and app_id and cipher_key come first in the query.
    EXPECT_EQ(url.rfind("fbapi20131219://dialog/share?app_id=123&cipher_key=", 0), 0u) << url;
    Value query = queryOf(url);
    // The URL carries the current master key without a refresh, which is the key answers must be
    // sealed with.
    EXPECT_EQ(query["cipher_key"], Value(SNAppBridge::symmetricKeyAndForceRefresh(false)));
    EXPECT_TRUE(query["scheme_suffix"].isNull());
    Value bridgeArgs = json(query["bridge_args"]);
    EXPECT_EQ(bridgeArgs["action_id"], Value(call->ID()));
    EXPECT_EQ(bridgeArgs["app_name"], Value("Quindara"));
    EXPECT_EQ(json(bridgeArgs["client_state"]), Value::dictionary({{"page", 3}}));
    EXPECT_EQ(json(query["method_args"]), Value::dictionary({{"link", "http://example.com/card/1"}}));
    // A sent call stays pending until an answer, an activation or a failure removes it.
    EXPECT_TRUE(SNAppBridge::sharedInstance()->hasPendingAppCall(call->ID()));
}

TEST_F(SNAppBridgeTest, DataAndPicturesTravelAsTaggedBase64) {
    installNativeApp({"20131219"});
    auto image = redSquare();
    auto call = shareCall(Value::dictionary(
        {{"photo", Value(image)}, {"blob", NSData::fromString("bytes")}, {"list", Value::array({Value(image)})}}));
    SNAppBridge::sharedInstance()->performDialogAppCall(call, "20131219", nullptr, nullptr);
    ASSERT_EQ(opener_->urls().size(), 1u);
    Value args = json(queryOf(opener_->urls()[0])["method_args"]);

    Value photo = args["photo"];
    EXPECT_EQ(photo["isBase64"], Value(true));
    EXPECT_EQ(photo["tag"], Value("png"));
    // The payload sits under SNAppBridgeTypeJSONReadyValueKey, next to the isBase64 and tag
    // markers.
    auto jpeg = NSData::dataWithBase64EncodedString(photo[SNAppBridgeTypeJSONReadyValueKey].stringValue());
    ASSERT_TRUE(jpeg);
    ASSERT_GE(jpeg->length(), 2u);
    EXPECT_EQ(jpeg->bytes()[0], 0xFF);  // JPEG bytes, despite the tag
    EXPECT_EQ(jpeg->bytes()[1], 0xD8);
    EXPECT_EQ(args["blob"]["tag"], Value("data"));
    EXPECT_EQ(args["list"][0]["tag"], Value("png"));

    // And back: tagged values become data and pictures again.
    SNAppBridgeTypeToJSONConverter converter;
    // The converter reverses the tagging: "data" tags become NSData and "png" tags become UIImage.
    Value back = converter.dictionaryWithAppBridgeTypesFromJSONDictionary(args);
    EXPECT_EQ(back["blob"], Value(NSData::fromString("bytes")));
    ASSERT_TRUE(back["photo"].objectAs<UIImage>());
    EXPECT_EQ(back["photo"].objectAs<UIImage>()->size().width, 4);
    // A payload that is not valid base64 converts to a null Value rather than to empty data.
    EXPECT_TRUE(SNAppBridgeTypeToJSONConverter::appBridgeTypeFromJSON(
                    Value::dictionary({{"isBase64", true}, {SNAppBridgeTypeJSONReadyValueKey, "@@"}}))
                    .isNull());
}

TEST_F(SNAppBridgeTest, WithoutTheApplicationTheCallFailsAndIsNotKept) {
    // installNativeApp is not called here, so no version scheme is registered. The call is
    // answered at once with a dialog error, nothing is opened, and nothing stays pending.
    auto call = sendShare();
    ASSERT_EQ(answered_.size(), 1u);
    ASSERT_TRUE(answered_[0]->error());
    EXPECT_EQ(answered_[0]->error()->code(), SNErrorDialog);
    EXPECT_EQ(answered_[0]->error()->userInfo()["message"],
              Value("Failed to open native dialog. Please ensure that the Facebook app is installed"));
    EXPECT_FALSE(SNAppBridge::sharedInstance()->hasPendingAppCall(call->ID()));
    EXPECT_TRUE(opener_->urls().empty());
}

TEST_F(SNAppBridgeTest, ASealedAnswerCompletesThePendingCall) {
    installNativeApp({"20131219"});
    auto call = sendShare();
    // The answer names the pending call by action_id and is sealed for the same method and version
    // that were sent.
    auto url = sealedAnswer("share", "20131219",
                            answer(Value::dictionary({{"action_id", call->ID()}}),
                                   Value::dictionary({{"completionGesture", "post"}, {"postId", "42"}})));
    // The source must be the native application's bundle identifier. A return of true means the
    // bridge took the URL, whatever the outcome.
    EXPECT_TRUE(SNAppBridge::sharedInstance()->handleOpenURL(url, std::string("com.facebook.Facebook"), nullptr, fallback_));
    ASSERT_EQ(answered_.size(), 1u);
    EXPECT_EQ(answered_[0], call);
    EXPECT_FALSE(call->error());
    EXPECT_EQ(call->dialogData()->results()["postId"], Value("42"));
    EXPECT_TRUE(fellBack_.empty());
    // Completing the call also removes it from the pending set.
    EXPECT_EQ(SNAppBridge::sharedInstance()->pendingAppCallCount(), 0u);
}

TEST_F(SNAppBridgeTest, TheApplicationsErrorIsPassedOnAsItIs) {
    installNativeApp({"20131219"});
    auto call = sendShare();
    // The domain, code and user_info keys of the answer's error map onto the NSError's domain,
    // code and userInfo without change.
    Value error = Value::dictionary(
        {{"domain", "com.facebook.Facebook.platform"}, {"code", 104}, {"user_info", Value::dictionary({{"k", "v"}})}});
    auto url = sealedAnswer("share", "20131219",
                            answer(Value::dictionary({{"action_id", call->ID()}, {"error", error}}), Value()));
    EXPECT_TRUE(SNAppBridge::sharedInstance()->handleOpenURL(url, std::string("com.facebook.Facebook"), nullptr, nullptr));
    ASSERT_EQ(answered_.size(), 1u);
    ASSERT_TRUE(call->error());
    EXPECT_EQ(call->error()->domain(), "com.facebook.Facebook.platform");
    EXPECT_EQ(call->error()->code(), 104);
    EXPECT_EQ(call->error()->userInfo()["k"], Value("v"));
}

TEST_F(SNAppBridgeTest, AnswersThatAreNotSealedForThisCallAreRefused) {
    installNativeApp({"20131219"});
    auto call = sendShare();
    Value good = answer(Value::dictionary({{"action_id", call->ID()}}), Value::dictionary({{"completionGesture", "post"}}));
    auto sealed = sealedAnswer("share", "20131219", good);
    std::string sealedText = sealed->absoluteString();
    struct Case {
        const char* name;
        std::string url;
    };
    std::string tampered = sealedText;
    // Position 20 after the start of "cipher=" is 13 characters into the cipher value. Swapping A
    // and B guarantees that this one character differs.
    tampered[tampered.find("cipher=") + 20] = tampered[tampered.find("cipher=") + 20] == 'A' ? 'B' : 'A';
    // Everything from "version=" onward is cut off and a different version put in its place, so
    // any later parameters are dropped too.
    std::string otherVersion = sealedText.substr(0, sealedText.find("version=")) + "version=20130410";
    std::string otherMethod = sealedText;
    // "/share?" is 7 characters long; it is replaced so that only the method in the path differs.
    otherMethod.replace(otherMethod.find("/share?"), 7, "/ogshare?");
    const std::array<Case, 6> cases = {{
        {"in clear", clearAnswer("share", "20131219", good)->absoluteString()},
        {"tampered", tampered},
        {"sealed for another version", otherVersion},
        {"sealed for another method", otherMethod},
        {"sealed with another key", ""},
        {"without a query", "fb123://bridge/share"},
    }};
    // Every refused answer is still reported as handled. It goes to the fallback with
    // SNErrorMalformedURL and the full URL under SNErrorUnprocessedURLKey, and the pending call is
    // left alone.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Cleared on each row because every row expects exactly one fallback call.
        fellBack_.clear();
        auto url = row.url.empty() ? sealedAnswer("share", "20131219", good, SNCrypto::makeMasterKey())
                                   : NSURL::URLWithString(row.url);
        EXPECT_TRUE(SNAppBridge::sharedInstance()->handleOpenURL(url, std::string("com.facebook.Facebook"), nullptr,
                                                                 fallback_));
        ASSERT_EQ(fellBack_.size(), 1u);
        ASSERT_TRUE(fellBack_[0]->error());
        EXPECT_EQ(fellBack_[0]->error()->code(), SNErrorMalformedURL);
        EXPECT_EQ(fellBack_[0]->error()->userInfo()[SNErrorUnprocessedURLKey], Value(url->absoluteString()));
        EXPECT_TRUE(answered_.empty());
    }
    // The genuine answer still completes the call afterwards.
    EXPECT_TRUE(SNAppBridge::sharedInstance()->handleOpenURL(sealed, std::string("com.facebook.Facebook"), nullptr,
                                                             fallback_));
    // This proves the refusals above neither consumed nor cancelled the pending call.
    EXPECT_EQ(answered_.size(), 1u);
}

TEST_F(SNAppBridgeTest, AnAnswerFromAnotherApplicationReplacesTheKey) {
    installNativeApp({"20131219"});
    auto call = sendShare();
    const std::string key = SNAppBridge::symmetricKeyAndForceRefresh(false);
    auto url = sealedAnswer("share", "20131219", answer(Value::dictionary({{"action_id", call->ID()}}), Value()));
    // An answer from any other source is refused as untrusted, and the bridge also replaces its
    // master key.
    EXPECT_TRUE(SNAppBridge::sharedInstance()->handleOpenURL(url, std::string("com.example.intruder"), nullptr, fallback_));
    ASSERT_EQ(fellBack_.size(), 1u);
    EXPECT_EQ(fellBack_[0]->error()->code(), SNErrorUntrustedURL);
    EXPECT_TRUE(answered_.empty());
    // The key has changed, so anything sealed before this point can no longer be opened.
    EXPECT_NE(SNAppBridge::symmetricKeyAndForceRefresh(false), key);
    // Nor does the answer, sealed with the old key, open now with the right source.
    fellBack_.clear();
    // Now the source is trusted, but the cipher was made with the old key, so the answer fails as
    // malformed instead.
    EXPECT_TRUE(SNAppBridge::sharedInstance()->handleOpenURL(url, std::string("com.facebook.Facebook"), nullptr, fallback_));
    ASSERT_EQ(fellBack_.size(), 1u);
    EXPECT_EQ(fellBack_[0]->error()->code(), SNErrorMalformedURL);
    EXPECT_TRUE(answered_.empty());
}

TEST_F(SNAppBridgeTest, AnAnswerForACallNoLongerPendingGoesToTheFallbackWithItsData) {
    // No call was sent in this test, so "CALL-7" is not pending. The third argument to answer
    // supplies the method arguments that the rebuilt call must carry.
    auto url = sealedAnswer(
        "share", "20131219",
        answer(Value::dictionary({{"action_id", "CALL-7"}, {"client_state", "{\"page\":3}"}}),
               Value::dictionary({{"completionGesture", "cancel"}}), Value::dictionary({{"link", "http://x.example/"}})));
    EXPECT_TRUE(SNAppBridge::sharedInstance()->handleOpenURL(url, std::string("com.facebook.Facebook"), nullptr, fallback_));
    ASSERT_EQ(fellBack_.size(), 1u);
    auto call = fellBack_[0];
    EXPECT_EQ(call->ID(), "CALL-7");
    ASSERT_TRUE(call->dialogData());
    EXPECT_EQ(call->dialogData()->method(), std::optional<std::string>("share"));
    EXPECT_EQ(call->dialogData()->arguments()["link"], Value("http://x.example/"));
    // client_state arrives as JSON text and is given back decoded into a dictionary.
    EXPECT_EQ(call->dialogData()->clientState(), Value::dictionary({{"page", 3}}));
    EXPECT_EQ(call->dialogData()->results()["completionGesture"], Value("cancel"));
    EXPECT_FALSE(call->error());
}

TEST_F(SNAppBridgeTest, OtherURLsAreAppLinksOrNotTheBridges) {
    auto bridge = SNAppBridge::sharedInstance();
    // An authorize URL carries no bridge parts, so the bridge returns false and never calls the
    // fallback.
    EXPECT_FALSE(bridge->handleOpenURL(NSURL::URLWithString("fb123://authorize#access_token=x"),
                                       std::string("com.facebook.Facebook"), nullptr, fallback_));
    EXPECT_TRUE(fellBack_.empty());
    auto link = NSURL::URLWithString("fb123://x?al_applink_data=%7B%22target_url%22%3A%22http%3A%2F%2Fa.example%2F%22%7D");
    // An app link is accepted even without a source application, and it reaches the fallback as a
    // call with appLinkData.
    EXPECT_TRUE(bridge->handleOpenURL(link, std::nullopt, nullptr, fallback_));
    ASSERT_EQ(fellBack_.size(), 1u);
    EXPECT_TRUE(fellBack_[0]->appLinkData());
}

TEST_F(SNAppBridgeTest, BecomingActiveCancelsEveryPendingCall) {
    installNativeApp({"20131219"});
    auto first = sendShare();
    auto second = sendShare();
    // Activation while calls are pending means no answer came, so each pending call is completed
    // with an error.
    SNAppBridge::sharedInstance()->handleDidBecomeActive();
    ASSERT_EQ(answered_.size(), 2u);
    for (const auto& call : answered_) {
        ASSERT_TRUE(call->error());
        EXPECT_EQ(call->error()->code(), SNErrorAppActivatedWhilePendingAppCall);
    }
    EXPECT_EQ(SNAppBridge::sharedInstance()->pendingAppCallCount(), 0u);
}

TEST_F(SNAppBridgeTest, DispatchSendsLaterOnTheMainQueue) {
    installNativeApp({"20131219"});
    auto call = shareCall();
    // dispatch only queues the send, so nothing has been opened when it returns.
    SNAppBridge::sharedInstance()->dispatchDialogAppCall(call, "20131219", nullptr, nullptr);
    EXPECT_TRUE(opener_->urls().empty());
    // The URL appears only after the main run loop has turned.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return !opener_->urls().empty(); }));
}

TEST_F(SNAppBridgeTest, TheSessionHandsOnlySealedAnswersToTheBridge) {
    installNativeApp({"20131219"});
    // The session is made with the same app ID the bridge uses, "123".
    auto session = SNSession::create(std::string("123"));
    auto call = sendShare();
    Value good = answer(Value::dictionary({{"action_id", call->ID()}}), Value::dictionary({{"didComplete", "1"}}));
    // The session refuses an answer in clear and does not pass it on, so nothing completes.
    EXPECT_FALSE(session->handleOpenURL(*clearAnswer("share", "20131219", good)));
    EXPECT_TRUE(answered_.empty());
    EXPECT_TRUE(session->handleOpenURL(*sealedAnswer("share", "20131219", good)));
    ASSERT_EQ(answered_.size(), 1u);
    // A fb123 URL that is not a bridge answer is not claimed by the session.
    EXPECT_FALSE(session->handleOpenURL(*NSURL::URLWithString("fb123://elsewhere/x")));
}

TEST_F(SNAppBridgeTest, InstalledVersionIsTheNewestAtOrAboveTheMinimum) {
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        std::string minimum;
        std::optional<std::string> expected;
    };
    // Rows go from no app, through exact and older versions, to several installed versions. The
    // last two rows show that the newest minimum is tried alone, while a minimum that is not a
    // known version lets every known version be tried.
    const std::array<Case, 6> cases = {{
        {"no application", {}, "20130410", std::nullopt},
        {"exactly the minimum", {"20130410"}, "20130410", std::string("20130410")},
        {"only older than the minimum", {"20130214"}, "20130410", std::nullopt},
        {"newest wins", {"20130410", "20131010"}, "20130214", std::string("20131010")},
        {"the newest minimum tries only itself", {"20131010"}, "20131219", std::nullopt},
        {"an unknown minimum tries all", {"20130214"}, "2012", std::string("20130214")},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        installNativeApp(row.installed);
        EXPECT_EQ(SNAppBridge::installedFBNativeAppVersionForMethod("share", row.minimum), row.expected);
        // Schemes are removed after each row so that versions installed for one row cannot satisfy
        // the next.
        for (const auto& scheme : registeredSchemes_) UIApplication::sharedApplication()->unregisterURLScheme(scheme);
        registeredSchemes_.clear();
    }
}

TEST_F(SNAppBridgeTest, TheMasterKeyIsKeptInTheKeychainNotInUserDefaults) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::string key = SNAppBridge::symmetricKeyAndForceRefresh(false);
    // A fresh master key is 24 characters long, and after this call user defaults still holds
    // nothing under the key's name.
    EXPECT_EQ(key.size(), 24u);
    EXPECT_TRUE(defaults->objectForKey(SNAppBridgeMasterKeyName).isNull());
    EXPECT_EQ(SNAppBridge::symmetricKeyAndForceRefresh(false), key);
    // A forced refresh makes a new key, and later calls without a refresh return that new key.
    const std::string renewed = SNAppBridge::symmetricKeyAndForceRefresh(true);
    EXPECT_NE(renewed, key);
    EXPECT_EQ(SNAppBridge::symmetricKeyAndForceRefresh(false), renewed);

    // A key an earlier version left in user defaults is moved, not copied.
    SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());
    defaults->setObject(Value("AQIDBAUGBwgJCgsMDQ4PEBE="), SNAppBridgeMasterKeyName);
    EXPECT_EQ(SNAppBridge::symmetricKeyAndForceRefresh(false), "AQIDBAUGBwgJCgsMDQ4PEBE=");
    EXPECT_TRUE(defaults->objectForKey(SNAppBridgeMasterKeyName).isNull());
    EXPECT_EQ(SNAppBridge::symmetricKeyAndForceRefresh(false), "AQIDBAUGBwgJCgsMDQ4PEBE=");
}

namespace {

// A keychain that can keep nothing (no secret store on the desktop).
class UnavailableKeychain final : public SecKeychainBackend {
public:
    // Each of the four operations fails with errSecNotAvailable, so no key can be stored, found,
    // updated or removed.
    OSStatus add(const SecGenericPassword&) override { return errSecNotAvailable; }
    OSStatus find(const SecGenericPasswordQuery&, std::size_t, bool, std::vector<SecGenericPassword>&) override {
        return errSecNotAvailable;
    }
    OSStatus update(const SecGenericPasswordQuery&, const SecGenericPasswordChanges&) override {
        return errSecNotAvailable;
    }
    OSStatus remove(const SecGenericPasswordQuery&) override { return errSecNotAvailable; }
};

}  // namespace

TEST_F(SNAppBridgeTest, WithoutAKeychainTheKeyLastsTheRunAndIsWrittenNowhere) {
    SecKeychainSetBackend(std::make_shared<UnavailableKeychain>());
    installNativeApp({"20131219"});
    auto call = sendShare();
    // The key is made in memory. It is still the key sent in the URL and the one answers are
    // checked against for the rest of the run.
    const std::string key = SNAppBridge::symmetricKeyAndForceRefresh(false);
    EXPECT_EQ(queryOf(opener_->urls().at(0))["cipher_key"], Value(key));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey(SNAppBridgeMasterKeyName).isNull());
    auto url = sealedAnswer("share", "20131219", answer(Value::dictionary({{"action_id", call->ID()}}), Value()));
    // The answer sealed with that in-memory key completes the call, so losing the keychain does
    // not break the round trip.
    EXPECT_TRUE(SNAppBridge::sharedInstance()->handleOpenURL(url, std::string("com.facebook.Facebook"), nullptr, fallback_));
    EXPECT_EQ(answered_.size(), 1u);
    EXPECT_TRUE(fellBack_.empty());
}

TEST_F(SNAppBridgeTest, ABridgeNeedsAnApplicationID) {
    SNSettings::setDefaultAppID(std::nullopt);
    // The bridge is reset so that sharedInstance builds a new bridge and finds the app ID missing.
    SNAppBridge::resetForTesting();
    try {
        SNAppBridge::sharedInstance();
        // Reached only if sharedInstance returned instead of throwing.
        FAIL() << "expected an exception";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), SNInvalidOperationException);
    }
}
