/*
 * Checks that frictionless request settings match recipient IDs, given as texts or numbers,
 * against the cached list after trimming. It also checks that the recipient cache fills from a
 * fetch result or from a prefetch to the fake Graph server. The settings test feeds IDs in
 * directly. The cache tests spin the main run loop until each prefetch's handler has run.
 */
#include "social/SNFrictionlessRequestSettings.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSException.h"
#include "social/SNFrictionlessRecipientCache.h"
#include "social/SNSession.h"
#include "social/SNUtility.h"
#include "tests/social/SocialScreenTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

TEST(SNFrictionlessRequestSettings, RecipientsAreComparedAsTrimmedTexts) {
    auto settings = SNFrictionlessRequestSettings::create();
    settings->updateRecipientCacheWithRecipients({"100", "200"});
    struct Row {
        const char* name;
        Value recipients;
        bool frictionless;
    };
    // Each row is matched against the cached "100" and "200". Spaces and tabs around an ID are
    // dropped, but a trailing newline is not. The number 100 counts as the text "100". An empty
    // list counts as frictionless, since it holds no unknown recipient.
    const std::array rows{
        Row{"known, blanks around", Value::array({" \t200 "}), true},
        Row{"a stranger", Value::array({"300"}), false},
        Row{"a number and a text", Value::array({100, "200"}), true},
        Row{"one stranger among them", Value::array({100, "300"}), false},
        Row{"nobody", Value::array(), true},
        Row{"a line break is not trimmed", Value::array({"100\n"}), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(settings->isFrictionlessEnabledForRecipients(row.recipients), row.frictionless);
    }
    // An item that is neither text nor number throws NSInvalidArgumentException instead of
    // returning false.
    try {
        settings->isFrictionlessEnabledForRecipients(Value::array({Value::dictionary()}));
        FAIL() << "a dictionary is no recipient ID";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), NSInvalidArgumentException);
        EXPECT_EQ(exception.reason(), "items in fbids must be NSString or NSNumber");
    }
}

TEST(SNFrictionlessRequestSettings, AFetchResultGivesTheRecipientsInOrder) {
    auto settings = SNFrictionlessRequestSettings::create();
    settings->updateRecipientCacheWithRecipients({"1"});
    // Only entries with a recipient_id are kept, in reply order, and the numeric 8 comes back as
    // "8". The earlier "1" is replaced, not merged.
    settings->updateRecipientCacheWithRequestResult(*SNUtility::simpleJSONDecode(
        std::string("{\"data\":[{\"recipient_id\":\"7\"},{\"name\":\"no id\"},{\"recipient_id\":8}]}")));
    EXPECT_EQ(settings->recipientIDs(), (std::vector<std::string>{"7", "8"}));
    // An empty Value is treated as a result with no recipients and clears the list.
    settings->updateRecipientCacheWithRequestResult(Value());
    EXPECT_TRUE(settings->recipientIDs().empty());
}

class SNFrictionlessRecipientCacheTest : public SocialScreenTest {};

TEST_F(SNFrictionlessRecipientCacheTest, UsersAreLookedUpByTheirID) {
    auto cache = SNFrictionlessRecipientCache::create();
    cache->setRecipientIDs({"100", "200"});
    EXPECT_TRUE(cache->frictionlessSettings()->enabled());
    // A dictionary is matched by its "id" and a number by its text, so 200 matches "200".
    EXPECT_TRUE(cache->isFrictionlessRecipient(Value::dictionary({{"id", "100"}, {"name", "Anna"}})));
    EXPECT_TRUE(cache->isFrictionlessRecipient(Value(200)));
    EXPECT_FALSE(cache->isFrictionlessRecipient(Value("300")));
    EXPECT_TRUE(cache->areFrictionlessRecipients(Value::array({"100", Value::dictionary({{"id", "200"}})})));
    EXPECT_TRUE(cache->areFrictionlessRecipients(Value::array()));
}

TEST_F(SNFrictionlessRecipientCacheTest, APrefetchReplacesTheListAndAFailedOneEmptiesIt) {
    auto session = openSession(true);
    // Both the direct path and the batch endpoint "/" are answered, so the outcome does not depend
    // on which one the prefetch uses. The batch reply's first part carries the same two
    // recipients.
    server_.http().reply("/me/apprequestformerrecipients",
                         FakeGraphServer::json("{\"data\":[{\"recipient_id\":\"7\"},{\"recipient_id\":\"8\"}]}"));
    server_.http().route("/", [](const RecordedRequest&) {
        return FakeGraphServer::json(
            "[{\"code\":200,\"body\":\"{\\\"data\\\":[{\\\"recipient_id\\\":\\\"7\\\"},{\\\"recipient_id\\\":\\\"8\\\"}]}\"},"
            "{\"code\":200,\"body\":\"{\\\"data\\\":[{\\\"email\\\":1}]}\"}]");
    });
    auto cache = SNFrictionlessRecipientCache::create();
    int handled = 0;
    cache->prefetchAndCacheForSession(nullptr, [&](auto&, const Value&, const std::shared_ptr<NSError>&) { ++handled; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return handled == 1; }));
    EXPECT_EQ(cache->recipientIDs(), (std::vector<std::string>{"7", "8"}));

    // Both routes now fail with status 500. The handler must see an error, and the earlier list of
    // 7 and 8 must be emptied, not kept.
    server_.http().reply("/me/apprequestformerrecipients", FakeGraphServer::json("{\"error\":{\"code\":1}}", 500));
    server_.http().reply("/", FakeGraphServer::json("{\"error\":{\"code\":1}}", 500));
    cache->prefetchAndCacheForSession(session, [&](auto&, const Value&, const std::shared_ptr<NSError>& error) {
        EXPECT_NE(error, nullptr);
        ++handled;
    });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return handled == 2; }));
    EXPECT_TRUE(cache->recipientIDs().empty());
}
