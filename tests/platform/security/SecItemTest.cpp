/*
 * Drives SecItemAdd, SecItemCopyMatching, SecItemUpdate and SecItemDelete against an in-memory
 * keychain backend, which SetUp installs and TearDown removes, so every test starts empty. Queries
 * are dictionaries built by identity and extended through with. Most checks look at both the
 * returned OSStatus and the Value written through the result pointer. The step and row tables run
 * in order and share state: each call sees the items earlier calls left, and one result variable
 * is overwritten by every copy.
 */
#include "platform/security/SecItem.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"

namespace {

// Every test works on a fresh in-memory keychain.
class SecItemTest : public ::testing::Test {
protected:
    // A new backend per test means no item from another test can cause a duplicate or a false
    // match; the null reset in TearDown detaches it afterwards.
    void SetUp() override { SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>()); }
    void TearDown() override { SecKeychainSetBackend(nullptr); }

    // Class, service and account identify each item here; the flow test stores the same account
    // under two services and finds them kept apart.
    static Value identity(const std::string& service, const std::string& account) {
        return Value::dictionary(
            {{kSecClass, kSecClassGenericPassword}, {kSecAttrService, service}, {kSecAttrAccount, account}});
    }
    // Takes the query by value and sets each extra key on the copy, so a key already present, such
    // as kSecClass, is replaced rather than added twice, and the caller's query is left unchanged.
    static Value with(Value query, std::initializer_list<ValueDictionary::Entry> more) {
        for (const auto& [key, value] : more) query.set(key, value);
        return query;
    }
    // Every item added this way carries a label equal to its service, which the label-matching
    // updates and the attribute read below depend on.
    static OSStatus add(const std::string& service, const std::string& account, const NSData& data) {
        return SecItemAdd(with(identity(service, account), {{kSecAttrLabel, service}, {kSecValueData, data}}));
    }
};

// Bytes that are not UTF-8 and hold a NUL: stored and returned as they are.
const NSData kBinary(std::vector<uint8_t>{0xff, 0x00, 0xfe, 'p', 'w', 0xc3});

}  // namespace

TEST_F(SecItemTest, PasswordStoreFlowAnswersThePlatformStatusCodes) {
    // The calls a password store makes, in order, with the status each must give.
    const Value item = identity("vantler", "ann");
    // Shared by all steps; a step with expectedResult compares against whatever the last copy
    // wrote here.
    Value result;
    struct Step {
        const char* name;
        std::function<OSStatus()> call;
        OSStatus expected;
        std::optional<Value> expectedResult{};
    };
    const std::array<Step, 12> steps{{
        {"read before anything is stored",
         [&] { return SecItemCopyMatching(with(item, {{kSecReturnAttributes, true}}), &result); }, errSecItemNotFound},
        {"add", [&] { return add("vantler", "ann", NSData::fromString("first")); }, errSecSuccess},
        {"add again", [&] { return add("vantler", "ann", NSData::fromString("other")); }, errSecDuplicateItem},
        {"same account under another service", [&] { return add("SY_OAUTH_TW", "ann", kBinary); }, errSecSuccess},
        {"read attributes", [&] { return SecItemCopyMatching(with(item, {{kSecReturnAttributes, true}}), &result); },
         errSecSuccess,
         Value::dictionary({{kSecClass, kSecClassGenericPassword},
                            {kSecAttrService, "vantler"},
                            {kSecAttrAccount, "ann"},
                            {kSecAttrLabel, "vantler"}})},
        {"update the data, matching by label too",
         [&] {
             // The label added to the query matches the one add stored, so the item is found and
             // only its data changes; the next step swaps the label and finds nothing.
             return SecItemUpdate(with(item, {{kSecAttrLabel, "vantler"}}),
                                  Value::dictionary({{kSecValueData, NSData::fromString("second")}}));
         },
         errSecSuccess},
        {"update with a label that does not match",
         [&] {
             return SecItemUpdate(with(item, {{kSecAttrLabel, "other"}}),
                                  Value::dictionary({{kSecValueData, NSData::fromString("x")}}));
         },
         errSecItemNotFound},
        {"read data", [&] { return SecItemCopyMatching(with(item, {{kSecReturnData, true}}), &result); },
         errSecSuccess, Value(NSData::fromString("second"))},
        {"delete, asking for attributes as well",
         [&] { return SecItemDelete(with(item, {{kSecReturnAttributes, true}})); }, errSecSuccess},
        {"delete again", [&] { return SecItemDelete(item); }, errSecItemNotFound},
        {"update after delete",
         [&] { return SecItemUpdate(item, Value::dictionary({{kSecValueData, NSData::fromString("x")}})); },
         errSecItemNotFound},
        {"the other service's item is still there",
         [&] { return SecItemCopyMatching(with(identity("SY_OAUTH_TW", "ann"), {{kSecReturnData, true}}), &result); },
         errSecSuccess, Value(kBinary)},
    }};
    // SCOPED_TRACE tags a failure with the step's name, and EXPECT keeps the loop going so later
    // statuses are still reported.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.call(), step.expected);
        if (step.expectedResult) {
            EXPECT_EQ(result, *step.expectedResult);
        }
    }
}

