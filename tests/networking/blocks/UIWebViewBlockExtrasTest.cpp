/*
 * Checks the web view's block extras against a local HTTP server that serves one HTML page. For
 * every mix of delegate and block answers to should-start, a load goes ahead only when each answer
 * present is yes, and each callback reaches the delegate before the matching block. A second test
 * reads a block back, removes it, and checks that the delegate slot still holds the
 * BDDynamicUIWebViewDelegate proxy. Both tests run inside a TemporaryHome, and
 * BDRegisterDynamicDelegates is called before any web view is made.
 */
#include "networking/blocks/UIWebView+BlockExtras.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "networking/blocks/BDDynamicUIWebViewDelegate.h"
#include "networking/blocks/NSObject+BlockExtras.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Answers should-start with the value fixed at construction. It logs should, start and finish into
// a borrowed log so each row can check the call order.
class LoggingWebDelegate final : public UIWebViewDelegate {
public:
    LoggingWebDelegate(std::vector<std::string>* log, bool allow) : log_(log), allow_(allow) {}
    bool shouldStartLoadWithRequest(UIWebView&, const std::shared_ptr<NSURLRequest>&, UIWebViewNavigationType) override {
        log_->push_back("delegate should");
        return allow_;
    }
    void webViewDidStartLoad(UIWebView&) override { log_->push_back("delegate start"); }
    void webViewDidFinishLoad(UIWebView&) override { log_->push_back("delegate finish"); }

private:
    std::vector<std::string>* log_;
    bool allow_;
};

// Lets the main queue turn a few times, so that whatever was going to
// happen at once has happened.
void settle() {
    // Each turn posts a zero-delay block and spins the main run loop until that block has run. An
    // ASSERT failure here returns from settle only, not from the calling test.
    for (int turn = 0; turn < 3; ++turn) {
        bool done = false;
        NSObjectBlockExtras::performBlock([&] { done = true; }, 0);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return done; }));
    }
}

}  // namespace

TEST(UIWebViewBlockExtras, ADelegatesNoStopsTheLoadWhateverTheBlockSaysAndBlocksFollowTheDelegate) {
    TemporaryHome home;
    LoopbackHTTPServer server;
    server.reply("/page", ScriptedReply{200, "OK", {{"Content-Type", "text/html"}}, "<html><body>hi</body></html>"});
    BDRegisterDynamicDelegates();

    enum class Answer { none, yes, no };
    struct Row {
        const char* name;
        Answer delegate;
        Answer block;
        bool loads;
        std::vector<std::string> log;
    };
    // In row two only the block is asked, and a refused load logs no start. Row three shows the
    // block is still asked after the delegate says no. The last row shows the delegate coming
    // first at each of the three steps.
    const std::array<Row, 5> rows{{
        {"nobody asks: it loads", Answer::none, Answer::none, true, {"block start", "block finish"}},
        {"the block alone says no", Answer::none, Answer::no, false, {"block should"}},
        {"delegate no beats block yes", Answer::no, Answer::yes, false, {"delegate should", "block should"}},
        {"block no beats delegate yes", Answer::yes, Answer::no, false, {"delegate should", "block should"}},
        {"both yes: delegate first each time", Answer::yes, Answer::yes, true,
         {"delegate should", "block should", "delegate start", "block start", "delegate finish", "block finish"}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> log;
        auto webView = std::make_shared<UIWebView>(CGRectMake(0, 0, 200, 100));
        std::shared_ptr<LoggingWebDelegate> delegate;
        // Rows without a delegate pass an empty pointer to setDelegate.
        if (row.delegate != Answer::none) delegate = std::make_shared<LoggingWebDelegate>(&log, row.delegate == Answer::yes);
        webView->setDelegate(delegate);
        EXPECT_EQ(webView->delegate(), delegate);
        if (row.block != Answer::none) {
            const bool answer = row.block == Answer::yes;
            UIWebViewBlockExtras::setShouldStartLoadBlock(*webView, [&log, answer](UIWebView*, NSURLRequest* request,
                                                                                   long) {
                EXPECT_NE(request, nullptr);
                log.push_back("block should");
                return answer;
            });
        }
        // Either the finish block or the error block sets this, so a failed load also ends the
        // wait below.
        bool ended = false;
        UIWebViewBlockExtras::setDidStartLoadBlock(*webView, [&](UIWebView*) { log.push_back("block start"); });
        UIWebViewBlockExtras::setDidFinishLoadBlock(*webView, [&](UIWebView* sender) {
            EXPECT_EQ(sender, webView.get());
            log.push_back("block finish");
            ended = true;
        });
        UIWebViewBlockExtras::setDidFinishWithErrorBlock(*webView, [&](UIWebView*, NSError*) { ended = true; });
        webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/page"))));
        // A refused load gets a few settled turns and must have produced neither a finish nor an
        // error.
        if (row.loads) {
            ASSERT_TRUE(spinMainRunLoopUntil([&] { return ended; }));
        } else {
            settle();
            EXPECT_FALSE(ended);
        }
        // The log is compared as a whole, so order and missing entries are checked as well.
        EXPECT_EQ(log, row.log);
    }
}

// Passing nullptr removes a block. The proxy stays in the delegate slot after the only block is
// removed.
TEST(UIWebViewBlockExtras, BlocksCanBeReadBackAndRemoved) {
    TemporaryHome home;
    auto webView = std::make_shared<UIWebView>(CGRectMake(0, 0, 10, 10));
    EXPECT_FALSE(UIWebViewBlockExtras::didStartLoadBlock(*webView));
    UIWebViewBlockExtras::setDidStartLoadBlock(*webView, [](UIWebView*) {});
    EXPECT_TRUE(UIWebViewBlockExtras::didStartLoadBlock(*webView));
    UIWebViewBlockExtras::setDidStartLoadBlock(*webView, nullptr);
    EXPECT_FALSE(UIWebViewBlockExtras::didStartLoadBlock(*webView));
    EXPECT_NE(std::dynamic_pointer_cast<BDDynamicUIWebViewDelegate>(webView->delegateSlot().proxy()), nullptr);
}
