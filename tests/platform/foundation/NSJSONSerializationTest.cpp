/*
 * Tests JSON reading and writing over a Value tree. Reading keeps integers exact and object keys
 * in text order, and it rejects fragments unless the option is given. Malformed text and over-deep
 * nesting each give a corrupt-read error with a debug description. Writing produces compact,
 * pretty-printed and key-sorted text, and it refuses values that JSON cannot represent. The
 * helpers read and write wrap the static entry points, and write also fails the test whenever no
 * data comes back.
 */
#include "platform/foundation/NSJSONSerialization.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSString.h"

namespace {

// Parses the text as UTF-8 bytes. The error pointer is optional, so callers that only check the
// result pass nothing.
std::optional<Value> read(const std::string& text, NSJSONReadingOptions options = 0,
                          std::shared_ptr<NSError>* error = nullptr) {
    return NSJSONSerialization::JSONObjectWithData(NSData::fromString(text), options, error);
}

std::string write(const Value& value, NSJSONWritingOptions options = 0) {
    std::shared_ptr<NSError> error;
    auto data = NSJSONSerialization::dataWithJSONObject(value, options, &error);
    // Streams the error description into the failure message when there is one. On failure an
    // empty string is returned, so the caller's comparison fails as well.
    EXPECT_TRUE(data.has_value()) << (error ? error->description() : "");
    return data ? data->toString() : std::string();
}

}  // namespace

TEST(NSJSONSerialization, ReadsValuesKeepingIntegersExactAndKeysInOrder) {
    // 9007199254740993 is one past the largest integer a double holds exactly, so an equal
    // integerValue shows the number was read as an integer, not through a double.
    std::optional<Value> value = read(
        R"({"z": 9007199254740993, "a": [1.5, -2, true, null, "x\u00e9\ud83d\ude00\/"], "m": {}, "big": 18446744073709551615})");
    ASSERT_TRUE(value.has_value());
    // keys() follows the order in the text, not alphabetical order.
    EXPECT_EQ(value->ifDictionary()->keys(), (std::vector<std::string>{"z", "a", "m", "big"}));
    EXPECT_TRUE((*value)["z"].isInteger());
    EXPECT_EQ((*value)["z"].integerValue(), 9007199254740993LL);
    EXPECT_TRUE((*value)["a"][0].isReal());
    EXPECT_EQ((*value)["a"][1], Value(-2));
    EXPECT_TRUE((*value)["a"][2].isBoolean());
    EXPECT_TRUE((*value)["a"][3].isNull());
    EXPECT_EQ((*value)["a"][4], Value("x\xC3\xA9\xF0\x9F\x98\x80/"));
    EXPECT_TRUE((*value)["m"].isDictionary());
    // 18446744073709551615 is above the signed 64-bit maximum, and the test expects it kept as a
    // real rather than rejected.
    EXPECT_TRUE((*value)["big"].isReal());  // beyond 64 bits
}

// An object of many keys reads whole and in order; a key written twice keeps
// its first place and takes the last value.
TEST(NSJSONSerialization, ObjectsOfManyKeysReadWholeInOrder) {
    constexpr int kKeys = 50000;
    std::string text = "{";
    std::vector<std::string> keys;
    // Keys run from k49999 down to k0, so the text order differs from both numeric and
    // alphabetical order.
    for (int i = kKeys; i-- > 0;) {
        keys.push_back("k" + std::to_string(i));
        text += "\"" + keys.back() + "\":" + std::to_string(i) + ",";
    }
    // The closing entry repeats k49999, the first key written, with a string value; the key list
    // must still have 50000 entries with that key first.
    text += "\"" + keys.front() + "\":\"again\"}";
    std::optional<Value> value = read(text);
    ASSERT_TRUE(value.has_value());
    ASSERT_TRUE(value->isDictionary());
    EXPECT_EQ(value->ifDictionary()->keys(), keys);
    EXPECT_EQ((*value)[keys.front()], Value("again"));
    EXPECT_EQ((*value)["k0"], Value(0));
    EXPECT_EQ((*value)["k25000"], Value(25000));
}

