/*
 * Tests the static SNUtility helpers with literal examples. They cover query parsing, URL encoding
 * and decoding, parameter serialization, JSON text, expiration dates, host names built from the
 * domain settings, permission classification, UUID format and object identifiers. The two app
 * settings tests install their own fake graph server and check that results are cached: a failure
 * is answered again without a second request, and a success stays fresh for one hour under a test
 * clock.
 */
#include "social/SNUtility.h"

#include <array>

#include "platform/foundation/NSURL.h"
#include "social/SNFetchedAppSettings.h"
#include "social/SNSettings.h"
#include "tests/social/SocialTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

// Adds nothing to the base fixture. Each test is a standalone call against the helpers.
class SNUtilityTest : public SocialTest {};

TEST_F(SNUtilityTest, ParsesQueryPartsSkippingWhatDoesNotDecode) {
    // Pieces are split on '&'. A piece with no '=' ("b") gets an empty value. "c=%zz" fails to
    // decode and is dropped. Both "%20" and '+' become spaces. "e=1=2" splits at the first '='
    // only, and the later "a=3" replaces "a=1".
    Value parsed = SNUtility::dictionaryByParsingURLQueryPart("a=1&b&&c=%zz&d=x%20y+z&e=1=2&a=3");
    EXPECT_EQ(parsed["a"], Value("3"));  // a later duplicate wins
    EXPECT_EQ(parsed["b"], Value(""));
    EXPECT_FALSE(parsed.ifDictionary()->contains("c"));
    EXPECT_EQ(parsed["d"], Value("x y z"));
    EXPECT_EQ(parsed["e"], Value("1=2"));
    // Four keys remain (a, b, d, e), so the empty piece between "&&" adds no key.
    EXPECT_EQ(parsed.count(), 4u);
}

// The fragment after '#' is applied after the query: its a=2 replaces a=1, b=2 from the query
// survives, and c=3 is added.
TEST_F(SNUtilityTest, FragmentParametersOverrideQueryParameters) {
    auto url = NSURL::URLWithString("fb1://authorize?a=1&b=2#a=2&c=3");
    Value parsed = SNUtility::queryParamsDictionaryFromFBURL(*url);
    EXPECT_EQ(parsed["a"], Value("2"));
    EXPECT_EQ(parsed["b"], Value("2"));
    EXPECT_EQ(parsed["c"], Value("3"));
}

