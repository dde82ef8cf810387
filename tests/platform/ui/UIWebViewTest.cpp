/*
 * Drives UIWebView against a LoopbackHTTPServer with scripted replies, checking delegate calls,
 * history, redirects, cookies, forms, character sets, cancellation and size limits.
 * RecordingWebDelegate appends one line per delegate call and counts every finish or failure in
 * ends. The fixture's load and waitForEnd spin the main run loop until ends rises past its value
 * from before the action; that is how each test waits for an asynchronous load. Expected lines are
 * built with should(), which formats the navigation type and the server URL the same way the
 * delegate does. Page contents are read back through stringByEvaluatingJavaScriptFromString.
 */
#include "platform/ui/UIWebView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/HeadlessWebViewBackend.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Writes down every delegate call as a line, and answers navigation questions as told.
class RecordingWebDelegate : public UIWebViewDelegate {
public:
    // Logs the question with the navigation type as a number. It refuses only when refuse is set
    // and appears in the URL; an empty refuse allows every load.
    bool shouldStartLoadWithRequest(UIWebView&, const std::shared_ptr<NSURLRequest>& request,
                                    UIWebViewNavigationType type) override {
        // A request without a URL is logged as (none) instead of being read through a null
        // pointer.
        const std::string URL = request->URL() ? request->URL()->absoluteString() : "(none)";
        calls.push_back(fmt::format("should {} {}", long(type), URL));
        return refuse.empty() || URL.find(refuse) == std::string::npos;
    }
    void webViewDidStartLoad(UIWebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override {
        calls.push_back("finish");
        // A finish and a failure both count as an end, so a waiter does not need to know which one
        // will come.
        ++ends;
    }
    void didFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) override {
        calls.push_back(fmt::format("fail {} {}", error->domain(), error->code()));
        ++ends;
    }

    std::vector<std::string> calls;
    int ends = 0;
    std::string refuse;  // refuse loads whose URL contains this text
};

// Builds a minimal HTML document with the title and body inserted as given, without escaping.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// A 200 reply marked as UTF-8 HTML, carrying the given body.
ScriptedReply html(std::string body) {
    return {200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body)};
}

class UIWebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        webView = std::make_shared<UIWebView>(CGRectMake(0, 0, 400, 300));
        // Each test gets a fresh view wired to a delegate with an empty log and no refusal.
        webView->setDelegate(delegate);
    }

    // Loads `path` of the server and waits for the load to end.
    void load(const std::string& path, double seconds = 5.0) {
        // The count is taken before the request, so only an end caused by this load satisfies the
        // wait.
        const int before = delegate->ends;
        webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL(path))));
        // An ASSERT inside a helper returns only from the helper; the calling test carries on past
        // it.
        ASSERT_TRUE(waitForEnd(before, seconds));
    }
    bool waitForEnd(int before, double seconds = 5.0) {
        // Returns false if ends is still not above before once the given seconds of spinning have
        // passed.
        return spinMainRunLoopUntil([&] { return delegate->ends > before; }, seconds);
    }
    std::string title() { return webView->stringByEvaluatingJavaScriptFromString("document.title"); }
    // Matches the line RecordingWebDelegate writes for a request to this path on the server.
    std::string should(UIWebViewNavigationType type, const std::string& path) {
        return fmt::format("should {} {}", long(type), server.URL(path));
    }

    // Members are destroyed in reverse order, so the web view goes first, then the delegate, the
    // server and the temporary home.
    TemporaryHome home;
    LoopbackHTTPServer server;
    std::shared_ptr<RecordingWebDelegate> delegate = std::make_shared<RecordingWebDelegate>();
    std::shared_ptr<UIWebView> webView;
};

