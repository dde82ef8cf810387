// The small view categories: activity indicator, progress bar, alert texts
// and the web view's loads.
#include <gtest/gtest.h>

#include <array>

#include "networking/http/NKHTTPRequestOperation.h"
#include "networking/http/NKHTTPRequestSerializer.h"
#include "networking/http/NKHTTPResponseSerializer.h"
#include "networking/uikit/UIActivityIndicatorView+Netkit.h"
#include "networking/uikit/UIAlertView+Netkit.h"
#include "networking/uikit/UIProgressView+Netkit.h"
#include "networking/uikit/UIWebView+Netkit.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIAlertOverlay.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/UIProgressView.h"
#include "platform/ui/UIWebView.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Builds an operation for a loopback URL. The tests here never start it, so only notifications
// posted by hand change its observers.
std::shared_ptr<NKHTTPRequestOperation> idleOperation() {
    return std::make_shared<NKHTTPRequestOperation>(
        NSURLRequest::requestWithURL(NSURL::URLWithString("http://127.0.0.1:9/idle")));
}

TEST(UIActivityIndicatorViewNetkit, FollowsStartAndFinishOfItsOperationOnly) {
    auto indicator = std::make_shared<UIActivityIndicatorView>();
    indicator->startAnimating();
    // A null operation makes the call leave the indicator as it is, so the animation started just
    // before keeps running.
    setAnimatingWithStateOfOperation(indicator, nullptr);
    EXPECT_TRUE(indicator->isAnimating());  // nothing to follow: left alone

    auto operation = idleOperation();
    // Following an operation that has not started sets the indicator to match it, which stops the
    // animation begun above.
    setAnimatingWithStateOfOperation(indicator, operation);
    EXPECT_FALSE(indicator->isAnimating());  // not running yet

    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(NKNetworkingOperationDidStartNotification, operation);
    // Notifications reach the indicator through the main run loop, so the test spins the loop
    // until the indicator reacts instead of checking at once.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return indicator->isAnimating(); }));
    // A start from a different operation comes between this operation's start and its finish, and
    // the indicator must still end stopped once its own operation finishes.
    center->postNotificationName(NKNetworkingOperationDidStartNotification, idleOperation());
    center->postNotificationName(NKNetworkingOperationDidFinishNotification, operation);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !indicator->isAnimating(); }));

    // Following nothing stops following the earlier operation.
    setAnimatingWithStateOfOperation(indicator, nullptr);
    center->postNotificationName(NKNetworkingOperationDidStartNotification, operation);
    // The condition never holds, so this spins for the full 0.05 timeout, long enough for a queued
    // notification to reach the indicator if it still followed the operation.
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_FALSE(indicator->isAnimating());
}

TEST(UIProgressViewNetkit, KeepsTheOperationsBlockAndIgnoresUnknownTotals) {
    auto bar = std::make_shared<UIProgressView>();
    auto operation = idleOperation();
    int earlierCalls = 0;
    // A block set before the category takes over; the counter shows that it is still called.
    operation->setDownloadProgressBlock([&](uint64_t, int64_t, int64_t) { ++earlierCalls; });
    setProgressWithDownloadProgressOfOperation(bar, operation, false);

    struct Row {
        const char* name;
        int64_t total, expected;
        float progress;
    };
    // Progress is total over expected: 50 of 100 gives 0.5 and 100 of 100 gives 1.0. The zero and
    // negative expected rows must leave the bar at the 0.5 of the row before, since no fraction
    // can be formed from them.
    const std::array rows{Row{"half", 50, 100, 0.5f}, Row{"unknown total", 80, 0, 0.5f},
                          Row{"negative total", 80, -1, 0.5f}, Row{"all", 100, 100, 1.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Calls whatever block the operation now holds, with 10 as the bytes of this read, as the
        // operation would during a download.
        operation->downloadProgressBlock()(10, row.total, row.expected);
        spinMainRunLoopUntil([&] { return bar->progress() == row.progress; }, 1.0);
        EXPECT_FLOAT_EQ(bar->progress(), row.progress);
    }
    // One call per row, four in all, shows that every report is passed on to the earlier block,
    // including those with unknown totals.
    EXPECT_EQ(earlierCalls, 4);
}

TEST(UIAlertViewNetkit, TitleAndMessageFollowWhatTheErrorDescribes) {
    struct Row {
        const char* name;
        ValueDictionary userInfo;
        const char* title;
        const char* message;
    };
    // A recovery suggestion wins over the failure reason as the message. With only a description,
    // the description becomes the message under the generic title. With nothing at all, the
    // message is built from the domain and code, here TestDomain and 42.
    const std::array rows{
        Row{"description and suggestion",
            {{NSLocalizedDescriptionKey, Value("Upload failed")},
             {NSLocalizedRecoverySuggestionErrorKey, Value("Try again later")},
             {NSLocalizedFailureReasonErrorKey, Value("Server busy")}},
            "Upload failed", "Try again later"},
        Row{"description and reason",
            {{NSLocalizedDescriptionKey, Value("Upload failed")}, {NSLocalizedFailureReasonErrorKey, Value("Server busy")}},
            "Upload failed", "Server busy"},
        Row{"description only", {{NSLocalizedDescriptionKey, Value("Upload failed")}}, "Error", "Upload failed"},
        Row{"nothing", {}, "Error", "TestDomain Error: 42"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NSError error("TestDomain", 42, Value(row.userInfo));
        auto [title, message] = nk_alertTitleAndMessageForError(error);
        EXPECT_EQ(title, row.title);
        EXPECT_EQ(message, row.message);
    }
}

// Walks exactly two levels below the shared overlay window, its subviews and then theirs, and
// keeps the views that are alerts.
std::vector<std::shared_ptr<UIAlertView>> shownAlerts() {
    std::vector<std::shared_ptr<UIAlertView>> alerts;
    // The overlay window holds its dimming view, which holds the alerts.
    for (const auto& layer : UIAlertOverlay::shared().window()->subviews())
        for (const auto& view : layer->subviews())
            if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view)) alerts.push_back(alert);
    return alerts;
}

