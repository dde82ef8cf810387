// The OAuth sharer's flow at its edges: what the authorize page reports,
// a callback for another request token, and a share closed mid-exchange.
#include "sharing/SYOAuthSharer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "sharing/SYTwitter.h"
#include "sharing/SharelySDK.h"
#include "tests/sharing/SharerFixture.h"

namespace {

// Records each success flag the web view reports, in order, so a test can tell no outcome from a
// failed one and count repeats.
class RecordingAuthorizeDelegate final : public SYOAuthWebViewDelegate {
public:
    std::vector<bool> outcomes;
    void tokenAuthorizeView(SYOAuthWebView&, bool success, const std::map<std::string, std::string>&,
                            const std::shared_ptr<NSError>&) override {
        outcomes.push_back(success);
    }
    // Gives the view the fake callback address that the scripted services redirect to.
    std::shared_ptr<NSURL> authorizeCallbackURL() const override { return NSURL::URLWithString(fake::kCallback); }
};

class SYOAuthSharerTest : public SharerFixture {
protected:
    // Shares a page to twitter and waits until its authorize web view is shown. It returns null if
    // that never happens within the wait, so callers assert on the result.
    std::shared_ptr<SYTwitter> startFlow() {
        SharelySDK::shareURL("http://site.test/card/7", "twitter", "Pie", "");
        settle();
        if (!waitFor([&] {
                auto sharer = this->sharer<SYTwitter>();
                return sharer && sharer->webView() && !sharer->webView()->isHidden();
            }))
            return nullptr;
        return sharer<SYTwitter>();
    }

    // Loads a path on the fake services server inside the sharer's web view, as if the user
    // followed a link on the authorize page.
    void follow(const std::shared_ptr<SYTwitter>& twitter, const std::string& pathAndQuery) {
        twitter->webView()->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(services_.URL(pathAndQuery))));
    }
};

}  // namespace

TEST(SYOAuthWebView, ACancelledOrInterruptedLoadIsNoOutcomeButAFailedOneIs) {
    struct Case {
        const char* name;
        const char* domain;
        long code;
        bool reported;
    };
    const std::array cases{
        Case{"cancelled", NSURLErrorDomain, NSURLErrorCancelled, false},
        Case{"interrupted by a refused redirect", WebKitErrorDomain, WebKitErrorFrameLoadInterruptedByPolicyChange, false},
        Case{"no such file", NSURLErrorDomain, NSURLErrorFileDoesNotExist, false},
        Case{"refused connection", NSURLErrorDomain, NSURLErrorCannotConnectToHost, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto delegate = std::make_shared<RecordingAuthorizeDelegate>();
        auto view = SYOAuthWebView::create(CGRectMake(0, 0, 320, 480));
        view->setOauthWebDelegate(delegate);
        // The failure goes straight to the view's load-failure handler, with no page load behind
        // it.
        view->didFailLoadWithError(*view, NSError::errorWithDomain(row.domain, row.code, Value()));
        // Only the refused connection counts as a failed outcome. Cancelled loads,
        // policy-interrupted frames and a missing file report nothing.
        EXPECT_EQ(delegate->outcomes, row.reported ? std::vector<bool>{false} : std::vector<bool>{});
        // One outcome at most.
        view->didFailLoadWithError(*view, NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCannotConnectToHost, Value()));
        // After a reported failure the second one is dropped. After a case that reported nothing,
        // the refused connection becomes the first outcome, so each case ends with exactly one.
        EXPECT_EQ(delegate->outcomes.size(), 1u);
    }
}

TEST_F(SYOAuthSharerTest, ACallbackForAnotherRequestTokenIsRefused) {
    auto twitter = startFlow();
    ASSERT_TRUE(twitter);
    // The authorize page redirects to the callback with a token other than the flow's request
    // token, which the sharer must refuse.
    services_.failNext("/oauth/allow", [] {
        ScriptedReply reply{302, "Found", {{"Location", std::string(fake::kCallback) + "?oauth_token=other&oauth_verifier=v"}}, ""};
        return reply;
    }());
    follow(twitter, "/oauth/allow");
    ASSERT_TRUE(waitFor([&] { return alertText().has_value(); }));
    // The refusal shows the connection error alert, makes no access-token request and stores
    // nothing.
    EXPECT_EQ(alertText(), std::string("Error|") + SYOAuthSharer::kConnectionErrorMessage);
    EXPECT_EQ(services_.count("/oauth/access_token"), 0u);
    EXPECT_FALSE(stored("accessKey"));
}

TEST_F(SYOAuthSharerTest, ClosingTheScreenDuringTheExchangeStopsIt) {
    auto twitter = startFlow();
    ASSERT_TRUE(twitter);
    // The exchange answers only once the screen has closed: a fetch that was
    // not stopped would still store the token it brings.
    // Shared with the handler, which may still run when an assertion ends the test early.
    struct Exchange {
        std::atomic<bool> arrived{false};
        std::atomic<bool> release{false};
    };
    // A shared pointer that the route captures by value holds the flags, so they outlive the test
    // body if the handler is still blocked.
    auto exchange = std::make_shared<Exchange>();
    services_.server().route("/oauth/access_token", [exchange](const RecordedRequest&) {
        exchange->arrived = true;
        // Holds the reply back for up to about five seconds, polling each millisecond until the
        // test releases it.
        for (int waited = 0; !exchange->release && waited < 5000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ScriptedReply{200, "OK", {{"Content-Type", "text/plain"}}, "oauth_token=late&oauth_token_secret=late"};
    });
    // This callback carries the flow's own request token, so the sharer goes on to the
    // access-token exchange.
    follow(twitter, std::string("/oauth/allow?oauth_token=") + fake::kRequestToken);
    ASSERT_TRUE(waitFor([&] { return exchange->arrived.load(); }));
    // The menu is closed while the exchange is still waiting for its reply.
    presentedMenu()->cancelButtonClicked(nullptr);
    ASSERT_TRUE(waitFor([&] { return presented() == nullptr; }));
    // Only now does the token reply go out. The short wait gives a fetch that was not stopped time
    // to store the token or raise an alert.
    exchange->release = true;
    waitFor([] { return false; }, 0.3);
    EXPECT_FALSE(stored("accessKey"));
    EXPECT_TRUE(shownAlerts().empty());
}