TEST_F(UIWebViewTest, LoadingAPageAsksStartsAndFinishesWithTheTitleReadable) {
    // The title carries extra spaces and a newline; the expected title shows they are collapsed
    // and trimmed.
    server.reply("/page", html(page("  Hello\n  page ", "<p>Some text</p>")));
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/page")));
    request->setValue(std::string("http://referrer.test/"), "Referer");
    request->setValue(std::string("yes"), "X-Quindara-Test");

    webView->loadRequest(request);
    // Loading is asynchronous: right after loadRequest the view is still loading.
    EXPECT_TRUE(webView->isLoading());
    // No ends have happened yet, so the first finish or failure stops the wait.
    ASSERT_TRUE(waitForEnd(0));

    // One question of the "other" type for a load started in code, then start, then finish.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{should(UIWebViewNavigationTypeOther, "/page"), "start", "finish"}));
    EXPECT_EQ(title(), "Hello page");
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(webView->request()->URL()->absoluteString(), server.URL("/page"));
    EXPECT_FALSE(webView->canGoBack());
    // A single page load makes exactly one request.
    ASSERT_EQ(server.requestCount(), 1u);
    const auto sent = server.requests().front();
    // Header values set on the request reach the server unchanged.
    EXPECT_EQ(sent.headers.value("Referer"), "http://referrer.test/");
    EXPECT_EQ(sent.headers.value("X-Quindara-Test"), "yes");
}

TEST_F(UIWebViewTest, ALinkClickAsksWithTheLinkTypeAndARefusalStopsIt) {
    // The relative href resolves against /first, giving /second?x=1.
    server.reply("/first", html(page("First", R"(<a id="next" href="second?x=1">Next <b>page</b></a>)")));
    server.reply("/second", html(page("Second", "")));
    load("/first");
    delegate->calls.clear();

    delegate->refuse = "/second";
    webView->stringByEvaluatingJavaScriptFromString("document.getElementById('next').click();");
    // A refused click logs only the question: there is no start, no load, and the first page
    // stays.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{should(UIWebViewNavigationTypeLinkClicked, "/second?x=1")}));
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(title(), "First");

    delegate->refuse.clear();
    delegate->calls.clear();
    webView->stringByEvaluatingJavaScriptFromString("document.getElementById(\"next\").click()");
    // The count is 1, from loading /first earlier.
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{should(UIWebViewNavigationTypeLinkClicked, "/second?x=1"),
                                                         "start", "finish"}));
    EXPECT_EQ(title(), "Second");
    // The refused click never reached the server.
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(UIWebViewTest, BackAndForwardMoveThroughTheHistory) {
    server.reply("/one", html(page("One", R"(<a id="to-two" href="/two">two</a>)")));
    server.reply("/two", html(page("Two", R"(<a id="to-three" href="/three">three</a>)")));
    server.reply("/three", html(page("Three", "")));
    // The waits that follow each pass the previous count: one, then two, then three ends.
    load("/one");
    webView->stringByEvaluatingJavaScriptFromString("document.getElementById('to-two').click()");
    ASSERT_TRUE(waitForEnd(1));
    webView->stringByEvaluatingJavaScriptFromString("document.getElementById('to-three').click()");
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_TRUE(webView->canGoBack());
    EXPECT_FALSE(webView->canGoForward());

    delegate->calls.clear();
    // Going back asks with the back-forward type and loads /two again, with start and finish.
    webView->goBack();
    ASSERT_TRUE(waitForEnd(3));
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{should(UIWebViewNavigationTypeBackForward, "/two"), "start", "finish"}));
    EXPECT_EQ(title(), "Two");
    webView->goBack();
    ASSERT_TRUE(waitForEnd(4));
    EXPECT_EQ(title(), "One");
    EXPECT_FALSE(webView->canGoBack());
    EXPECT_TRUE(webView->canGoForward());

    webView->goForward();
    ASSERT_TRUE(waitForEnd(5));
    EXPECT_EQ(title(), "Two");
    // From /two, /three still lies ahead.
    EXPECT_TRUE(webView->canGoForward());

    // A new navigation from the middle drops the pages ahead.
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/one"))));
    // History is now one, two, one. The forward entry /three is gone, and going back returns to
    // /two.
    ASSERT_TRUE(waitForEnd(6));
    EXPECT_FALSE(webView->canGoForward());
    webView->goBack();
    ASSERT_TRUE(waitForEnd(7));
    EXPECT_EQ(title(), "Two");
}

