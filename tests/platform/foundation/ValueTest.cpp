/*
 * Tests Value, the variant that holds numbers, texts, data, dates, null, shared objects and
 * collections. Tables of rows go through one loop each, with SCOPED_TRACE naming the failing row.
 * The tests cover text descriptions, equality with matching hashes, coercion from text, wrong-type
 * access, insertion-ordered dictionaries and sets on both sides of their indexed sizes, and object
 * references.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"

// Reals with no fraction print like integers, booleans print as 1 and 0, and array elements are
// indented four spaces, with texts that contain a space quoted.
TEST(Value, DescriptionsMatchThePlatformTextForms) {
    struct Row {
        const char* name;
        Value value;
        const char* expected;
    };
    const std::array<Row, 14> rows{{
        {"integer one", Value(1), "1"},
        {"integer zero", Value(0), "0"},
        {"negative", Value(-42), "-42"},
        {"large 64-bit", Value(int64_t(9007199254740993LL)), "9007199254740993"},
        {"real", Value(1.5), "1.5"},
        {"real with no fraction", Value(2.0), "2"},
        {"real tenth", Value(0.1), "0.1"},
        {"true", Value(true), "1"},
        {"false", Value(false), "0"},
        {"text", Value("hello world"), "hello world"},
        {"null", Value(), "<null>"},
        {"data", Value(NSData::fromString("\x01\x02\x03\x04\x05")), "<01020304 05>"},
        {"date", Value(NSDate(0)), "2001-01-01 00:00:00 +0000"},
        {"array", Value::array({1, "a b"}), "(\n    1,\n    \"a b\"\n)"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.description(), row.expected);
    }
    // Only keys that contain a space are quoted; each entry ends with a semicolon, in insertion
    // order.
    EXPECT_EQ(Value::dictionary({{"key", 1}, {"other key", "x"}}).description(),
              "{\n    key = 1;\n    \"other key\" = x;\n}");
}

// Booleans, integers and reals compare as one kind of number, so true == 1 and false == -0.0.
// Every equal pair must also hash equal, or hashed sets and dictionaries would keep both.
TEST(Value, EqualityComparesNumbersByValueAndCollectionsDeeply) {
    struct Row {
        const char* name;
        Value a, b;
        bool equal;
    };
    // Sets past the size from which they are indexed, in opposite orders.
    Value ascending = Value::set(), descending = Value::set();
    // ascending adds 0 to 39 and descending 39 down to 0: the same members in opposite orders.
    for (int i = 0; i < 40; ++i) {
        ascending.addMember(i);
        descending.addMember(39 - i);
    }
    // twoTo53 + 1 has no exact double and rounds to twoTo53, so an integer compared with a real
    // matches the rounded real, while two integers compare exactly.
    const int64_t twoTo53 = int64_t(1) << 53;
    const std::vector<Row> rows{
        {"integer and real", Value(1), Value(1.0), true},
        {"boolean and integer", Value(true), Value(1), true},
        {"false and negative zero", Value(false), Value(-0.0), true},
        {"integer past 2^53 and the real it rounds to", Value(twoTo53 + 1), Value(double(twoTo53)), true},
        {"integers past 2^53 that differ", Value(twoTo53 + 1), Value(twoTo53), false},
        {"different numbers", Value(1), Value(2), false},
        {"text and number", Value("1"), Value(1), false},
        {"texts", Value("a"), Value("a"), true},
        {"data", Value(NSData::fromString("ab")), Value(NSData::fromString("ab")), true},
        {"null and null", Value(), Value(), true},
        {"null and empty text", Value(), Value(""), false},
        {"dictionaries in other order", Value::dictionary({{"a", 1}, {"b", 2}}),
         Value::dictionary({{"b", 2.0}, {"a", true}}), true},
        {"arrays of equal numbers", Value::array({1, "x"}), Value::array({1.0, "x"}), true},
        {"arrays in other order", Value::array({1, 2}), Value::array({2, 1}), false},
        {"sets in other order", Value::set({1, 2}), Value::set({2, 1}), true},
        {"indexed sets in other order", ascending, descending, true},
        {"sets of nested collections", Value::set({Value::array({1}), Value::dictionary({{"k", "v"}})}),
         Value::set({Value::dictionary({{"k", "v"}}), Value::array({1.0})}), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.equal);
        if (row.equal) {
            EXPECT_EQ(row.a.hash(), row.b.hash());
        }
    }
}

// Leading numbers are parsed and trailing text ignored: "12abc" gives 12 and "2.5e1x" gives 25.
// Values out of range saturate: twenty nines give INT64_MAX, and eleven digits passed through
// intValue clamp to INT32_MAX or INT32_MIN.
TEST(Value, CoercionsFollowTheNumberAndTextRules) {
    EXPECT_EQ(Value("12abc").integerValue(), 12);
    EXPECT_EQ(Value("  -7").intValue(), -7);
    EXPECT_EQ(Value("99999999999999999999").integerValue(), INT64_MAX);
    EXPECT_EQ(Value("99999999999").intValue(), INT32_MAX);
    EXPECT_EQ(Value("-99999999999").intValue(), INT32_MIN);
    EXPECT_DOUBLE_EQ(Value("2.5e1x").doubleValue(), 25.0);
    // YES, true and any non-zero number such as "007" read as true; "NO" and "000" read as false.
    EXPECT_TRUE(Value("YES").boolValue());
    EXPECT_TRUE(Value("true").boolValue());
    EXPECT_TRUE(Value("007").boolValue());
    EXPECT_FALSE(Value("NO").boolValue());
    EXPECT_FALSE(Value("000").boolValue());
    // Reals truncate toward zero, so 3.9 gives 3, and collections coerce to 0.
    EXPECT_EQ(Value(3.9).integerValue(), 3);
    EXPECT_EQ(Value::array({1}).integerValue(), 0);
}

// Reads of the wrong type, or at an index past the end or negative, give nullptr or a null Value,
// while appending to or setting on a non-collection throws NSException.
TEST(Value, WrongTypeAccessReportsInsteadOfCrashing) {
    Value number(5);
    EXPECT_EQ(number.ifText(), nullptr);
    EXPECT_EQ(number.ifArray(), nullptr);
    EXPECT_EQ(number.object(), nullptr);
    EXPECT_TRUE(number["key"].isNull());
    EXPECT_TRUE(number[3].isNull());
    EXPECT_TRUE(Value::array({1})[5].isNull());
    EXPECT_TRUE(Value::array({1})[-1].isNull());
    EXPECT_THROW(number.append(1), NSException);
    EXPECT_THROW(number.set("k", 1), NSException);
}

// The same promises below the size from which keys are found by hash, at
// it, just past it and far past it: insertion order, a key set twice keeps
// its first place and takes the last value, removal and re-adding, copies,
// and equality in any order.
TEST(Value, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    // Sizes below, at, just past and far past kIndexedSize cover plain lookup, hashed lookup and
    // the switch between them.
    const std::size_t indexed = ValueDictionary::kIndexedSize;
    for (const std::size_t size : {std::size_t(2), indexed - 1, indexed, indexed + 1, std::size_t(5000)}) {
        SCOPED_TRACE(size);
        auto key = [](std::size_t i) { return "k" + std::to_string(i); };
        ValueDictionary d;
        std::vector<std::string> order;
        // i-- > 0 yields size-1 down to 0 and stops before the unsigned counter wraps.
        for (std::size_t i = size; i-- > 0;) {  // descending, so order is not byte order
            d.set(key(i), Value(int64_t(i)));
            order.push_back(key(i));
        }
        d.set(key(0), Value("last"));  // the last key set again
        d.set(key(size - 1), Value("first"));  // the first key set again
        // Setting an existing key must not add an entry or move it, so the size and order stay as
        // first inserted.
        ASSERT_EQ(d.size(), size);
        EXPECT_EQ(d.keys(), order);
        EXPECT_EQ(*d.find(key(0)), Value("last"));
        EXPECT_EQ(*d.find(key(size - 1)), Value("first"));
        // Only the middle keys keep their original values, since the first and last were
        // overwritten; for size 2 this loop does not run.
        for (std::size_t i = 1; i + 1 < size; ++i) {
            ASSERT_NE(d.find(key(i)), nullptr) << key(i);
            ASSERT_EQ(*d.find(key(i)), Value(int64_t(i)));
        }
        EXPECT_EQ(d.find("absent"), nullptr);

        // Equal to the same entries set in another order; a different value is not.
        ValueDictionary reversed;
        // reversed is built from the same entries in reverse order, so equality must ignore order.
        for (auto it = order.rbegin(); it != order.rend(); ++it) reversed.set(*it, *d.find(*it));
        EXPECT_EQ(reversed, d);
        const Value before = *d.find(key(1));
        // Changing the copy must leave d untouched, which the next check confirms.
        ValueDictionary copy = d;
        copy.set(key(1), Value("changed"));
        EXPECT_NE(copy, d);
        EXPECT_EQ(*d.find(key(1)), before) << "a copy is independent";

        // Removing a key keeps the others findable and in order; setting it again puts it last.
        ASSERT_TRUE(d.remove(key(size / 2)));
        EXPECT_FALSE(d.remove(key(size / 2)));
        EXPECT_EQ(d.find(key(size / 2)), nullptr);
        // order mirrors the expected key sequence after each change.
        order.erase(std::find(order.begin(), order.end(), key(size / 2)));
        EXPECT_EQ(d.keys(), order);
        for (const auto& k : order) ASSERT_NE(d.find(k), nullptr) << k;
        d.set(key(size / 2), Value("again"));
        order.push_back(key(size / 2));
        EXPECT_EQ(d.keys(), order);
        EXPECT_EQ(*d.find(key(size / 2)), Value("again"));

        // After clear, lookups must miss and a new set must start a fresh order.
        d.clear();
        EXPECT_TRUE(d.empty());
        EXPECT_EQ(d.find(key(0)), nullptr);
        d.set(key(0), Value(1));
        EXPECT_EQ(d.keys(), std::vector<std::string>{key(0)});
    }
}

// Below the size from which members are found by hash, at it and far past
// it: a member equal to one held (repeated, or a number of another type) is
// refused and the first kept, in the order of first adding.
TEST(Value, SetKeepsTheFirstOfEqualMembersInOrder) {
    // The same four thresholds as for dictionaries, applied to ValueSet's own kIndexedSize.
    const std::size_t indexed = ValueSet::kIndexedSize;
    for (const std::size_t size : {std::size_t(3), indexed - 1, indexed, indexed + 1, std::size_t(5000)}) {
        SCOPED_TRACE(size);
        Value set = Value::set();
        std::vector<Value> expected;
        // Because true is added first, the later 1 and 1.0 equal it and are refused, so the set
        // keeps the boolean.
        set.addMember(true);  // equal to 1 and 1.0 from now on
        expected.push_back(Value(true));
        for (std::size_t i = 1; i < size; ++i) {
            // Integers spaced by a table's size, alternating with texts.
            const Value member = i % 2 ? Value("t" + std::to_string(i)) : Value(int64_t(i) << 16);
            // Odd i adds texts and even i adds integers; for example i = 2 adds 131072.
            set.addMember(member);
            expected.push_back(member);
        }
        // The second pass adds the same texts and the even members as reals; each equals a held
        // member and is refused.
        for (std::size_t i = 1; i < size; ++i) {
            set.addMember(i % 2 ? Value("t" + std::to_string(i)) : Value(double(int64_t(i) << 16)));
        }
        set.addMember(1);
        set.addMember(1.0);
        // Only the first pass grows the set.
        ASSERT_EQ(set.count(), expected.size());
        const std::vector<Value>& members = set.ifSet()->members();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(members[i], expected[i]) << i;
            // Equality alone would accept a real in place of an integer, so the type check proves
            // that the first member was the one kept.
            ASSERT_EQ(members[i].type(), expected[i].type()) << "the first of equal members is kept, " << i;
        }
        EXPECT_TRUE(set.contains(Value(1.0)));
        // For i = 2 the integer 131072 is held; looking it up as a real must still find it.
        EXPECT_TRUE(set.contains(Value(size > 2 ? double(int64_t(2) << 16) : 1.0)));
        EXPECT_FALSE(set.contains(Value("absent")));

        // A copy is independent, and equal until it changes.
        Value copy = set;
        // The copy compares equal at first; adding "new" must change only the copy.
        EXPECT_EQ(copy, set);
        copy.addMember("new");
        EXPECT_NE(copy, set);
        EXPECT_FALSE(set.contains(Value("new")));
    }
}

// Value holds the shared NSError, and objectAs returns that same pointer.
TEST(Value, ObjectReferencesShareTheirObjectAndCastSafely) {
    auto error = NSError::errorWithDomain("d", 7);
    Value v(error);
    EXPECT_TRUE(v.isObject());
    EXPECT_EQ(v.objectAs<NSError>(), error);
    // Two distinct NSError objects with the same domain and code are expected to compare equal, so
    // object values compare by content and not by identity.
    EXPECT_EQ(Value(error), Value(NSError::errorWithDomain("d", 7)));
    // An empty shared_ptr becomes a null Value, not an object value.
    EXPECT_TRUE(Value(std::shared_ptr<NSError>()).isNull());
}

// Each nesting level adds four spaces. A collection nested in a dictionary closes with ");". An
// empty array prints "()" on one line, an empty dictionary still takes two lines, and a set is
// wrapped in "{(" and ")}".
TEST(Value, NestedCollectionsIndentByLevel) {
    struct Row {
        const char* name;
        Value value;
        const char* expected;
    };
    const std::array<Row, 5> rows{{
        {"dictionary in an array", Value::array({Value::dictionary({{"a", 1}})}),
         "(\n    {\n        a = 1;\n    }\n)"},
        {"array in a dictionary", Value::dictionary({{"list", Value::array({"x", 2.5})}}),
         "{\n    list = (\n        x,\n        2.5\n    );\n}"},
        {"empty array", Value::array(), "()"},
        {"empty dictionary", Value::dictionary(), "{\n}"},
        {"set", Value::set({1}), "{(\n    1\n)}"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.description(), row.expected);
    }
}

// Data compares by bytes and dates by instant, and different kinds never compare equal even when
// they hold the same number or text.
TEST(Value, DataDatesAndRealsCompareByContent) {
    struct Row {
        const char* name;
        Value a, b;
        bool equal;
    };
    const std::array<Row, 6> rows{{
        {"same bytes", Value(NSData::fromString("ab")), Value(NSData::fromString("ab")), true},
        {"other bytes", Value(NSData::fromString("ab")), Value(NSData::fromString("ac")), false},
        {"same instant", Value(NSDate(10.5)), Value(NSDate(10.5)), true},
        {"other instant", Value(NSDate(10.5)), Value(NSDate(10.25)), false},
        {"date and number", Value(NSDate(1)), Value(1), false},
        {"data and text", Value(NSData::fromString("a")), Value("a"), false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.equal);
        if (row.equal) {
            EXPECT_EQ(row.a.hash(), row.b.hash());
        }
    }
}
