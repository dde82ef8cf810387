/*
 * Checks the OAuth signing done by OAMutableURLRequest and its helpers: percent-encoding, the
 * signature base string, an HMAC-SHA1 signature compared with one computed directly through
 * OpenSSL, and the Authorization header. Other cases cover reading parameters from a query or form
 * body, prepare signing only once, delegated verification suppressing Authorization, fresh nonces
 * and timestamps, and OAToken storing its key in user defaults while its secret goes to the
 * keychain backend.
 */
#include "sharing/OAMutableURLRequest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "sharing/NSMutableURLRequest+OAParameters.h"
#include "sharing/NSString+OAURLEncoding.h"
#include "sharing/NSURL+OABase.h"
#include "tests/support/TemporaryHome.h"

namespace {

// HMAC-SHA1 and base64 straight from OpenSSL, apart from the kit's own path.
std::string referenceSignature(const std::string& baseString, const std::string& key) {
    // EVP_MAX_MD_SIZE fits any digest; HMAC writes SHA-1's 20 bytes and sets length to match.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(baseString.data()),
         baseString.size(), digest, &length);
    // Base64 of 20 bytes is 28 characters, so 64 bytes also leave room for the NUL that
    // EVP_EncodeBlock appends.
    unsigned char encoded[64] = {};
    const int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    // The returned count excludes that NUL, so the string holds only the encoded characters.
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
}

// The last two arguments fix the nonce and timestamp, so the base string and signature repeat
// exactly on every run.
std::shared_ptr<OAMutableURLRequest> photoRequest(const std::string& URL, std::shared_ptr<OAToken> token) {
    return std::make_shared<OAMutableURLRequest>(
        NSURL::URLWithString(URL), std::make_shared<OAConsumer>("dpf43f3p2l4k3l03", "kd94hf93k423kf44"),
        std::move(token), "", nullptr, "kllo9940pd9333jh", "1191242096");
}

std::shared_ptr<OAToken> photoToken() { return std::make_shared<OAToken>("nnpp935s01sl7vtp", "pfkkdhi9sl3r4s00"); }

}  // namespace

// Only letters, digits and - . _ ~ pass through; every other byte, space and each byte of
// multibyte UTF-8 included, becomes %XX in uppercase hex. Decoding leaves + as it is and keeps a
// malformed escape verbatim, and URLStringWithoutQuery cuts at the first ?.
TEST(URLEncodedString, EncodesEverythingButUnreservedCharacters) {
    EXPECT_EQ(URLEncodedString("a b&c~d/\xC3\xA9"), "a%20b%26c~d%2F%C3%A9");
    EXPECT_EQ(URLEncodedString("!*'();:@&=+$,/?%#[]"), "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(URLEncodedString("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(URLDecodedString("d%2Fe+f%C3%A9"), "d/e+f\xC3\xA9");
    EXPECT_EQ(URLDecodedString("broken%zz"), "broken%zz");
    EXPECT_EQ(URLStringWithoutQuery(*NSURL::URLWithString("https://h.example/a/b?x=1?y")), "https://h.example/a/b");
    EXPECT_EQ(URLStringWithoutQuery(*NSURL::URLWithString("https://h.example/a")), "https://h.example/a");
}

TEST(OAMutableURLRequest, SignedGetMatchesAnIndependentSignature) {
    auto request = photoRequest("http://photos.example.net/photos?size=original&file=vacation.jpg", photoToken());
    // Method, query-less URL and parameters are each percent-encoded and joined by &, the query
    // pairs and oauth_ pairs being merged and sorted by name.
    const std::string base =
        "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03"
        "%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
        "%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal";
    EXPECT_EQ(request->signatureBaseString(), base);
    request->prepare();
    // The signing key is the consumer secret and the token secret joined by &.
    const std::string expected = referenceSignature(base, "kd94hf93k423kf44&pfkkdhi9sl3r4s00");
    EXPECT_EQ(request->signature(), expected);
    EXPECT_EQ(expected, "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    // The header lists its pairs in a fixed order rather than sorted, and percent-encodes the
    // signature's +, / and =.
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"),
              "OAuth realm=\"\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnpp935s01sl7vtp\", "
              "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", "
              "oauth_timestamp=\"1191242096\", oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\"");
}

// Form parameters are encoded once into the body and again inside the base string, so the space
// becomes %20 in the body and %2520 in the base string; for POST the URL's query is left out.
TEST(OAMutableURLRequest, SignedPostEncodesTheFormBodyTwice) {
    auto request = std::make_shared<OAMutableURLRequest>(
        NSURL::URLWithString("https://api.example.org/1/statuses/update.json?ignored=1"),
        std::make_shared<OAConsumer>("ck", "c&s"), std::make_shared<OAToken>("tk", "ts"), "Realm X", nullptr, "N1",
        "100");
    request->setHTTPMethod("POST");
    setParameters(*request, {{"status", "Hello World"}});
    EXPECT_EQ(request->HTTPBody()->toString(), "status=Hello%20World");
    // 20 is the byte length of status=Hello%20World.
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), "20");
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
    request->setOAuthParameterName("oauth_verifier", "v/1");
    request->setOAuthParameterName("oauth_callback", "oob");
    const std::string base =
        "POST&https%3A%2F%2Fapi.example.org%2F1%2Fstatuses%2Fupdate.json&oauth_callback%3Doob"
        "%26oauth_consumer_key%3Dck%26oauth_nonce%3DN1%26oauth_signature_method%3DHMAC-SHA1"
        "%26oauth_timestamp%3D100%26oauth_token%3Dtk%26oauth_verifier%3Dv%252F1%26oauth_version%3D1.0"
        "%26status%3DHello%2520World";
    EXPECT_EQ(request->signatureBaseString(), base);
    request->prepare();
    // The consumer secret's & is encoded to %26 before joining, so c&s with ts gives the key
    // c%26s&ts.
    const std::string signature = referenceSignature(base, "c%26s&ts");
    EXPECT_EQ(request->signature(), signature);
    // The realm is percent-encoded, and oauth parameters set by name follow oauth_version in the
    // order they were set.
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"),
              "OAuth realm=\"Realm%20X\", oauth_consumer_key=\"ck\", oauth_token=\"tk\", "
              "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"" + URLEncodedString(signature) +
                  "\", oauth_timestamp=\"100\", oauth_nonce=\"N1\", oauth_version=\"1.0\", "
                  "oauth_callback=\"oob\", oauth_verifier=\"v%2F1\"");
}