TEST_F(UIWebViewTest, ARefusedConnectionReportsDidFailWithCannotConnectToHost) {
    const std::string URL = server.URL("/gone");
    // With the server stopped, its port refuses connections.
    server.stop();
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(URL)));
    ASSERT_TRUE(waitForEnd(0));
    // The question, the start and the failure; no finish is logged.
    ASSERT_EQ(delegate->calls.size(), 3u);
    EXPECT_EQ(delegate->calls[1], "start");
    EXPECT_EQ(delegate->calls[2], fmt::format("fail {} {}", NSURLErrorDomain, long(NSURLErrorCannotConnectToHost)));
    EXPECT_FALSE(webView->isLoading());
    // A failed first load adds nothing to history.
    EXPECT_FALSE(webView->canGoBack());
}

TEST_F(UIWebViewTest, RedirectsAreAskedAboutAndCarryTheCookiesTheySet) {
    // The redirect sets a cookie for the whole site on its way to /landing.
    server.reply("/start", {302, "Found", {{"Location", "/landing"}, {"Set-Cookie", "visit=42; Path=/"}}, ""});
    server.reply("/landing", html(page("Landing", "")));
    load("/start");
    // The redirect target is asked about between start and finish, with the same "other" type.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{should(UIWebViewNavigationTypeOther, "/start"), "start",
                                        should(UIWebViewNavigationTypeOther, "/landing"), "finish"}));
    EXPECT_EQ(title(), "Landing");
    EXPECT_EQ(webView->request()->URL()->absoluteString(), server.URL("/landing"));
    ASSERT_EQ(server.requestCount(), 2u);
    // The second request, to /landing, carries the cookie set by the first.
    EXPECT_EQ(server.requests()[1].headers.value("Cookie"), "visit=42");

    // A refused redirect ends the load as interrupted, and nothing is requested.
    delegate->calls.clear();
    // /start may load again, but its redirect to /landing is refused.
    delegate->refuse = "/landing";
    load("/start");
    EXPECT_EQ(delegate->calls.back(), "fail WebKitErrorDomain 102");
    // Three requests: two from the first load and /start once more; /landing is not fetched again.
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_FALSE(webView->isLoading());
}

