/*
 * Tests PinItClient against the shared UIApplication, with the URL opener replaced by a recorder
 * so that each test can compare the exact URLs a pin, a store redirect or a page open sends.
 * Whether the application is installed is simulated by registering or unregistering its two URL
 * schemes. Teardown undoes both the schemes and the opener, because the application object
 * outlives each fixture. Further tests cover URL assembly and percent-encoding, the size and label
 * of the Pin-it button, and how QDPinterestWrapper turns the client's NSException into a false
 * return.
 */
#include "sharing/PinItClient.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSURL.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "sharing/QDPinterestWrapper.h"

namespace {

// Records the URLs the application opens; "pinit" and "pinterest" answer
// only while the test says the application is installed.
class PinItClientTest : public ::testing::Test {
protected:
    PinItClientTest() {
        // The opener reports success for every URL, so a test sees only what was asked for, and a
        // failed open cannot hide a later call.
        UIApplication::sharedApplication()->setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    ~PinItClientTest() override {
        // Unregistering first means the next test starts with the application absent, even though
        // the shared application survives this fixture.
        setInstalled(false);
        UIApplication::sharedApplication()->setURLOpener(nullptr);
    }
    static void setInstalled(bool installed) {
        for (const char* scheme : {"pinit", "pinterest"}) {
            if (installed) UIApplication::sharedApplication()->registerURLScheme(scheme);
            else UIApplication::sharedApplication()->unregisterURLScheme(scheme);
        }
    }
    std::vector<std::string> opened;
};

}  // namespace

TEST_F(PinItClientTest, APinOpensThePinterestApplicationWithEveryValueEncoded) {
    setInstalled(true);
    PinItClient client("12345", "suffix 1");
    // The image URL already holds "%20", and the expectation holds "%2520", so values are encoded
    // exactly as given and never decoded first. The source URL's "?", "&" and "=" are encoded so
    // they cannot split the outer query.
    client.createPinWithImageURL(NSURL::URLWithString("http://site.test/a%20b.jpg"),
                                 NSURL::URLWithString("http://site.test/post?id=1&x=2"), "a b&c");
    ASSERT_EQ(opened.size(), 1u);
    const std::string& url = opened.front();
    // rfind with position 0 matches only at the start, so this checks that the URL begins with the
    // pin prefix.
    EXPECT_EQ(url.rfind("pinit://pinit/?package_name=", 0), 0u) << url;
    EXPECT_NE(url.find("&client_id=12345&url_suffix=suffix%201&image_url=http%3A%2F%2Fsite.test%2Fa%2520b.jpg"
                       "&source_url=http%3A%2F%2Fsite.test%2Fpost%3Fid%3D1%26x%3D2&description=a%20b%26c"),
              std::string::npos)
        << url;
}

TEST_F(PinItClientTest, EmptyPartsAreLeftOut) {
    setInstalled(true);
    PinItClient client("12345");
    // A client made without a suffix, a null source URL and an empty description should each leave
    // their key out of the query entirely.
    client.createPinWithImageURL(NSURL::URLWithString("http://site.test/p.jpg"), nullptr, "");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().find("url_suffix"), std::string::npos);
    EXPECT_EQ(opened.front().find("source_url"), std::string::npos);
    EXPECT_EQ(opened.front().find("description"), std::string::npos);
}

TEST_F(PinItClientTest, WithoutTheApplicationTheStorePageOpens) {
    PinItClient client("12345");
    EXPECT_FALSE(client.canPinWithSDK());
    // No picture is no error here: the store page comes first.
    client.createPinWithImageURL(nullptr, nullptr, "d");
    // With neither the application nor "itms-apps" registered, nothing opens; the store page is
    // sent only when its scheme is answerable.
    EXPECT_EQ(opened, std::vector<std::string>{});
    UIApplication::sharedApplication()->registerURLScheme("itms-apps");
    client.createPinWithImageURL(nullptr, nullptr, "d");
    UIApplication::sharedApplication()->unregisterURLScheme("itms-apps");
    EXPECT_EQ(opened, std::vector<std::string>{PinItClient::kStoreURL});
}

TEST_F(PinItClientTest, MisuseRaisesInTheClientAndIsContainedByTheWrapper) {
    setInstalled(true);
    EXPECT_THROW(PinItClient("").createPinWithImageURL(NSURL::URLWithString("http://site.test/p.jpg"), nullptr, ""),
                 NSException);
    EXPECT_THROW(PinItClient("1").createPinWithImageURL(nullptr, nullptr, ""), NSException);
    EXPECT_FALSE(QDPinterestWrapper::createPinWithClientId("", NSURL::URLWithString("http://site.test/p.jpg"),
                                                           nullptr, ""));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(QDPinterestWrapper::createPinWithClientId("1", NSURL::URLWithString("http://site.test/p.jpg"),
                                                          NSURL::URLWithString("http://site.test/post"), "d"));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(PinItClientTest, PagesOpenInTheApplicationOnlyWhenItIsThere) {
    PinItClient client("1");
    client.openBoardWithSlug("art", "ann");
    EXPECT_TRUE(opened.empty());
    setInstalled(true);
    // The arguments are slug, then user, but the URL puts the user first: ("art", "ann") gives
    // "board/ann/art/".
    client.openBoardWithSlug("art", "ann");
    client.openPinWithIdentifier("42");
    client.openUserWithUsername("ann");
    EXPECT_EQ(opened, (std::vector<std::string>{"pinterest://board/ann/art/", "pinterest://pin/42/",
                                                "pinterest://user/ann/"}));
}

TEST_F(PinItClientTest, URLAssemblyAndEncoding) {
    struct Row {
        const char* name;
        std::string scheme, host, path, query;
        std::string expected;  // "" for no URL
    };
    // The rows show how the path is normalised: one leading and one trailing slash, an empty path
    // gives the root before the query, and an empty scheme or host yields no URL at all.
    const std::array<Row, 5> rows{{{"path gets both slashes", "s", "h", "x", "", "s://h/x/"},
                                   {"trailing slash kept", "s", "h", "x/", "", "s://h/x/"},
                                   {"no path gives the root", "s", "h", "", "q=1", "s://h/?q=1"},
                                   {"no host, no URL", "s", "", "x", "", ""},
                                   {"no scheme, no URL", "", "h", "x", "", ""}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto url = PinItClient::URLWithScheme(row.scheme, row.host, row.path, row.query);
        EXPECT_EQ(url ? url->absoluteString() : std::string(), row.expected);
    }
    // Every reserved character is escaped, including "!*'()", which some encoders leave alone.
    EXPECT_EQ(PinItClient::urlEncodedString("a b&c!*'();:@=+$,/?%#[]"),
              "a%20b%26c%21%2A%27%28%29%3B%3A%40%3D%2B%24%2C%2F%3F%25%23%5B%5D");
}

TEST_F(PinItClientTest, TheButtonIsTheSizeOfItsImages) {
    auto button = PinItClient::pinItButton();
    // The frame is expected at the origin with a size of 72 by 32.
    EXPECT_EQ(button->frame(), CGRectMake(0, 0, 72, 32));
    EXPECT_EQ(button->accessibilityLabel(), "Pin it");
}