// With no token there is no oauth_token anywhere and the key is the consumer secret plus an empty
// token secret; PLAINTEXT makes that key the signature itself, "cs&".
TEST(OAMutableURLRequest, WithoutTokenTheKeyEndsInAmpersand) {
    auto request = std::make_shared<OAMutableURLRequest>(
        NSURL::URLWithString("https://api.example.org/oauth/request_token"), std::make_shared<OAConsumer>("ck", "cs"),
        nullptr, "", std::make_shared<OAPlaintextSignatureProvider>(), "N", "1");
    EXPECT_EQ(request->signatureBaseString().find("oauth_token"), std::string::npos);
    request->prepare();
    EXPECT_EQ(request->signature(), "cs&");
    const std::string header = request->valueForHTTPHeaderField("Authorization").value_or("");
    EXPECT_EQ(header.find("oauth_token"), std::string::npos);
    EXPECT_NE(header.find("oauth_signature_method=\"PLAINTEXT\", oauth_signature=\"cs%26\""), std::string::npos);
}

// A multipart body is not read for parameters and the POST's query is skipped, so only the oauth_
// pairs enter the base string.
TEST(OAMutableURLRequest, MultipartBodiesSignOnlyTheOAuthPairs) {
    auto request = photoRequest("https://upload.example.org/api/upload?x=1", photoToken());
    request->setHTTPMethod("POST");
    request->setValue(std::string("multipart/form-data; boundary=b"), "Content-Type");
    request->setHTTPBody(NSData::fromString("status=ignored"));
    const std::string base = request->signatureBaseString();
    EXPECT_EQ(base.find("status"), std::string::npos);
    EXPECT_EQ(base.find("x%3D1"), std::string::npos);
    EXPECT_EQ(base.rfind("POST&https%3A%2F%2Fupload.example.org%2Fapi%2Fupload&oauth_consumer_key", 0), 0u);
}

TEST(OAMutableURLRequest, PreparesOnceAndDefersToDelegatedVerification) {
    auto request = photoRequest("https://photos.example.net/photos?size=original", photoToken());
    request->prepare();
    const auto header = request->valueForHTTPHeaderField("Authorization");
    const std::string signature = request->signature();
    // Changing parameters and preparing again leaves signature and header untouched, so only the
    // first prepare signs.
    setParameters(*request, {{"size", "small"}});
    request->prepare();
    EXPECT_EQ(request->signature(), signature);
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), header);

    auto delegated = photoRequest("https://api.example.org/1/account/verify_credentials.json", photoToken());
    // With X-Verify-Credentials-Authorization set, a signature is still computed but no
    // Authorization header is added.
    delegated->setValue(std::string("https://api.example.org/"), "X-Verify-Credentials-Authorization");
    delegated->prepare();
    EXPECT_FALSE(delegated->signature().empty());
    EXPECT_FALSE(delegated->valueForHTTPHeaderField("Authorization"));
}