TEST_F(SNUtilityTest, EncodesEverythingWithAMeaningInAURL) {
    struct Row {
        const char* name;
        std::string text;
        std::string encoded;
    };
    // Reserved characters, including '%' and the quote, are percent-encoded. Unreserved ASCII
    // letters, digits and "-._~" pass unchanged. Multibyte UTF-8 is encoded byte by byte, as in
    // "\xC3\xA9" to "%C3%A9".
    const std::array<Row, 5> rows{{
        {"blank and ampersand", "a b&c", "a%20b%26c"},
        {"reserved characters", ":!*();@/?#[]+$,='%\"", "%3A%21%2A%28%29%3B%40%2F%3F%23%5B%5D%2B%24%2C%3D%27%25%22"},
        {"right single quotation mark", "it\xE2\x80\x99s", "it%E2%80%99s"},
        {"unreserved stay", "AZaz09-._~", "AZaz09-._~"},
        {"non-ASCII", "\xC3\xA9", "%C3%A9"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SNUtility::stringByURLEncodingString(row.text), row.encoded);
        // Decoding returns an optional, and every row must decode back to exactly the original
        // text.
        EXPECT_EQ(SNUtility::stringByURLDecodingString(row.encoded), std::optional<std::string>(row.text));
    }
}

TEST_F(SNUtilityTest, SerializesParametersInTheirOrderEncodingOnlyValues) {
    Value parameters = Value::dictionary({{"b key", "x&y"}, {"a", 1.5}, {"c", true}});
    // Keys pass unencoded, so "b key" keeps its space, while values are encoded ("x&y" becomes
    // "x%26y"). The double 1.5 prints as "1.5" and true as "1", in insertion order. An empty Value
    // serializes to an empty string.
    EXPECT_EQ(SNUtility::stringBySerializingQueryParameters(parameters), "b key=x%26y&a=1.5&c=1");
    EXPECT_EQ(SNUtility::stringBySerializingQueryParameters(Value()), "");
}

TEST_F(SNUtilityTest, JSONTextRoundTripsAndFailsWithoutThrowing) {
    // A null Value yields no text at all rather than a JSON null.
    EXPECT_EQ(SNUtility::simpleJSONEncode(Value()), std::nullopt);
    auto text = SNUtility::simpleJSONEncode(Value::dictionary({{"a", Value::array({1, "x"})}}));
    ASSERT_TRUE(text);
    EXPECT_EQ(SNUtility::simpleJSONDecode(*text), Value::dictionary({{"a", Value::array({1, "x"})}}));
    std::shared_ptr<NSError> error;
    // Malformed text returns nullopt and fills the error out-parameter instead of throwing.
    EXPECT_EQ(SNUtility::simpleJSONDecode(std::string("{nope"), &error), std::nullopt);
    EXPECT_TRUE(error);
}

TEST_F(SNUtilityTest, ExpirationDates) {
    // The absolute form treats "0" or a missing string as no date, and otherwise reads seconds
    // since 1970. The interval form counts from now, so "3600" lands about one hour ahead within
    // the 5-second tolerance, while "0" again means no date.
    EXPECT_EQ(SNUtility::expirationDateFromExpirationUnixTimeString(std::string("0")), std::nullopt);
    EXPECT_EQ(SNUtility::expirationDateFromExpirationUnixTimeString(std::nullopt), std::nullopt);
    EXPECT_EQ(SNUtility::expirationDateFromExpirationUnixTimeString(std::string("1000000000"))->timeIntervalSince1970(),
              1000000000.0);
    EXPECT_EQ(SNUtility::expirationDateFromExpirationTimeIntervalString(std::string("0")), std::nullopt);
    auto inAnHour = SNUtility::expirationDateFromExpirationTimeIntervalString(std::string("3600"));
    ASSERT_TRUE(inAnHour);
    EXPECT_NEAR(inAnHour->timeIntervalSinceNow(), 3600, 5);
}

TEST_F(SNUtilityTest, BuildsHostsFromTheConfiguredDomain) {
    EXPECT_EQ(SNUtility::buildFacebookUrlWithPre("https://graph."), "https://graph.facebook.com");
    EXPECT_EQ(SNUtility::dialogBaseURL(), "https://m.facebook.com/dialog/");
    SNSettings::setFacebookDomainPart(std::string("beta"));
    EXPECT_EQ(SNUtility::buildFacebookUrlWithPre("https://api.", "/method/"), "https://api.beta.facebook.com/method/");
    // The domain part is cleared before the domain changes, so the later expectations contain no
    // "beta." segment.
    SNSettings::setFacebookDomainPart(std::nullopt);
    SNSettings::setFacebookDomain("example.org");
    EXPECT_EQ(SNUtility::buildFacebookUrlWithPre("https://graph-video.", "/"), "https://graph-video.example.org/");
    EXPECT_EQ(SNUtility::mainWebHost(), "www.example.org");
    // Only a loopback domain is reached without TLS.
    SNSettings::setFacebookDomain("localhost:8080");
    // Only a loopback host such as "localhost:8080" switches the scheme to http.
    // "localhost.example.org" merely starts with that word and keeps https.
    EXPECT_EQ(SNUtility::buildFacebookUrlWithPre("https://graph."), "http://graph.localhost:8080");
    SNSettings::setFacebookDomain("localhost.example.org");
    EXPECT_EQ(SNUtility::buildFacebookUrlWithPre("https://graph."), "https://graph.localhost.example.org");
    // The app base URL is "fb" + app ID + optional suffix + "://authorize".
    EXPECT_EQ(SNUtility::stringAppBaseUrlFromAppId(std::string("123"), std::nullopt), "fb123://authorize");
    EXPECT_EQ(SNUtility::stringAppBaseUrlFromAppId(std::string("123"), std::string("lite")), "fb123lite://authorize");
}

// The five listed names count as publish permissions and the three read names do not. An empty
// list counts as all read. A list containing "publish_stream" does not. addBasicInfoPermission
// appends "email" at the end only when it is absent.
TEST_F(SNUtilityTest, Permissions) {
    for (const char* publish : {"publish_actions", "manage_pages", "ads_management", "create_event", "rsvp_event"})
        EXPECT_TRUE(SNUtility::isPublishPermission(publish)) << publish;
    for (const char* read : {"email", "user_likes", "read_stream"})
        EXPECT_FALSE(SNUtility::isPublishPermission(read)) << read;
    EXPECT_TRUE(SNUtility::areAllPermissionsReadPermissions({}));
    EXPECT_FALSE(SNUtility::areAllPermissionsReadPermissions({"email", "publish_stream"}));
    EXPECT_EQ(SNUtility::addBasicInfoPermission({"email", "x"}), (std::vector<std::string>{"email", "x"}));
    EXPECT_EQ(SNUtility::addBasicInfoPermission({"x"}), (std::vector<std::string>{"x", "email"}));
}

// Expects 36 characters with dashes at indexes 8, 13, 18 and 23, only uppercase hexadecimal
// elsewhere, and a different value on each call.
TEST_F(SNUtilityTest, UUIDsHaveThePlatformForm) {
    std::string uuid = SNUtility::newUUIDString();
    ASSERT_EQ(uuid.size(), 36u);
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(uuid[i], '-');
    EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_NE(uuid, SNUtility::newUUIDString());
}

TEST_F(SNUtilityTest, IdentifierOfAnObject) {
    // The identifier is the "id" entry of a dictionary, a string as it stands, or an integer
    // printed without decimals.
    EXPECT_EQ(SNUtility::stringFBIDFromObject(Value::dictionary({{"id", "42"}})), "42");
    EXPECT_EQ(SNUtility::stringFBIDFromObject(Value("17")), "17");
    EXPECT_EQ(SNUtility::stringFBIDFromObject(Value(17)), "17");
}

// The server fails /123 with status 500. The first fetch answers asynchronously with an error and
// no settings. The second fetch is answered from the cached failure during the call itself, and
// the server still shows only one request, whose fields query is checked.
TEST_F(SNUtilityTest, AFailedSettingsFetchIsCachedAndAnsweredWithoutAnotherRequest) {
    FakeGraphServer server;
    server.install();
    server.http().reply("/123", FakeGraphServer::json("{\"error\":{\"code\":1}}", 500));
    int answers = 0;
    std::shared_ptr<NSError> lastError;
    auto handler = [&](const std::shared_ptr<SNFetchedAppSettings>& settings, const std::shared_ptr<NSError>& error) {
        EXPECT_FALSE(settings);
        lastError = error;
        ++answers;
    };
    SNUtility::fetchAppSettings("123", handler);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return answers == 1; }));
    ASSERT_TRUE(lastError);
    SNUtility::fetchAppSettings("123", handler);
    // No run loop spin precedes this check, so the second answer must have arrived synchronously.
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(server.requests().size(), 1u);
    auto query = FakeGraphServer::queryOf(server.requests()[0].target);
    EXPECT_EQ(query["fields"], Value("supports_attribution,supports_implicit_sdk_logging,suppress_native_ios_gdp,name"));
}

