// The social network's browser login, end to end: a running instance of the
// application (this test process: the application's delegate with the URL
// forwarder listening, as the program's main sets them up) starts a login,
// whose authorize URL goes to the desktop's browser (recorded here). The
// desktop then starts the program a second time with the login reply
// "fb<app id>://authorize#...", as it does for a URL of a declared scheme;
// that start hands the URL to the running instance and ends. The running
// instance's session opens with the reply's token and signs Graph requests
// with it (a fake Graph server on loopback answers them).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "app/QDAppDelegate.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSURL.h"
#include "platform/host/URLSchemeForwarder.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "platform/ui/UIApplication.h"
#include "social/SNRequest.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

constexpr const char* kAppID = "000000000000000";  // the demo site's deployment settings

ScriptedReply json(const std::string& body) {
    ScriptedReply reply;
    reply.headers = {{"Content-Type", "text/javascript; charset=UTF-8"}};
    reply.body = body;
    return reply;
}

// The query of a URL (or of a batch entry's relative URL) as a dictionary.
Value queryOf(const std::string& url) {
    auto at = url.find('?');
    return at == std::string::npos ? Value::dictionary() : SNUtility::dictionaryByParsingURLQueryPart(url.substr(at + 1));
}

}  // namespace

class SocialLoginHandOff : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(runtime_.path().c_str(), 0700);
        environment_.set("XDG_RUNTIME_DIR", runtime_.path().c_str());
        const std::string domain = "localhost:" + std::to_string(graph_.port());
        environment_.set("FacebookDomain", domain.c_str());
        bundle_ = folder_.path() + "/bundle";
        assembleBundle(bundle_);
        environment_.set("QUINDARA_BUNDLE", bundle_.c_str());
        std::filesystem::create_directories(folder_.path() + "/home");
        environment_.set("QUINDARA_HOME", (folder_.path() + "/home").c_str());
        NSBundle::resetMainBundleForTesting();
        SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());  // the token is cached there
        SNSettings::resetForTesting();
        SNSettings::setShouldAutoPublishInstall(false);
        SNSession::resetForTesting();

        // Whatever the session sends (settings, telemetry, Graph requests) is answered here.
        graph_.route("/", [](const RecordedRequest&) {
            return json("[{\"code\":200,\"body\":\"{\\\"id\\\":\\\"42\\\"}\"},"
                        "{\"code\":200,\"body\":\"{\\\"data\\\":[{\\\"email\\\":1}]}\"}]");
        });
        graph_.route("/me", [](const RecordedRequest&) { return json("{\"id\":\"42\"}"); });
        graph_.route(std::string("/") + kAppID, [](const RecordedRequest&) { return json("{}"); });
        graph_.route(std::string("/") + kAppID + "/activities", [](const RecordedRequest&) { return json("true"); });

        auto recorded = browser_;
        UIApplication::sharedApplication()->setURLOpener([recorded](const std::string& url) {
            recorded->push_back(url);
            return true;
        });

        auto bundle = NSBundle::mainBundle();
        auto socket = URLSchemeForwarder::socketPath(bundle->bundleIdentifier().value_or("quindara"));
        ASSERT_TRUE(socket);
        forwarder_ = std::make_unique<URLSchemeForwarder>(URLSchemeForwarder::declaredSchemes(*bundle), *socket);
        ASSERT_EQ(forwarder_->schemes(), std::vector<std::string>{std::string("fb") + kAppID});
        auto delegate = delegate_;
        forwarder_->setURLHandler([delegate](const std::shared_ptr<NSURL>& url, const std::string& source) {
            delegate->applicationOpenURL(*UIApplication::sharedApplication(), url, source, Value());
        });
        std::shared_ptr<NSError> error;
        ASSERT_TRUE(forwarder_->startListening(&error));
    }

    void TearDown() override {
        forwarder_.reset();
        UIApplication::sharedApplication()->setURLOpener(nullptr);
        SNSession::resetForTesting();
        SNSettings::resetForTesting();
    }

    // Starts the browser login of a new active session; its handler records the states.
    std::shared_ptr<SNSession> startLogin() {
        SNSession::openActiveSessionWithReadPermissions(
            std::vector<std::string>{"email"}, true,
            [this](const std::shared_ptr<SNSession>&, SNSessionState state, const std::shared_ptr<NSError>&) {
                states_.push_back(state);
            });
        return SNSession::activeSessionIfExists();
    }

    // The login reply for the browser's last authorize URL, with this fragment and its state.
    std::string reply(const std::string& fragment, std::string state = {}) const {
        if (state.empty()) state = *queryOf(browser_->back())["state"].ifText();
        return std::string("fb") + kAppID + "://authorize#" + fragment +
               "&state=" + SNUtility::stringByURLEncodingString(state);
    }

    // Starts the program as the desktop does for a URL of its scheme.
    ProgramRun secondStart(const std::string& url) {
        return runProgram({"--headless", "--bundle", bundle_, url}, folder_.path() + "/second-home", true);
    }

    TemporaryFolder folder_;
    TemporaryFolder runtime_;
    ScopedEnvironment environment_;
    LoopbackHTTPServer graph_;
    std::string bundle_;
    std::shared_ptr<std::vector<std::string>> browser_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<QDAppDelegate> delegate_ = std::make_shared<QDAppDelegate>();
    std::unique_ptr<URLSchemeForwarder> forwarder_;
    std::vector<SNSessionState> states_;
};