TEST_F(UIWebViewTest, FormsSubmitTheirFieldsWithTheFormType) {
    // The fields include a space, an ampersand, a checked box without a value, an unchecked box, a
    // selected option, a textarea and two submit buttons.
    server.reply("/form", html(page("Form", R"(
        <form id="login" action="/session" method="post">
          <input type="text" name="user" value="ann lee">
          <input type="hidden" name="token" value="a&b">
          <input type="checkbox" name="remember" checked>
          <input type="checkbox" name="spam" value="1">
          <select name="site"><option value="a">A</option><option value="b" selected>B</option></select>
          <textarea name="note">hi</textarea>
          <input type="submit" id="go" name="action" value="Log in">
          <input type="submit" name="other" value="Other">
        </form>
        <form action="/search"><input name="q" value="cats"><button id="find">Find</button></form>)")));
    server.reply("/session", html(page("Welcome", "")));
    server.reply("/search", html(page("Results", "")));
    load("/form");
    delegate->calls.clear();

    // Clicking the first submit button posts the login form.
    webView->stringByEvaluatingJavaScriptFromString("document.getElementById('go').click()");
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_EQ(delegate->calls.front(), should(UIWebViewNavigationTypeFormSubmitted, "/session"));
    EXPECT_EQ(title(), "Welcome");
    auto posted = server.requests().back();
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.headers.value("Content-Type"), "application/x-www-form-urlencoded");
    // Fields go in document order. The space becomes +, the & becomes %26, the unchecked box is
    // left out, and the checked box without a value sends on. Of the two buttons, only the one
    // clicked is sent.
    EXPECT_EQ(posted.body, "user=ann+lee&token=a%26b&remember=on&site=b&note=hi&action=Log+in");

    // Goes back to the form page before using the second form.
    webView->goBack();
    ASSERT_TRUE(waitForEnd(2));
    webView->stringByEvaluatingJavaScriptFromString("document.getElementById('find').click()");
    ASSERT_TRUE(waitForEnd(3));
    // The search form names no method, so it is sent by GET with its field in the query.
    EXPECT_EQ(server.requests().back().target, "/search?q=cats");
    EXPECT_EQ(server.requests().back().method, "GET");
}

TEST_F(UIWebViewTest, AnHTMLStringResolvesItsLinksAgainstTheBaseURLAndAnswersElementScripts) {
    server.reply("/docs/next", html(page("Next", "")));
    webView->loadHTMLString(
        page("Given", R"(<div id="oauth_pin"> <code>1234</code></div><a id="rel" href="next">next</a>)"),
        NSURL::URLWithString(server.URL("/docs/index")));
    // A string load ends like a network load but fetches nothing.
    ASSERT_TRUE(waitForEnd(0));
    // The question reports the base URL as the request URL.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{should(UIWebViewNavigationTypeOther, "/docs/index"), "start", "finish"}));
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(title(), "Given");
    // innerHTML gives the markup inside the element as written, leading space included.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.getElementById('oauth_pin').innerHTML"),
              " <code>1234</code>");
    // An element that does not exist answers with an empty string.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.getElementById('missing').innerHTML"), "");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("location.href"), server.URL("/docs/index"));

    // The relative link resolves against the base URL to /docs/next.
    webView->stringByEvaluatingJavaScriptFromString("document.getElementById('rel').click()");
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_EQ(title(), "Next");
    // Back shows the text again, without a request.
    webView->goBack();
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_EQ(title(), "Given");
    // Only /docs/next was ever fetched; going back shows the given string again.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(UIWebViewTest, StoppingOrReplacingALoadEndsItAsCancelled) {
    // A held reply is never answered, so the load stays in progress until something stops it.
    ScriptedReply held;
    held.hold = true;
    server.reply("/slow", held);
    server.reply("/fast", html(page("Fast", "")));
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/slow"))));
    // Waits until the request reaches the server, so the stop interrupts a load that is under way.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() == 1; }));
    webView->stopLoading();
    // stopLoading reports the -999 failure before returning; the check runs without spinning.
    EXPECT_EQ(delegate->calls.back(), fmt::format("fail {} -999", NSURLErrorDomain));
    EXPECT_FALSE(webView->isLoading());

    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/slow"))));
    // Lines from the first /slow load are cleared, so the expected list starts with the
    // replacement.
    delegate->calls.clear();
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/fast"))));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->calls.back() == "finish"; }));
    // The new request is asked about first. Only then is the old load failed with -999, before the
    // new load starts.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{should(UIWebViewNavigationTypeOther, "/fast"),
                                        fmt::format("fail {} -999", NSURLErrorDomain), "start", "finish"}));
    EXPECT_EQ(title(), "Fast");
}

TEST_F(UIWebViewTest, ReloadAsksWithTheReloadTypeAndFetchesAgain) {
    server.reply("/page", html(page("Page", "")));
    load("/page");
    delegate->calls.clear();
    webView->reload();
    ASSERT_TRUE(waitForEnd(1));
    // The reload asks with the reload type.
    EXPECT_EQ(delegate->calls.front(), should(UIWebViewNavigationTypeReload, "/page"));
    // The page is fetched again rather than reused.
    EXPECT_EQ(server.requestCount(), 2u);
    // A reload adds no entry to history.
    EXPECT_FALSE(webView->canGoBack());
}

TEST_F(UIWebViewTest, PagesAreReadInTheirCharacterSet) {
    // "Café" in Latin-1, named by the response, and in UTF-8, named by the page.
    server.reply("/latin", {200, "OK", {{"Content-Type", "text/html; charset=iso-8859-1"}},
                            "<title>Caf\xE9</title>"});
    server.reply("/meta", {200, "OK", {{"Content-Type", "text/html"}},
                           "<html><head><meta charset=\"utf-8\"><title>Caf\xC3\xA9</title></head></html>"});
    server.reply("/plain", {200, "OK", {{"Content-Type", "text/plain"}}, "<title>Not a page</title>"});
    load("/latin");
    // Both titles come back as UTF-8, whatever encoding the page arrived in.
    EXPECT_EQ(title(), "Caf\xC3\xA9");
    load("/meta");
    EXPECT_EQ(title(), "Caf\xC3\xA9");
    load("/plain");
    // text/plain is not parsed as HTML, so the page has no title element.
    EXPECT_EQ(title(), "");
}