TEST_F(SNUtilityTest, FetchedSettingsAreFreshForAnHour) {
    FakeGraphServer server;
    server.install();
    server.http().reply("/123", FakeGraphServer::json("{\"name\":\"Gallery\",\"supports_attribution\":true}"));
    double now = 1000;
    // The clock lambda captures now by reference, so each "now +=" below moves the time the fetch
    // code sees.
    NSDate::setClockForTesting([&] { return now; });
    std::shared_ptr<SNFetchedAppSettings> fetched;
    SNUtility::fetchAppSettings("123", [&](const std::shared_ptr<SNFetchedAppSettings>& settings,
                                           const std::shared_ptr<NSError>&) { fetched = settings; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return fetched != nullptr; }));
    EXPECT_EQ(fetched->serverAppName(), std::optional<std::string>("Gallery"));
    EXPECT_TRUE(fetched->supportsAttribution());
    // The reply has no suppress field, so the flag reads false.
    EXPECT_FALSE(fetched->suppressNativeGdp());
    // The fetch stored time 1000. At 4600, exactly one hour later, the settings are still fresh.
    // At 4600.5 they are stale, so the one-hour limit is inclusive.
    now += 3600;
    EXPECT_FALSE(SNUtility::isFetchedSNAppSettingsStale());
    now += 0.5;
    EXPECT_TRUE(SNUtility::isFetchedSNAppSettingsStale());
    // Removes the test clock so later code sees real time again.
    NSDate::setClockForTesting(nullptr);
}