// A new request bypasses the local cache and times out after 10 seconds; its nonce has 36
// characters with dashes at offsets 8, 13, 18 and 23, no lowercase hex letters, and differs
// between two requests.
TEST(OAMutableURLRequest, FreshRequestsCarryTimeAndUUIDNonce) {
    auto request = std::make_shared<OAMutableURLRequest>(NSURL::URLWithString("https://a.example/"),
                                                         std::make_shared<OAConsumer>("k", "s"), nullptr, "", nullptr);
    EXPECT_EQ(request->cachePolicy(), NSURLRequestReloadIgnoringLocalCacheData);
    EXPECT_EQ(request->timeoutInterval(), 10.0);
    ASSERT_EQ(request->nonce().size(), 36u);
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(request->nonce()[i], '-');
    EXPECT_EQ(request->nonce().find_first_of("abcdef"), std::string::npos);
    EXPECT_NE(request->nonce(), std::make_shared<OAMutableURLRequest>(NSURL::URLWithString("https://a.example/"),
                                                                      nullptr, nullptr, "", nullptr)
                                    ->nonce());
    EXPECT_GT(std::stoll(request->timestamp()), 1600000000LL);
    // std::stoll would accept trailing non-digits, so this second check makes sure the timestamp
    // is digits only.
    EXPECT_EQ(request->timestamp().find_first_not_of("0123456789"), std::string::npos);
}

// GET and DELETE read the query and POST only the body; empty segments are skipped, a name without
// = gets an empty value, only the first = splits, and no query or body gives nullopt rather than
// an empty list.
TEST(OARequestParameters, ReadsQueryOrBodyByMethod) {
    struct Row {
        const char* name;
        const char* method;
        std::string URL;
        std::optional<std::string> body;
        std::optional<std::vector<OARequestParameter>> expected;
    };
    const std::array<Row, 6> rows{{
        {"GET query", "GET", "https://a.example/p?a=1&b=c%20d", std::nullopt,
         std::vector<OARequestParameter>{{"a", "1"}, {"b", "c d"}}},
        {"DELETE query", "DELETE", "https://a.example/p?x=%C3%A9", std::nullopt,
         std::vector<OARequestParameter>{{"x", "\xC3\xA9"}}},
        {"POST body ignores the query", "POST", "https://a.example/p?q=1", std::string("k=v&flag&&"),
         std::vector<OARequestParameter>{{"k", "v"}, {"flag", ""}}},
        {"GET without query", "GET", "https://a.example/p", std::nullopt, std::nullopt},
        {"POST without body", "POST", "https://a.example/p?q=1", std::nullopt, std::nullopt},
        {"value holding '='", "GET", "https://a.example/p?a=b=c", std::nullopt,
         std::vector<OARequestParameter>{{"a", "b=c"}}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NSMutableURLRequest request(NSURL::URLWithString(row.URL));
        request.setHTTPMethod(row.method);
        if (row.body) request.setHTTPBody(NSData::fromString(*row.body));
        EXPECT_EQ(parameters(request), row.expected);
    }
    NSMutableURLRequest get(NSURL::URLWithString("https://a.example/p?old=1"));
    // For GET, setParameters replaces the whole query, encodes names and values, and leaves no
    // body.
    setParameters(get, {{"a b", "c/d"}, {"e", ""}});
    EXPECT_EQ(get.URL()->absoluteString(), "https://a.example/p?a%20b=c%2Fd&e=");
    EXPECT_FALSE(get.HTTPBody());
}

TEST(OAToken, ReadsReplyBodiesAndKeepsTheSecretInTheKeychain) {
    // Other names are ignored, and an oauth_session_handle with no = yields no session handle.
    auto token = OAToken::initWithHTTPResponseBody("oauth_token=abc&oauth_token_secret=d%2Fe&x=1&oauth_session_handle");
    EXPECT_EQ(token->key(), "abc");
    EXPECT_EQ(token->secret(), "d/e");
    EXPECT_FALSE(token->sessionHandle());
    EXPECT_EQ(OAToken().key(), "");

    // A temporary home, fresh defaults and an in-memory keychain keep this test's storage apart
    // from the real one.
    TemporaryHome home;
    NSUserDefaults::resetStandardUserDefaults();
    SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());
    EXPECT_FALSE(OAToken::initWithUserDefaultsUsingServiceProviderName("Service", "App"));
    token->storeInUserDefaultsWithServiceProviderName("Service", "App");
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->stringForKey("OAUTH_App_Service_KEY"), "abc");
    // Only the key lands in user defaults, under OAUTH_<app>_<service>_KEY; no secret is stored
    // there.
    EXPECT_TRUE(defaults->objectForKey("OAUTH_App_Service_SECRET").isNull());
    // Defaults are reset again before loading, so the token must be rebuilt from what was stored.
    NSUserDefaults::resetStandardUserDefaults();
    auto stored = OAToken::initWithUserDefaultsUsingServiceProviderName("Service", "App");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->key(), "abc");
    EXPECT_EQ(stored->secret(), "d/e");
    // The description must not contain the secret.
    EXPECT_EQ(stored->description().find("d/e"), std::string::npos);
    // The global keychain backend and defaults are put back so later tests start without this
    // test's state.
    SecKeychainSetBackend(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
}
