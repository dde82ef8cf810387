#include "tests/social/AppBridgeTestSupport.h"

#include <mutex>

#include "platform/foundation/NSURL.h"
#include "platform/ui/UIApplication.h"
#include "social/SNAccessTokenData.h"
#include "social/SNAppBridge.h"
#include "social/SNCrypto.h"
#include "social/SNSession.h"
#include "social/SNSessionAppEventsState.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/support/LoadsInFlight.h"

void AppBridgeTest::SetUp() {
    SocialTest::SetUp();
    // The server is installed before any request, so the app settings reply below is served by it.
    server_.install();
    // App settings say implicit logging is on, so the usage events stay to be read.
    server_.http().reply("/123", FakeGraphServer::json("{\"supports_implicit_sdk_logging\":true}"));
    SNSettings::setDefaultAppID(std::string("123"));
    // The plist text is built in the test home; its scheme fb123 and identifier must match the
    // ones sealedAnswer puts in the URL and the associated data.
    bundle_ = std::make_unique<InfoPlistBundle>(
        home_->path(), urlSchemeEntries("fb123") + "<key>CFBundleIdentifier</key><string>org.quindara.test</string>");
    opener_ = std::make_unique<RecordingURLOpener>();
    // Reset after the defaults and bundle are in place, so the bridge starts from nothing in this
    // test.
    SNAppBridge::resetForTesting();
}

void AppBridgeTest::TearDown() {
    // Requests still on their way end against this test's server.
    EXPECT_TRUE(spinMainRunLoopUntilLoadsEnd()) << "loads still on their way";
    SNAppBridge::resetForTesting();
    for (const auto& scheme : registeredSchemes_) UIApplication::sharedApplication()->unregisterURLScheme(scheme);
    opener_.reset();
    bundle_.reset();
    SocialTest::TearDown();
}

void AppBridgeTest::installNativeApp(const std::vector<std::string>& versions) {
    for (const auto& version : versions) {
        // Version "1" registers "fbapi1". Every scheme is noted so TearDown can unregister it.
        registeredSchemes_.push_back("fbapi" + version);
        UIApplication::sharedApplication()->registerURLScheme("fbapi" + version);
    }
}

std::shared_ptr<NSURL> AppBridgeTest::sealedAnswer(const std::string& method, const std::string& version,
                                                   const Value& answer, const std::string& masterKey) {
    auto crypto =
        SNCrypto::initWithMasterKey(masterKey.empty() ? SNAppBridge::symmetricKeyAndForceRefresh(false) : masterKey);
    auto cipher = crypto->encrypt(NSData::fromString(SNUtility::stringBySerializingQueryParameters(answer)),
                                  NSData::fromString("org.quindara.test:123:bridge:" + method + ":" + version));
    return NSURL::URLWithString("fb123://bridge/" + method + "?" +
                                SNUtility::stringBySerializingQueryParameters(
                                    Value::dictionary({{"cipher", *cipher}, {"version", version}})));
}

std::shared_ptr<NSURL> AppBridgeTest::clearAnswer(const std::string& method, const std::string& version,
                                                  const Value& answer) {
    Value query = answer;
    // The version joins the answer's own parameters in the query, while the sealed form keeps it
    // outside the cipher.
    query.set("version", version);
    return NSURL::URLWithString("fb123://bridge/" + method + "?" + SNUtility::stringBySerializingQueryParameters(query));
}

Value AppBridgeTest::answer(const Value& bridgeArgs, const Value& results, const Value& methodArgs) {
    // Each part is a JSON string inside the dictionary, not a nested value. A null argument leaves
    // its key out.
    Value answer = Value::dictionary({{"bridge_args", *SNUtility::simpleJSONEncode(bridgeArgs)}});
    if (!methodArgs.isNull()) answer.set("method_args", *SNUtility::simpleJSONEncode(methodArgs));
    if (!results.isNull()) answer.set("method_results", *SNUtility::simpleJSONEncode(results));
    return answer;
}

std::shared_ptr<SNSession> AppBridgeTest::openActiveSession(int loginType) {
    auto session = SNSession::create(std::string("123"));
    // Token "TOKEN" with permission "email" and no expiry or refresh dates given. The int is cast
    // straight to SNSessionLoginType.
    EXPECT_TRUE(session->openFromAccessTokenData(
        SNAccessTokenData::createTokenFromString(std::string("TOKEN"), std::vector<std::string>{"email"}, std::nullopt,
                                                 static_cast<SNSessionLoginType>(loginType), std::nullopt),
        nullptr));
    SNSession::setActiveSession(session);
    return session;
}

std::vector<Value> AppBridgeTest::implicitEvents(const std::string& name) {
    std::vector<Value> found;
    auto session = SNSession::activeSessionIfExists();
    if (!session) return found;
    auto state = session->appEventsState();
    // The state's recursive lock is held while both lists are read.
    std::lock_guard<std::recursive_mutex> lock(state->lock());
    // Events may have left for a flush already: those waiting and those in flight both count.
    for (const Value* list : {&state->inFlightEvents(), &state->accumulatedEvents()})
        if (const auto* events = list->ifArray())
            for (const auto& entry : *events)
                if (entry["event"]["_eventName"].stringValue() == name) found.push_back(entry["event"]);
    return found;
}

Value AppBridgeTest::queryOf(const std::string& url) { return FakeGraphServer::queryOf(url); }
