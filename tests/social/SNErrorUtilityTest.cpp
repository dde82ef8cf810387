/*
 * Tests how the error utility classifies errors. Each error maps to a category, an optional
 * message for the user, and whether the user should be notified. graphError wraps a Graph-style
 * error body inside an HTTP error, optionally with a session attached, and loginError builds a
 * login failure with a reason and an optional original code. One table drives all three queries,
 * and a second test checks that codes are read from the right reply of a batch.
 */
#include "social/SNErrorUtility.h"

#include <array>

#include "social/SNErrors.h"
#include "social/SNSession.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "tests/social/SocialTestSupport.h"

namespace {

// Builds userInfo as {parsed response: {code: 400, body: {error: {code, error_subcode}}}}, which
// is the shape the utility reads codes from; e.g. graphError(190, 458) gives error {code: 190,
// error_subcode: 458}. The optional session goes under the session key so rows can depend on how
// its token was obtained.
std::shared_ptr<NSError> graphError(int code, std::optional<int> subcode, const std::shared_ptr<SNSession>& session = nullptr) {
    Value error = Value::dictionary({{"code", code}});
    if (subcode) error.set("error_subcode", *subcode);
    Value userInfo = Value::dictionary(
        {{SNErrorParsedJSONResponseKey, Value::dictionary({{"code", 400}, {"body", Value::dictionary({{"error", error}})}})}});
    if (session) userInfo.set(SNErrorSessionKey, Value(session));
    return SNMakeError(SNErrorHTTPError, userInfo);
}

// The reason selects the login-failure branch, and the original code is a string, e.g. "15" in the
// table.
std::shared_ptr<NSError> loginError(const char* reason, std::optional<std::string> originalCode = std::nullopt) {
    Value userInfo = Value::dictionary({{SNErrorLoginFailedReason, reason}});
    if (originalCode) userInfo.set(SNErrorLoginFailedOriginalErrorCode, *originalCode);
    return SNMakeError(SNErrorLoginFailedOrCancelled, userInfo);
}

}  // namespace

class SNErrorUtilityTest : public SocialTest {
protected:
    // An open session whose token came from the device's account.
    std::shared_ptr<SNSession> systemSession() {
        // The session's token is given login type SystemAccount, which is what the table's "from
        // the device account" rows compare against the same codes without a session.
        auto session = SNSession::create(std::string("1"), std::nullopt, 0, std::nullopt,
                                         SNSessionTokenCachingStrategy::nullCacheInstance());
        session->openFromAccessTokenData(
            SNAccessTokenData::createTokenFromString(std::string("t"), std::nullopt, std::nullopt,
                                                     SNSessionLoginTypeSystemAccount, std::nullopt),
            nullptr);
        return session;
    }
};