TEST(UIAlertViewNetkit, ShowsOnceForAFailedOperationAndNeverForASuccess) {
    LoopbackHTTPServer server;
    server.reply("/ok", ScriptedReply{.body = "fine"});
    server.reply("/gone", ScriptedReply{.status = 404, .reason = "Not Found"});
    auto center = NSNotificationCenter::defaultCenter();

    auto succeeding = std::make_shared<NKHTTPRequestOperation>(
        NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/ok"))));
    showAlertViewForRequestOperationWithErrorOnCompletion(succeeding, nullptr);
    succeeding->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return succeeding->isFinished(); }));
    // The operation has finished, but an alert would appear through the run loop, so the test
    // spins a little longer before checking that none appeared.
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_TRUE(shownAlerts().empty());

    auto failing = std::make_shared<NKHTTPRequestOperation>(
        NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/gone"))));
    showAlertViewForRequestOperationWithErrorOnCompletion(failing, nullptr);
    failing->start();
    // The 404 reply makes the operation fail, and the alert appears asynchronously, so the test
    // waits for it.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !shownAlerts().empty(); }));
    auto alert = shownAlerts().front();
    EXPECT_FALSE(alert->title().empty());
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Dismiss");

    // A second finish for the same operation must not add a second alert, because the observer
    // that showed the first one was removed when the operation completed.
    center->postNotificationName(NKNetworkingOperationDidFinishNotification, failing);  // the observer is gone
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(shownAlerts().size(), 1u);
    // Dismissing without animation and waiting for the overlay to empty leaves the shared overlay
    // clear for later tests.
    alert->dismissWithClickedButtonIndex(0, false);
    spinMainRunLoopUntil([] { return shownAlerts().empty(); }, 1.0);
}

class UIWebViewNetkit : public ::testing::Test {
protected:
    // Builds a reply whose Content-Type names the charset that the web view must decode with.
    static ScriptedReply page(const char* type, std::string body) {
        ScriptedReply reply;
        reply.headers = {{"Content-Type", type}};
        reply.body = std::move(body);
        return reply;
    }
    LoopbackHTTPServer server;
};

TEST_F(UIWebViewNetkit, TextLoadDecodesInThePagesEncodingElseUTF8) {
    // Both bodies hold the same text: one in the charset its header names, and one already in
    // UTF-8 under a charset name that cannot be resolved, which must fall back to UTF-8.
    server.reply("/latin.html", page("text/html; charset=iso-8859-1", "caf\xe9"));
    server.reply("/odd.html", page("text/html; charset=x-no-such-set", "caf\xc3\xa9"));
    for (const char* path : {"/latin.html", "/odd.html"}) {
        SCOPED_TRACE(path);
        auto webView = std::make_shared<UIWebView>();
        std::optional<std::string> seen;
        loadRequest(
            webView, NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL(path))), {},
            [&](const std::shared_ptr<NSHTTPURLResponse>&, const std::string& text) {
                // Records the decoded text and returns it unchanged.
                seen = text;
                return text;
            },
            {});
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return seen.has_value(); }));
        // Both paths must give identical UTF-8 bytes.
        EXPECT_EQ(*seen, "caf\xc3\xa9");
    }
}

TEST_F(UIWebViewNetkit, ANewRequestSerializerLeavesTheDefaultResponseSerializer) {
    auto webView = std::make_shared<UIWebView>();
    // The default response serializer is read before any change.
    auto defaultResponse = responseSerializer(webView);
    setRequestSerializer(webView, NKHTTPRequestSerializer::serializer());
    EXPECT_EQ(responseSerializer(webView), defaultResponse);
    // A fresh web view reports the same serializer object, so the default is shared, and replacing
    // the request serializer leaves it in place.
    EXPECT_EQ(responseSerializer(std::make_shared<UIWebView>()), defaultResponse);
}

TEST_F(UIWebViewNetkit, FailuresReachTheFailureBlock) {
    server.reply("/missing.html", [] {
        ScriptedReply reply;
        reply.status = 404;
        reply.reason = "Not Found";
        return reply;
    }());
    auto webView = std::make_shared<UIWebView>();
    std::shared_ptr<NSError> error;
    loadRequest(webView, NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/missing.html"))), {}, {},
                [&](const std::shared_ptr<NSError>& failure) { error = failure; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return error != nullptr; }));
    // The 404 status reaches the failure block as an error with this code; the success block is
    // left empty here.
    EXPECT_EQ(error->code(), -1011);
}

}  // namespace
