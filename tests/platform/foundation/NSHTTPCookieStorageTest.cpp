/*
 * Tests the shared cookie storage two ways: through real loads against a loopback HTTP server, and
 * through cookies set directly. load blocks until a connection ends by spinning the main run loop.
 * hasCookie asks the storage which cookies apply to a URL, while cookieNamed scans every stored
 * cookie. Because the storage is shared, each test deletes the cookie it relies on when done.
 */
#include "platform/foundation/NSHTTPCookieStorage.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/NSHTTPCookie.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// done is set on success and on failure alike, so load stops waiting whichever way the connection
// ends.
class Waiter : public NSURLConnectionDelegate {
public:
    std::atomic<bool> done{false};
    void connectionDidFinishLoading(NSURLConnection&) override { done = true; }
    void didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>&) override { done = true; }
};

// handleCookies controls both sending stored cookies with the request and storing the reply's
// Set-Cookie headers. The wait gives up after 20 seconds.
void load(const std::string& url, bool handleCookies) {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(url));
    request->setHTTPShouldHandleCookies(handleCookies);
    auto waiter = std::make_shared<Waiter>();
    NSURLConnection::connectionWithRequest(request, waiter);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return waiter->done.load(); }, 20.0));
}

// Goes through cookiesForURL, so domain, path and secure rules decide the answer.
bool hasCookie(const std::shared_ptr<NSURL>& url, const std::string& name) {
    for (const auto& cookie : NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(url))
        if (cookie->name() == name) return true;
    return false;
}

std::shared_ptr<NSHTTPCookie> cookieNamed(const std::string& name) {
    for (const auto& cookie : NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies())
        if (cookie->name() == name) return cookie;
    return nullptr;
}

}  // namespace

TEST(NSHTTPCookieStorage, ConnectionsShareCookiesWhenTheRequestHandlesThem) {
    LoopbackHTTPServer server;
    ScriptedReply setting;
    setting.headers = {{"Set-Cookie", "flavour=oat; Path=/"}};
    server.reply("/set", setting);
    ScriptedReply ignored;
    ignored.headers = {{"Set-Cookie", "ignored=1; Path=/"}};
    server.reply("/ignored", ignored);
    server.reply("/echo", ScriptedReply{});

    // Requests 0 to 3 match these four loads in order. /set stores flavour, /ignored stores
    // nothing because handling is off, and of the two /echo loads only the first sends the cookie.
    load(server.URL("/set"), true);
    load(server.URL("/ignored"), false);
    load(server.URL("/echo"), true);
    load(server.URL("/echo"), false);

    auto requests = server.requests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ("flavour=oat", requests[2].headers.value("Cookie").value_or(""));
    EXPECT_FALSE(requests[3].headers.contains("Cookie"));
    auto url = NSURL::URLWithString(server.URL("/any"));
    EXPECT_TRUE(hasCookie(url, "flavour"));
    EXPECT_FALSE(hasCookie(url, "ignored"));

    // Once the cookie is deleted, a load with handling on sends no Cookie header.
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->deleteCookie(cookieNamed("flavour"));
    EXPECT_FALSE(hasCookie(url, "flavour"));
    load(server.URL("/echo"), true);
    EXPECT_FALSE(server.requests().back().headers.contains("Cookie"));
}

// A leading dot in the domain matches the bare domain and its subdomains but not
// "badexample.test". The path "/account" matches itself and paths under it, not "/accounts".
// Secure keeps the cookie off plain http. An expiry an hour ahead makes it persistent rather than
// session-only.
TEST(NSHTTPCookieStorage, CookiesMatchDomainPathAndSecurity) {
    auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    NSHTTPCookie::Properties properties;
    properties.name = "match-test";
    properties.value = "v";
    properties.domain = ".example.test";
    properties.path = "/account";
    properties.secure = true;
    properties.expiresDate = NSDate::dateWithTimeIntervalSinceNow(3600);
    storage->setCookie(std::make_shared<NSHTTPCookie>(properties));

    EXPECT_TRUE(hasCookie(NSURL::URLWithString("https://www.example.test/account/settings"), "match-test"));
    EXPECT_TRUE(hasCookie(NSURL::URLWithString("https://example.test/account"), "match-test"));
    EXPECT_FALSE(hasCookie(NSURL::URLWithString("http://www.example.test/account"), "match-test"));
    EXPECT_FALSE(hasCookie(NSURL::URLWithString("https://www.example.test/accounts"), "match-test"));
    EXPECT_FALSE(hasCookie(NSURL::URLWithString("https://badexample.test/account"), "match-test"));

    auto stored = cookieNamed("match-test");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isSecure());
    EXPECT_FALSE(stored->isSessionOnly());
    storage->deleteCookie(stored);
    EXPECT_FALSE(cookieNamed("match-test"));
}