TEST_F(SNErrorUtilityTest, CategoriesMessagesAndNotification) {
    auto system = systemSession();
    struct Row {
        const char* name;
        std::shared_ptr<NSError> error;
        SNErrorCategory category;
        std::optional<std::string> message;
        bool notify;
    };
    // Shared by the 459 and 464 rows, which expect the same text from different codes.
    const std::string locked = "Your Facebook account is locked. Please log into www.facebook.com to continue.";
    // The size 22 equals the number of rows. A larger size would add value-initialized rows with a
    // null name and null error.
    const std::array<Row, 22> rows{{
        {"other domain", NSError::errorWithDomain("elsewhere", 190), SNErrorCategoryInvalid, std::nullopt, false},
        {"user cancelled", loginError(SNErrorLoginFailedReasonUserCancelledValue), SNErrorCategoryUserCancelled, std::nullopt, false},
        {"inline cancelled", loginError(SNErrorLoginFailedReasonInlineCancelledValue), SNErrorCategoryUserCancelled, std::nullopt, false},
        {"system disallowed", loginError(SNErrorLoginFailedReasonSystemDisallowedWithoutErrorValue), SNErrorCategoryServer,
         "To use your Facebook account with this app, open Settings > Facebook and make sure this app is turned on.", true},
        {"system error", loginError(SNErrorLoginFailedReasonSystemError), SNErrorCategoryServer,
         "Something went wrong. Please make sure you're connected to the internet and try again.", true},
        {"other reason", loginError(SNErrorLoginFailedReasonOtherError), SNErrorCategoryRetry, std::nullopt, false},
        {"other reason, code 15", loginError(SNErrorLoginFailedReasonOtherError, "15"), SNErrorCategoryUserCancelled, std::nullopt, false},
        {"retry", SNErrorUtility::fberrorForRetry(nullptr), SNErrorCategoryRetry, std::nullopt, false},
        {"password change on device", SNErrorUtility::fberrorForSystemPasswordChange(nullptr), SNErrorCategoryAuthenticationReopenSession,
         "Your Facebook password has changed. To confirm your password, open Settings > Facebook and tap your name.", true},
        {"190 without subcode", graphError(190, std::nullopt), SNErrorCategoryAuthenticationReopenSession, std::nullopt, false},
        {"190 from the device account", graphError(190, std::nullopt, system), SNErrorCategoryAuthenticationReopenSession,
         "To use your Facebook account with this app, open Settings > Facebook and make sure this app is turned on.", true},
        {"102 from the device account", graphError(102, std::nullopt, system), SNErrorCategoryAuthenticationReopenSession, std::nullopt, false},
        {"458", graphError(190, 458), SNErrorCategoryAuthenticationReopenSession,
         "Please log into this app again to reconnect your Facebook account.", false},
        {"459", graphError(190, 459), SNErrorCategoryRetry, locked, true},
        {"460", graphError(190, 460), SNErrorCategoryAuthenticationReopenSession,
         "Your Facebook password has changed. Please log into this app again to reconnect your Facebook account.", false},
        {"463 from the device account", graphError(190, 463, system), SNErrorCategoryAuthenticationReopenSession, std::nullopt, false},
        {"464", graphError(102, 464), SNErrorCategoryAuthenticationReopenSession, locked, true},
        {"throttled", graphError(17, std::nullopt), SNErrorCategoryThrottling, std::nullopt, false},
        {"server", graphError(2, std::nullopt), SNErrorCategoryServer, std::nullopt, false},
        {"permission 200", graphError(200, std::nullopt), SNErrorCategoryPermissions,
         "This app doesn't have permission to do this. To change permissions, try logging into the app again.", false},
        {"permission 299", graphError(299, std::nullopt), SNErrorCategoryPermissions,
         "This app doesn't have permission to do this. To change permissions, try logging into the app again.", false},
        {"300 and 3 are other", graphError(300, std::nullopt), SNErrorCategoryFacebookOther, std::nullopt, false},
    }};
    // SCOPED_TRACE tags any failure with the row's name. Each row is checked on category, message
    // and notify together. Together the rows show that a session from the device account can add a
    // message and a notification to code 190 but not to 102. They also show that subcode 464
    // decides the result even under code 102.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SNErrorUtility::errorCategoryForError(row.error), row.category);
        EXPECT_EQ(SNErrorUtility::userMessageForError(row.error), row.message);
        EXPECT_EQ(SNErrorUtility::shouldNotifyUserForError(row.error), row.notify);
    }
    // Code 3 is checked here; with 300 in the table, this covers both codes the table row's name
    // promises.
    EXPECT_EQ(SNErrorUtility::errorCategoryForError(graphError(3, std::nullopt)), SNErrorCategoryFacebookOther);
    // An error from this domain that is not an HTTP error also falls into the FacebookOther
    // category.
    EXPECT_EQ(SNErrorUtility::errorCategoryForError(SNMakeError(SNErrorProtocolMismatch)), SNErrorCategoryFacebookOther);
}

// The parsed response here is an array of replies, and the index argument selects which reply's
// error codes are read.
TEST_F(SNErrorUtilityTest, CodesComeFromTheIndexedReplyOfABatch) {
    Value replies = Value::array({Value::dictionary({{"body", Value::dictionary()}}),
                                  Value::dictionary({{"body", Value::dictionary({{"error", Value::dictionary(
                                                                                               {{"code", 190}, {"error_subcode", 460}})}})}})});
    auto error = SNMakeError(SNErrorHTTPError, Value::dictionary({{SNErrorParsedJSONResponseKey, replies}}));
    // Zeroed first because the call writes only what it finds. Reply 0 has a body without an
    // error, so code stays 0.
    int code = 0, subcode = 0;
    SNErrorUtility::fberrorGetCodeValueForError(error, 0, &code, &subcode);
    EXPECT_EQ(code, 0);
    SNErrorUtility::fberrorGetCodeValueForError(error, 1, &code, &subcode);
    EXPECT_EQ(code, 190);
    EXPECT_EQ(subcode, 460);
    // A reply of the wrong shape leaves the codes alone.
    auto odd = SNMakeError(SNErrorHTTPError, Value::dictionary({{SNErrorParsedJSONResponseKey, "text"}}));
    // Preset to a nonzero value so that "left alone" is visible; with 0 it could not be told apart
    // from a write of 0.
    code = 7;
    SNErrorUtility::fberrorGetCodeValueForError(odd, 0, &code, &subcode);
    EXPECT_EQ(code, 7);
}
