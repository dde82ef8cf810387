/*
 * Tests SNAccessTokenData and the session token caching strategies. They cover creation from a
 * string, set-based equality of permissions, the dictionary form with older cache layouts, and
 * tokens parsed from a login reply URL. The default cache must keep the token itself out of user
 * defaults, and must move an older cache that held it there. Caches that lack the token or the
 * expiry must give no record.
 */
#include "social/SNAccessTokenData.h"

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/SecItem.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "tests/social/SocialTestSupport.h"

class SNAccessTokenDataTest : public SocialTest {};

// A token of only spaces, or no token, gives no record. " tok " is kept with its spaces. Missing
// dates become distantFuture for expiry, about now (within 5 s) for refresh, and distantPast for
// permissions refresh.
TEST_F(SNAccessTokenDataTest, BlankTokensMakeNoRecordAndMissingDatesTakeDefaults) {
    EXPECT_FALSE(SNAccessTokenData::createTokenFromString(std::string("   "), std::nullopt, std::nullopt,
                                                          SNSessionLoginTypeNone, std::nullopt));
    EXPECT_FALSE(SNAccessTokenData::createTokenFromString(std::nullopt, std::nullopt, std::nullopt,
                                                          SNSessionLoginTypeNone, std::nullopt));
    auto token = SNAccessTokenData::createTokenFromString(std::string(" tok "), std::nullopt, std::nullopt,
                                                          SNSessionLoginTypeWebView, std::nullopt);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->accessToken(), " tok ");
    EXPECT_EQ(token->expirationDate(), NSDate::distantFuture());
    EXPECT_NEAR(token->refreshDate()->timeIntervalSinceNow(), 0, 5);
    EXPECT_EQ(token->permissionsRefreshDate(), NSDate::distantPast());
}

// {"a","b"} and {"b","a","a"} are equal with equal hashes because permissions compare as sets. A
// subset, or the same fields with another login type, is not equal.
TEST_F(SNAccessTokenDataTest, EqualityComparesPermissionsAsSets) {
    NSDate expiry(1000), refresh(10), permissionsRefresh(20);
    SNAccessTokenData a("t", std::vector<std::string>{"a", "b"}, expiry, SNSessionLoginTypeWebView, refresh, permissionsRefresh);
    SNAccessTokenData b("t", std::vector<std::string>{"b", "a", "a"}, expiry, SNSessionLoginTypeWebView, refresh, permissionsRefresh);
    SNAccessTokenData c("t", std::vector<std::string>{"a"}, expiry, SNSessionLoginTypeWebView, refresh, permissionsRefresh);
    SNAccessTokenData d("t", std::vector<std::string>{"a", "b"}, expiry, SNSessionLoginTypeSystemAccount, refresh, permissionsRefresh);
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a.isEqual(c));
    EXPECT_FALSE(a.isEqual(d));
}

TEST_F(SNAccessTokenDataTest, DictionaryRoundTripAndOlderCaches) {
    SNAccessTokenData token("t", std::vector<std::string>{"email"}, NSDate(5000), SNSessionLoginTypeFacebookViaSafari,
                            NSDate(10), NSDate(20));
    auto back = SNAccessTokenData::createTokenFromDictionary(token.dictionary());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(token));

    // An older dictionary with only the token, the expiry and the IsFacebookLogin flag set to true
    // still loads, with login type FacebookApplication.
    Value old = Value::dictionary({{SNTokenInformationTokenKey, "t"},
                                   {SNTokenInformationExpirationDateKey, NSDate(5000)},
                                   {SNTokenInformationIsFacebookLoginKey, true}});
    EXPECT_EQ(SNAccessTokenData::createTokenFromDictionary(old)->loginType(), SNSessionLoginTypeFacebookApplication);
}

TEST_F(SNAccessTokenDataTest, TokenFromALoginReplyURL) {
    // The token sits in the fragment. expires_in=3600 should give an expiry about an hour from
    // now.
    auto url = NSURL::URLWithString("fb123://authorize#access_token=abc&expires_in=3600");
    auto token = SNAccessTokenData::createTokenFromFacebookURL(*url, std::string("123"), std::nullopt);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->accessToken(), "abc");
    EXPECT_EQ(token->loginType(), SNSessionLoginTypeFacebookApplication);
    EXPECT_NEAR(token->expirationDate()->timeIntervalSinceNow(), 3600, 5);
    // The same URL with app ID "999" gives no token, because the scheme is fb123.
    EXPECT_FALSE(SNAccessTokenData::createTokenFromFacebookURL(*url, std::string("999"), std::nullopt));
}