TEST_F(SecItemTest, MalformedDictionariesAreRefused) {
    ASSERT_EQ(add("s", "a", kBinary), errSecSuccess);
    const Value good = identity("s", "a");
    struct Row {
        const char* name;
        std::function<OSStatus()> call;
        OSStatus expected;
    };
    // The good query with its class removed; the row lambda captures it by reference, so it has to
    // outlive the table.
    Value noClass = good;
    noClass.remove(kSecClass);
    // Each row is a sound query but for one thing: a missing or non-text class, an account or data
    // of the wrong type, an unknown key, a zero match limit, a class among the changes, or no
    // dictionary at all. The data row uses account b so a duplicate cannot be why it fails. A text
    // class other than generic password gives errSecUnimplemented, not errSecParam.
    const std::array<Row, 9> rows{{
        {"no class", [&] { return SecItemDelete(noClass); }, errSecParam},
        {"class not text", [&] { return SecItemDelete(with(good, {{kSecClass, 1}})); }, errSecParam},
        {"another class", [&] { return SecItemDelete(with(good, {{kSecClass, "inet"}})); }, errSecUnimplemented},
        {"account as data", [&] { return SecItemDelete(with(good, {{kSecAttrAccount, kBinary}})); }, errSecParam},
        {"data as text", [&] { return SecItemAdd(with(identity("s", "b"), {{kSecValueData, "pw"}})); }, errSecParam},
        {"unknown key", [&] { return SecItemDelete(with(good, {{"pdmx", "x"}})); }, errSecParam},
        {"bad match limit",
         [&] { return SecItemCopyMatching(with(good, {{kSecMatchLimit, 0}}), nullptr); }, errSecParam},
        {"class among the changes",
         [&] { return SecItemUpdate(good, Value::dictionary({{kSecClass, kSecClassGenericPassword}})); },
         errSecParam},
        {"not a dictionary", [&] { return SecItemCopyMatching(Value("genp"), nullptr); }, errSecParam},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
    }
    // None of the refused calls touched the item.
    Value result;
    EXPECT_EQ(SecItemCopyMatching(with(good, {{kSecReturnData, true}}), &result), errSecSuccess);
    EXPECT_EQ(result, Value(kBinary));
}

TEST_F(SecItemTest, ResultTakesTheShapeTheQueryAsksFor) {
    ASSERT_EQ(add("svc", "one", NSData::fromString("1")), errSecSuccess);
    ASSERT_EQ(add("svc", "two", NSData::fromString("2")), errSecSuccess);
    const Value byService =
        Value::dictionary({{kSecClass, kSecClassGenericPassword}, {kSecAttrService, "svc"}});

    // Starts non-null so the check shows the copy overwrites it: with no return key set, success
    // leaves a null result.
    Value result = "stale";
    EXPECT_EQ(SecItemCopyMatching(byService, &result), errSecSuccess);
    EXPECT_TRUE(result.isNull());  // nothing asked for

    EXPECT_EQ(SecItemCopyMatching(with(byService, {{kSecReturnData, true}}), &result), errSecSuccess);
    EXPECT_EQ(result, Value(NSData::fromString("1")));  // limit one: the first item, bare

    // Asking for data and attributes with limit all gives an array of dictionaries, one per item,
    // in the order they were added, each holding the attributes and kSecValueData.
    EXPECT_EQ(SecItemCopyMatching(
                  with(byService, {{kSecReturnData, true}, {kSecReturnAttributes, true}, {kSecMatchLimit, kSecMatchLimitAll}}),
                  &result),
              errSecSuccess);
    ASSERT_EQ(result.count(), 2u);
    EXPECT_EQ(result[0][kSecAttrAccount], Value("one"));
    EXPECT_EQ(result[1][kSecValueData], Value(NSData::fromString("2")));

    EXPECT_EQ(SecItemCopyMatching(with(byService, {{kSecReturnAttributes, true}, {kSecMatchLimit, 1}}), &result),
              errSecSuccess);
    ASSERT_TRUE(result.isArray());  // a numeric limit gives an array, even of one
    EXPECT_EQ(result.count(), 1u);
    // Only attributes were asked for, so the item's dictionary holds no data key.
    EXPECT_FALSE(result[0].ifDictionary()->contains(kSecValueData));

    // A miss resets the result to null instead of leaving the previous array in it.
    EXPECT_EQ(SecItemCopyMatching(with(identity("svc", "none"), {{kSecReturnData, true}}), &result),
              errSecItemNotFound);
    EXPECT_TRUE(result.isNull());
}

TEST_F(SecItemTest, UpdateThatWouldDuplicateAnItemChangesNothing) {
    ASSERT_EQ(add("svc", "one", NSData::fromString("1")), errSecSuccess);
    ASSERT_EQ(add("svc", "two", NSData::fromString("2")), errSecSuccess);
    // Renaming account one to two would clash with the existing item, so the whole update is
    // refused and the new data in the same change is not written either.
    EXPECT_EQ(SecItemUpdate(identity("svc", "one"),
                            Value::dictionary({{kSecAttrAccount, "two"}, {kSecValueData, NSData::fromString("x")}})),
              errSecDuplicateItem);
    Value result;
    EXPECT_EQ(SecItemCopyMatching(with(identity("svc", "one"), {{kSecReturnData, true}}), &result), errSecSuccess);
    EXPECT_EQ(result, Value(NSData::fromString("1")));

    // A rename to a free account succeeds and the stored data moves with it.
    EXPECT_EQ(SecItemUpdate(identity("svc", "one"), Value::dictionary({{kSecAttrAccount, "three"}})), errSecSuccess);
    EXPECT_EQ(SecItemCopyMatching(with(identity("svc", "three"), {{kSecReturnData, true}}), &result), errSecSuccess);
    EXPECT_EQ(result, Value(NSData::fromString("1")));
}

TEST_F(SecItemTest, AddReturnsTheNewItemWhenAsked) {
    Value result;
    // Built without add's label, so the returned attributes show what an item stored with no label
    // reports: an empty label.
    EXPECT_EQ(SecItemAdd(with(identity("s", "a"), {{kSecValueData, kBinary}, {kSecReturnAttributes, true}}), &result),
              errSecSuccess);
    EXPECT_EQ(result[kSecAttrAccount], Value("a"));
    EXPECT_EQ(result[kSecAttrLabel], Value(""));
    // The duplicate add also resets the result to null rather than leaving the first add's
    // attributes there.
    EXPECT_EQ(SecItemAdd(identity("s", "a"), &result), errSecDuplicateItem);
    EXPECT_TRUE(result.isNull());
}