TEST_F(SocialLoginHandOff, ASecondStartHandsTheLoginReplyToTheRunningInstance) {
    auto session = startLogin();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->state(), SNSessionStateCreatedOpening);
    ASSERT_EQ(browser_->size(), 1u);
    Value authorize = queryOf(browser_->back());
    EXPECT_EQ(authorize["client_id"], Value(kAppID));
    EXPECT_EQ(authorize["redirect_uri"], Value(std::string("fb") + kAppID + "://authorize"));

    ProgramRun run = secondStart(reply("access_token=HANDEDTOKEN&expires_in=3600"));
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return session->isOpen(); }));
    EXPECT_EQ(session->accessToken(), std::optional<std::string>("HANDEDTOKEN"));
    EXPECT_EQ(states_, std::vector<SNSessionState>{SNSessionStateOpen});

    // The open session's requests carry the handed token to the network.
    bool answered = false;
    SNRequest::create(session, std::string("me"))
        ->startWithCompletionHandler([&](const std::shared_ptr<SNRequestConnection>&, const Value&,
                                         const std::shared_ptr<NSError>& error) {
            EXPECT_FALSE(error);
            answered = true;
        });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return answered; }));
    bool carried = false;
    for (const auto& request : graph_.requests())
        if (request.body.find("access_token=HANDEDTOKEN") != std::string::npos ||
            request.target.find("access_token=HANDEDTOKEN") != std::string::npos)
            carried = true;
    EXPECT_TRUE(carried);
}

TEST_F(SocialLoginHandOff, AReplyWithAnotherStateIsRefusedAndTheLoginWaits) {
    auto session = startLogin();
    ASSERT_TRUE(session);
    ProgramRun run = secondStart(reply("access_token=FORGED&expires_in=3600",
                                       "{\"com.socialsdk.sdk_client_state\":true,\"0_auth_logger_id\":\"someone else\"}"));
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(session->state(), SNSessionStateCreatedOpening);
    EXPECT_FALSE(session->accessToken());

    // The genuine reply still opens it.
    run = secondStart(reply("access_token=GENUINE&expires_in=3600"));
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return session->isOpen(); }));
    EXPECT_EQ(session->accessToken(), std::optional<std::string>("GENUINE"));
}

TEST_F(SocialLoginHandOff, BecomingActiveWithoutAReplyEndsThePendingLogin) {
    auto session = startLogin();
    ASSERT_TRUE(session);
    delegate_->applicationDidBecomeActive(*UIApplication::sharedApplication());
    EXPECT_EQ(session->state(), SNSessionStateClosedLoginFailed);
    EXPECT_EQ(states_, std::vector<SNSessionState>{SNSessionStateClosedLoginFailed});
}
