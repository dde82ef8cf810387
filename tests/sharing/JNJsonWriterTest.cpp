/*
 * Checks the text JNJsonWriter produces for each kind of value, its sorted and indented forms, and
 * the errors it records for values JSON cannot hold. Successful rows are read back through
 * JNJsonParser to confirm the text round-trips. Point supplies its JSON form through JNJsonProxy,
 * while Opaque supplies none and must be rejected by class name.
 */
#include "sharing/JNJsonWriter.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sharing/JNJsonParser.h"
#include "sharing/NSObject+JNJSON.h"

namespace {

// Flattens errorTrace into its descriptions in order, as in the parser tests.
std::vector<std::string> messages(const JNJsonBase& base) {
    std::vector<std::string> out;
    for (const auto& error : base.errorTrace()) out.push_back(error->localizedDescription());
    return out;
}

// An object the writer can only serialise through proxyForJson, which yields a fixed two-key
// dictionary.
class Point final : public NSObject, public JNJsonProxy {
public:
    Value proxyForJson() const override { return Value::dictionary({{"x", 1}, {"y", 2}}); }
};

// Offers no JSON form at all, so the writer must refuse it and name its class.
class Opaque final : public NSObject {};

}  // namespace

TEST(JNJsonWriter, WritesEachKindAndReadsBack) {
    struct Row {
        const char* name;
        Value value;
        std::string text;
    };
    const std::array<Row, 8> rows{{
        {"empty containers", Value::dictionary({{"a", Value::array()}, {"o", Value::dictionary()}}),
         "{\"a\":[],\"o\":{}}"},
        {"scalars", Value::array({true, false, Value(), 0, -7, 1.5, INT64_MAX}),
         "[true,false,null,0,-7,1.5,9223372036854775807]"},
        {"escapes", Value::array({"q\"b\\s/\b\t\n\f\r\x01\x1f"}),
         "[\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\"]"},
        {"non-ASCII stays as it is", Value::array({"caf\xC3\xA9 \xF0\x9F\x98\x80"}),
         "[\"caf\xC3\xA9 \xF0\x9F\x98\x80\"]"},
        {"keys in their own order", Value::dictionary({{"b", 1}, {"a", 2}}), "{\"b\":1,\"a\":2}"},
        {"nested", Value::array({Value::array({Value::dictionary({{"k", Value::array({1})}})})}),
         "[[{\"k\":[1]}]]"},
        {"escaped key", Value::dictionary({{"a\"b", 1}}), "{\"a\\\"b\":1}"},
        {"proxy object", Value::array({Value(std::make_shared<Point>())}), "[{\"x\":1,\"y\":2}]"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto writer = std::make_shared<JNJsonWriter>();
        auto text = writer->stringWithObject(row.value);
        // On failure the message shows lastError's description, or nothing when no error was
        // recorded.
        ASSERT_TRUE(text) << (writer->lastError() ? writer->lastError()->localizedDescription() : "");
        EXPECT_EQ(*text, row.text);
        if (row.value[0].isObject()) continue;  // the proxy reads back as its stand-in
        auto parser = std::make_shared<JNJsonParser>();
        // Reading the text back must give an equal value, so the writer's output is valid input
        // for the parser.
        EXPECT_EQ(parser->objectWithString(*text), row.value);
    }
}

TEST(JNJsonWriter, SortedAndHumanReadableForms) {
    auto writer = std::make_shared<JNJsonWriter>();
    // With sortKeys set, keys come out sorted instead of in insertion order.
    writer->setSortKeys(true);
    EXPECT_EQ(writer->stringWithObject(Value::dictionary({{"b", 1}, {"a", 2}})), "{\"a\":2,\"b\":1}");
    writer->setHumanReadable(true);
    const Value document = Value::dictionary({{"b", Value::array({1, Value::array()})}, {"a", Value::dictionary()}});
    // Human-readable output indents two spaces per level, puts " : " between key and value, keeps
    // empty containers on one line, and still sorts because sortKeys stays set.
    EXPECT_EQ(writer->stringWithObject(document), "{\n  \"a\" : {},\n  \"b\" : [\n    1,\n    []\n  ]\n}");
}

TEST(JNJsonWriter, UnsupportedValuesLeaveTheirChain) {
    struct Row {
        const char* name;
        Value value;
        bool fragment;
        std::vector<std::string> trace;
        long lastCode;
    };
    // Code 1 marks an unsupported member and code 4 a top-level value that is not a container
    // under stringWithObject. A dictionary member adds a second error naming the key, an array
    // member does not, a bare date reports only the top-level error, and NaN is refused as a
    // number.
    const std::array<Row, 7> rows{{
        {"date in an array", Value::array({NSDate(0)}), false, {"JSON serialisation not supported for NSDate"}, 1},
        {"date in a dictionary", Value::dictionary({{"k", NSDate(0)}}), false,
         {"JSON serialisation not supported for NSDate", "Unsupported value for key k in object"}, 1},
        {"bare string", Value("s"), false, {"Not valid type for JSON"}, 4},
        {"bare date", Value(NSDate(0)), false, {"Not valid type for JSON"}, 4},
        {"object without proxy", Value::array({Value(std::make_shared<Opaque>())}), false,
         {"JSON serialisation not supported for Opaque"}, 1},
        {"data fragment", Value(NSData::fromString("x")), true, {"JSON serialisation not supported for NSData"}, 1},
        {"not a number", Value::array({std::nan("")}), false, {"JSON serialisation not supported for NSNumber"}, 1},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto writer = std::make_shared<JNJsonWriter>();
        auto text = row.fragment ? writer->stringWithFragment(row.value) : writer->stringWithObject(row.value);
        EXPECT_FALSE(text);
        EXPECT_EQ(messages(*writer), row.trace);
        ASSERT_TRUE(writer->lastError());
        EXPECT_EQ(writer->lastError()->code(), row.lastCode);
    }
}

// stringWithFragment writes scalars at the top without escaping the slash, a proxy at the top is
// written as its dictionary, and JSONRepresentation and JSONFragment are the one-call forms of the
// two.
TEST(JNJsonWriter, FragmentsAndProxiesAtTheTop) {
    auto writer = std::make_shared<JNJsonWriter>();
    EXPECT_EQ(writer->stringWithFragment(Value("a/b")), "\"a/b\"");
    EXPECT_EQ(writer->stringWithFragment(Value(3)), "3");
    EXPECT_EQ(writer->stringWithObject(Value(std::make_shared<Point>())), "{\"x\":1,\"y\":2}");
    EXPECT_EQ(JSONRepresentation(Value::array({1})), "[1]");
    EXPECT_EQ(JSONFragment(Value(true)), "true");
}