TEST_F(UIWebViewTest, APageLargerThanTheLimitFailsInsteadOfFillingMemory) {
    ScriptedReply huge{200, "OK", {{"Content-Type", "text/html"}}};
    // One byte over the backend's page limit.
    huge.fillerBodyLength = HeadlessWebViewBackend::kMaximumPageBytes + 1;
    server.reply("/huge", huge);
    // Uses a longer wait than the default because of the large transfer.
    load("/huge", kBulkTransferSeconds);
    EXPECT_EQ(delegate->calls.back(),
              fmt::format("fail {} {}", NSURLErrorDomain, long(NSURLErrorDataLengthExceedsMaximum)));
    EXPECT_FALSE(webView->isLoading());
}

TEST_F(UIWebViewTest, UnsupportedScriptsAnswerNothing) {
    // A null base URL is accepted for a string load.
    webView->loadHTMLString(page("T", ""), nullptr);
    ASSERT_TRUE(waitForEnd(0));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "T");
    // An arbitrary expression and document.cookie both answer with an empty string.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("1 + 1"), "");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.cookie"), "");
}

TEST_F(UIWebViewTest, ADelegateMayDropTheViewWhenTheLoadFinishes) {
    class Dropper : public UIWebViewDelegate {
    public:
        void webViewDidFinishLoad(UIWebView&) override { held.reset(); }
        std::shared_ptr<UIWebView> held;
    };
    auto dropper = std::make_shared<Dropper>();
    // The weak pointer observes the view's lifetime without keeping it alive.
    std::weak_ptr<UIWebView> weak = webView;
    // After the move, the delegate holds the test's only reference and the fixture's webView is
    // left null.
    dropper->held = std::move(webView);
    dropper->held->setDelegate(dropper);
    dropper->held->loadHTMLString(page("Gone", ""), nullptr);
    // The view is released from inside its own finish callback; the wait ends once the delegate
    // has let go.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !dropper->held; }));
    // Nothing else kept the view alive after the callback.
    EXPECT_TRUE(weak.expired());
}

class UIWebViewDrawingTest : public UITestFixture {};

TEST_F(UIWebViewDrawingTest, ThePageTextIsDrawnInTheView) {
    auto window = makeKeyWindow();
    auto webView = std::make_shared<UIWebView>(CGRectMake(0, 0, 768, 1024));
    window->addSubview(webView);
    // The scroll view follows the web view's width.
    EXPECT_EQ(webView->scrollView()->frame().size.width, 768);
    webView->loadHTMLString(page("A page title", "<h1>Heading</h1><p>First paragraph of the page.</p>"
                                                 "<script>var hidden = 1;</script><p>Second one.</p>"),
                            nullptr);
    // Waits through the fixture's advanceUntil until the load is no longer running.
    ASSERT_TRUE(advanceUntil([&] { return !webView->isLoading(); }));
    // Script text is left out, and each block element ends a line.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.body.innerText"),
              "Heading\nFirst paragraph of the page.\nSecond one.");

    auto image = window->snapshotImage();
    ASSERT_TRUE(image);
    const auto path = std::filesystem::temp_directory_path() / "UIWebViewDrawingTest.png";
    // The snapshot is written out as a PNG; the test only requires that the write succeeds.
    ASSERT_TRUE(UIImagePNGRepresentation(image)->writeToFile(path.string(), true));
    // Dark text on white near the top left, white further down.
    int dark = 0;
    // Counts pixels in the top-left 200 × 80 region whose lowest byte is below 0x80, as a sign
    // that text was drawn there.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            if ((pixelAt(*image, x, y) & 0xFF) < 0x80) ++dark;
    EXPECT_GT(dark, 50);
    // Well below the text, the page is plain white.
    EXPECT_EQ(pixelAt(*image, 400, 900), 0xFFFFFFFFu);
    // Hides the window so it does not stay on screen after the test.
    window->setHidden(true);
}

}  // namespace