TEST(NSJSONSerialization, FragmentsNeedTheirOption) {
    struct Row {
        const char* text;
        Value expected;
    };
    // Each row is a top-level scalar. Without NSJSONReadingFragmentsAllowed it must fail with the
    // corrupt-read code, and with the option it reads back as the given value. The spaces around
    // true are accepted.
    const std::array<Row, 4> rows{{{"42", Value(42)}, {"\"x\"", Value("x")}, {"null", Value()}, {" true ", Value(true)}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(read(row.text, 0, &error).has_value());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
        EXPECT_EQ(read(row.text, NSJSONReadingFragmentsAllowed), row.expected);
    }
}

TEST(NSJSONSerialization, MalformedTextGivesAnError) {
    // Arrays nested 100000 deep, far past the 500 levels that still read at the end of this test.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    // The rows are empty or blank input, an unclosed object, a missing colon, trailing commas, two
    // top-level values, an unquoted key, a byte that is not valid UTF-8, a number beyond the
    // double range, a comment and excessive nesting. Fragments are allowed, so only the
    // malformation can cause the failure.
    const std::array<std::string, 12> rows{{
        "",
        "   ",
        "{",
        "{\"a\" 1}",
        "[1,]",
        "{\"a\":1,}",
        "[1] [2]",
        "{a: 1}",
        "[\"\xFF\"]",
        "[1e400]",
        "// comment\n[]",
        deep,
    }};
    for (const auto& text : rows) {
        // Only the first 20 characters label the trace, which keeps the deep row readable.
        SCOPED_TRACE(text.substr(0, 20));
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(read(text, NSJSONReadingFragmentsAllowed, &error).has_value());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
        EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
        EXPECT_FALSE(error->userInfo()[NSDebugDescriptionErrorKey].stringValue().empty());
    }
    // Nesting up to the limit still reads.
    EXPECT_TRUE(read(std::string(500, '[') + std::string(500, ']')).has_value());
}

TEST(NSJSONSerialization, ReadsUTF16Text) {
    // The reader gets no encoding argument, so it must detect UTF-16 from the bytes alone in both
    // of these cases.
    auto data = NSString::dataUsingEncoding("{\"a\":\"\xC3\xA9\"}", NSUTF16LittleEndianStringEncoding);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithData(*data), Value::dictionary({{"a", "\xC3\xA9"}}));
    auto withMark = NSString::dataUsingEncoding("[1]", NSUTF16StringEncoding);
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithData(*withMark), Value::array({1}));
}

TEST(NSJSONSerialization, WritesCompactPrettyAndSortedText) {
    // Keys keep insertion order, so compact output follows it. The slash in a/b is escaped by
    // default, and the large integer must be printed exactly.
    Value object = Value::dictionary({{"sort", "by-favorited"},
                                      {"cats_included", Value::array({"Food", "a/b"})},
                                      {"n", int64_t(9007199254740993LL)},
                                      {"r", 0.1},
                                      {"ok", true},
                                      {"none", Value()}});
    EXPECT_EQ(write(object),
              R"({"sort":"by-favorited","cats_included":["Food","a\/b"],"n":9007199254740993,"r":0.1,"ok":true,"none":null})");
    // Pretty printing indents by two spaces per level and puts a space on each side of the colon.
    EXPECT_EQ(write(Value::dictionary({{"b", 1}, {"a", Value::array({1, 2})}}), NSJSONWritingPrettyPrinted),
              "{\n  \"b\" : 1,\n  \"a\" : [\n    1,\n    2\n  ]\n}");
    EXPECT_EQ(write(Value::dictionary({{"b", 1}, {"a", 2}}), NSJSONWritingSortedKeys), R"({"a":2,"b":1})");
    EXPECT_EQ(write(Value::array({"a/b"}), NSJSONWritingWithoutEscapingSlashes), R"(["a/b"])");
    EXPECT_EQ(write(Value::array({"q\"\\\n\x01"})), R"(["q\"\\\n\u0001"])");
    EXPECT_EQ(write(Value::dictionary()), "{}");
    // A real with no fraction is written without a decimal point.
    EXPECT_EQ(write(Value(2.0), NSJSONWritingFragmentsAllowed), "2");
    // What is written reads back the same.
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithData(NSData::fromString(write(object))), object);
}

TEST(NSJSONSerialization, RefusesToWriteWhatJSONCannotHold) {
    struct Row {
        const char* name;
        Value value;
        NSJSONWritingOptions options;
    };
    // Each row must fail to write with NSPropertyListWriteInvalidError and also fail
    // isValidJSONObject. The rows are a top-level scalar without the fragments option, data, a
    // date, a set, NaN, infinity and text that is not UTF-8.
    const std::array<Row, 7> rows{{
        {"fragment without the option", Value(1), 0},
        {"data", Value::array({NSData::fromString("x")}), 0},
        {"date", Value::array({NSDate(0)}), 0},
        {"set", Value::array({Value::set({1})}), 0},
        {"not a number", Value::array({std::nan("")}), 0},
        {"infinity", Value::array({HUGE_VAL}), 0},
        {"text that is not UTF-8", Value::array({std::string("\xFF")}), 0},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(NSJSONSerialization::dataWithJSONObject(row.value, row.options, &error).has_value());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), NSPropertyListWriteInvalidError);
        EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(row.value));
    }
    // A null inside a container is valid.
    EXPECT_TRUE(NSJSONSerialization::isValidJSONObject(Value::dictionary({{"a", Value()}})));
}