TEST_F(SNAccessTokenDataTest, TheDefaultCacheKeepsTheTokenInTheKeychainOnly) {
    auto strategy = SNSessionTokenCachingStrategy::defaultInstance();
    SNAccessTokenData token("SECRET", std::vector<std::string>{"email"}, NSDate::distantFuture(),
                            SNSessionLoginTypeFacebookViaSafari, NSDate(10), NSDate(20));
    strategy->cacheSNAccessTokenData(token);

    // The defaults entry holds the other fields, with login type FacebookViaSafari stored as 3,
    // but has no token key and no "SECRET" anywhere in its description.
    Value stored = NSUserDefaults::standardUserDefaults()->objectForKey("SNAccessTokenInformationKey");
    ASSERT_TRUE(stored.isDictionary());
    EXPECT_FALSE(stored.ifDictionary()->contains(SNTokenInformationTokenKey));
    EXPECT_EQ(stored.description().find("SECRET"), std::string::npos);
    EXPECT_EQ(stored[SNTokenInformationLoginTypeLoginKey], Value(3));

    // After the defaults object is reset, the fetched record must still equal the cached one.
    NSUserDefaults::resetStandardUserDefaults();
    auto fetched = strategy->fetchSNAccessTokenData();
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(fetched->isEqual(token));

    strategy->clearToken();
    EXPECT_FALSE(strategy->fetchSNAccessTokenData());
    Value found;
    // After clearToken the generic-password query must fail: a status of 0 would mean a keychain
    // entry was left.
    EXPECT_NE(SecItemCopyMatching(Value::dictionary({{kSecClass, kSecClassGenericPassword}, {kSecReturnData, true}}), &found), 0);
}

// Old layout: the token is stored in user defaults next to the expiry and login type 2.
TEST_F(SNAccessTokenDataTest, AnOlderCacheWithTheTokenInUserDefaultsIsMovedOnce) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value::dictionary({{SNTokenInformationTokenKey, "OLDSECRET"},
                                           {SNTokenInformationExpirationDateKey, NSDate::distantFuture()},
                                           {SNTokenInformationLoginTypeLoginKey, 2}}),
                        "SNAccessTokenInformationKey");
    auto strategy = SNSessionTokenCachingStrategy::defaultInstance();
    auto first = strategy->fetchSNAccessTokenData();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->accessToken(), "OLDSECRET");
    // The first fetch returns the token and removes the token key from defaults.
    EXPECT_FALSE(defaults->objectForKey("SNAccessTokenInformationKey").ifDictionary()->contains(SNTokenInformationTokenKey));
    NSUserDefaults::resetStandardUserDefaults();
    auto second = strategy->fetchSNAccessTokenData();
    ASSERT_TRUE(second);
    // After the defaults reset the token is still found, though defaults no longer hold it.
    EXPECT_EQ(second->accessToken(), "OLDSECRET");
}

TEST_F(SNAccessTokenDataTest, CachesThatCannotMakeARecord) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Defaults with only a login type, and no token, make no record.
    defaults->setObject(Value::dictionary({{SNTokenInformationLoginTypeLoginKey, 2}}), "SNAccessTokenInformationKey");
    EXPECT_FALSE(SNSessionTokenCachingStrategy::defaultInstance()->fetchSNAccessTokenData());

    SNSessionManualTokenCachingStrategy manual;
    manual.setAccessToken(std::string("t"));
    // The manual strategy needs an expiration date as well as the token before it gives a record.
    EXPECT_FALSE(manual.fetchSNAccessTokenData());  // no expiry
    manual.setExpirationDate(NSDate::distantFuture());
    EXPECT_TRUE(manual.fetchSNAccessTokenData());

    EXPECT_FALSE(SNSessionTokenCachingStrategy::nullCacheInstance()->fetchSNAccessTokenData());
}
