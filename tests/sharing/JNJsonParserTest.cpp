/*
 * Drives JNJsonParser and the JNJSON facade through table-driven cases that check both the results
 * and the error trace a failed run leaves behind. A failing parse is expected to leave one error
 * per level it unwinds through in errorTrace, innermost first, with each entry linked to the one
 * before through underlyingError and lastError being the outermost. The tests also pin the UTF-8
 * checks, the depth limit against both the configured and the hard limit, key-value observation of
 * errorTrace, the facade forwarding maxDepth to its parser and writer, and the one-call helpers
 * that log a failure through the NSLog sink.
 */
#include "sharing/JNJsonParser.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSLog.h"
#include "sharing/JNJSON.h"
#include "sharing/NSString+JNJSON.h"

namespace {

// Flattens the error trace into its descriptions in trace order, so a whole chain can be compared
// with one expected vector; an empty trace gives an empty vector.
std::vector<std::string> messages(const JNJsonBase& base) {
    std::vector<std::string> out;
    for (const auto& error : base.errorTrace()) out.push_back(error->localizedDescription());
    return out;
}

// Emits levels copies of open and then levels copies of close, so nested(3, "[", "]") gives
// "[[[]]]"; with a pair such as "{\"k\":[" each level opens an object and an array, adding two to
// the depth.
std::string nested(int levels, const std::string& open, const std::string& close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

// One failing parse: the text, which entry point to use, the descriptions expected in errorTrace,
// and the code of the outermost error.
struct FailingCase {
    const char* name;
    std::string text;
    bool fragment;  // fragmentWithString instead of objectWithString
    std::vector<std::string> trace;  // first error first
    // Expected code of lastError only; inner entries of the trace may carry other codes.
    long lastCode;
};

}  // namespace

TEST(JNJsonParser, FailuresLeaveTheirWholeChain) {
    const std::array<FailingCase, 27> cases{{
        {"scalar through objectWithString", "42", false, {"Valid fragment, but not JSON"}, 4},
        {"trailing comma in array", "[1,2,]", false,
         {"Trailing comma disallowed in array"}, 9},
        {"trailing comma in object", "{\"a\":1 , }", false, {"Trailing comma disallowed in object"}, 9},
        {"lone minus", "-", true, {"No digits after initial minus"}, 2},
        {"leading zero", "01", true, {"Leading 0 disallowed in number"}, 2},
        {"point without digits", "1.", true, {"No digits after decimal point"}, 2},
        {"exponent without digits", "1e", true, {"No digits after exponent"}, 2},
        {"leading plus", "+1", true, {"Leading + disallowed in number"}, 2},
        {"number beyond any real", "1e999", true, {"Failed creating decimal instance"}, 2},
        {"tab inside a string", "[\"a\tb\"]", false,
         {"Unescaped control character '0x9'", "Expected value while parsing array"}, 3},
        {"unterminated string", "\"abc", true, {"Unescaped control character '0x0'"}, 5},
        {"NUL byte inside a string", std::string("\"a\0b\"", 5), true, {"Unescaped control character '0x0'"}, 5},
        {"lone low surrogate", "\"\\uDC00\"", true,
         {"Invalid high character in surrogate pair", "Broken unicode character"}, 6},
        {"high surrogate alone", "\"\\uD83Dx\"", true,
         {"Missing low character in surrogate pair", "Broken unicode character"}, 6},
        {"bad low surrogate", "\"\\uD83D\\u0041\"", true,
         {"Invalid low surrogate char", "Broken unicode character"}, 6},
        {"short quad", "\"\\u12G4\"", true,
         {"Missing hex digit in quad", "Missing hex quad", "Broken unicode character"}, 6},
        {"illegal escape", "\"\\x\"", true, {"Illegal escape sequence '0x78'"}, 8},
        {"escape at the end", "\"\\n", true, {"Unexpected EOF while parsing string"}, 11},
        {"garbage after object", "{} x", false, {"Garbage after JSON"}, 10},
        {"empty text", "   ", true, {"Unexpected end of string"}, 11},
        {"unknown leading character", "[#]", false,
         {"Unrecognised leading character", "Expected value while parsing array"}, 3},
        {"misspelt true", "[tru]", false, {"Expected 'true'", "Expected value while parsing array"}, 3},
        {"open object", "{", false, {"End of input while parsing object"}, 11},
        {"open array", "[1", false, {"End of input while parsing array"}, 11},
        {"key without colon", "{\"a\" 1}", false, {"Expected ':' separating key and value"}, 3},
        {"key not a string", "{1:2}", false, {"Object key string expected"}, 3},
        {"value missing, nested", "{\"k\":[nul]}", false,
         {"Expected 'null'", "Expected value while parsing array", "Object value expected for key: k"}, 3},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh parser per row keeps one row's trace from leaking into the next.
        auto parser = std::make_shared<JNJsonParser>();
        // fragmentWithString accepts a bare scalar at the top, while objectWithString rejects one
        // with code 4, as the first row shows.
        auto result = row.fragment ? parser->fragmentWithString(row.text) : parser->objectWithString(row.text);
        EXPECT_FALSE(result.has_value());
        EXPECT_EQ(messages(*parser), row.trace);
        ASSERT_TRUE(parser->lastError());
        EXPECT_EQ(parser->lastError()->code(), row.lastCode);
        // Every row's outermost error must carry the same domain string.
        EXPECT_EQ(parser->lastError()->domain(), "org.vestrolan.JSON.ErrorDomain");
    }
}

TEST(JNJsonParser, EachErrorHoldsThePreviousOne) {
    auto parser = std::make_shared<JNJsonParser>();
    // A missing null two levels down yields three errors: the literal's, the array's and the
    // object's.
    ASSERT_FALSE(parser->objectWithString("{\"k\":[nul]}"));
    const auto& trace = parser->errorTrace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0]->underlyingError(), nullptr);
    EXPECT_EQ(trace[1]->underlyingError(), trace[0]);
    EXPECT_EQ(trace[2]->underlyingError(), trace[1]);
    // The next run starts with an empty trace.
    EXPECT_TRUE(parser->objectWithString("[]"));
    EXPECT_TRUE(parser->errorTrace().empty());
    // Read through key-value coding, an empty trace comes back as null rather than as an empty
    // array.
    EXPECT_TRUE(parser->valueForKey("errorTrace").isNull());
}

TEST(JNJsonParser, NilInputIsReported) {
    auto parser = std::make_shared<JNJsonParser>();
    // A missing input is not the same as blank text: it gets its own message and code 12, where
    // blank text gives code 11.
    EXPECT_FALSE(parser->objectWithString(std::nullopt));
    EXPECT_EQ(messages(*parser), std::vector<std::string>{"Input was 'nil'"});
    EXPECT_EQ(parser->lastError()->code(), 12);
}

TEST(JNJsonParser, ReadsValuesOfEveryKind) {
    auto parser = std::make_shared<JNJsonParser>();
    // Covers every short escape, a surrogate pair, an integer one past INT64_MAX, INT64_MIN
    // itself, an exponent, all three literals, an array whose items lack a comma, an empty object
    // and a repeated key "s".
    auto object = parser->objectWithString(
        " { \"s\" : \"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\", \"i\":-42, \"big\":9223372036854775808,"
        " \"min\":-9223372036854775808, \"r\":1.5e2, \"t\":true, \"f\":false, \"n\":null, \"a\":[1 2], \"e\":{},"
        " \"s\":\"last\" } ");
    // On failure the number of trace entries is printed, showing how deep the failure went.
    ASSERT_TRUE(object) << messages(*parser).size();
    const Value& v = *object;
    EXPECT_EQ(v["s"], Value("last"));  // a repeated key keeps the last value
    EXPECT_EQ(v["i"], Value(-42));
    // 9223372036854775808 is INT64_MAX + 1, so it cannot be held as a signed 64-bit integer and is
    // expected to come back as a real.
    EXPECT_TRUE(v["big"].isReal());
    EXPECT_DOUBLE_EQ(v["big"].doubleValue(), 9223372036854775808.0);
    // -9223372036854775808 still fits, because the negative range of a 64-bit integer reaches one
    // further than the positive.
    EXPECT_EQ(v["min"], Value(INT64_MIN));
    EXPECT_EQ(v["r"], Value(150.0));
    EXPECT_EQ(v["t"], Value(true));
    EXPECT_EQ(v["f"], Value(false));
    EXPECT_TRUE(v["n"].isNull());
    // A null value keeps its key in the dictionary instead of being dropped.
    EXPECT_TRUE(v.ifDictionary()->contains("n"));
    EXPECT_EQ(v["a"], Value::array({1, 2}));  // values without a comma still read as two
    EXPECT_EQ(v["e"], Value::dictionary());
    // Keys keep first-insertion order: the repeated "s" stays in first place while holding its
    // last value, giving ten keys, not eleven.
    EXPECT_EQ(v.ifDictionary()->keys(),
              (std::vector<std::string>{"s", "i", "big", "min", "r", "t", "f", "n", "a", "e"}));

    // The same escapes as a bare fragment, compared with the raw UTF-8 bytes they must decode to;
    // the escaped slash decodes to a plain slash.
    auto escapes = parser->fragmentWithString("\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\"");
    ASSERT_TRUE(escapes);
    EXPECT_EQ(*escapes, Value("a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"));

    EXPECT_EQ(parser->fragmentWithString("42"), Value(42));
    EXPECT_EQ(parser->objectWithString("  []  "), Value::array());
    // Multibyte UTF-8 inside a string passes through unchanged.
    EXPECT_EQ(parser->fragmentWithString("\"caf\xC3\xA9\""), Value("caf\xC3\xA9"));
}

// Each row puts a byte sequence that is not well-formed UTF-8 inside a string; only the first
// trace entry is checked, and it must carry code 3.
TEST(JNJsonParser, RejectsTextThatIsNotUTF8) {
    const std::array<std::pair<const char*, std::string>, 4> cases{{
        {"lone continuation byte", "[\"\x80\"]"},
        {"truncated sequence", "[\"\xC3\"]"},
        {"encoded surrogate", "[\"\xED\xA0\x80\"]"},
        {"overlong slash", "[\"\xC0\xAF\"]"},
    }};
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        auto parser = std::make_shared<JNJsonParser>();
        EXPECT_FALSE(parser->objectWithString(text));
        ASSERT_FALSE(parser->errorTrace().empty());
        EXPECT_EQ(parser->errorTrace().front()->code(), 3);
    }
    auto parser = std::make_shared<JNJsonParser>();
    // Well-formed multibyte text after the value is still trailing garbage; the UTF-8 check must
    // not hide that error.
    EXPECT_FALSE(parser->objectWithString("[1] \xC3\xA9"));
    EXPECT_EQ(messages(*parser), std::vector<std::string>{"Garbage after JSON"});
    // A NUL byte does not end the text early.
    EXPECT_FALSE(parser->objectWithString(std::string("[1]\0[2]", 7)));
    EXPECT_EQ(messages(*parser), std::vector<std::string>{"Garbage after JSON"});
}

// Rows probe each side of a limit: exactly maxDepth parses and one more fails with code 7. A
// maxDepth of 0 removes the configured limit but kHardDepthLimit still applies, and it also wins
// over a higher setting.
TEST(JNJsonParser, DepthLimitHoldsAtTheBoundary) {
    struct Row {
        const char* name;
        uint32_t maxDepth;
        int levels;
        bool parses;
    };
    const std::array<Row, 9> rows{{
        {"512 arrays under the default", 512, 512, true},
        {"513 arrays under the default", 512, 513, false},
        {"3 under a limit of 3", 3, 3, true},
        {"4 under a limit of 3", 3, 4, false},
        {"2000 with no limit", 0, 2000, true},
        {"the hard limit with no limit", 0, static_cast<int>(JNJsonBase::kHardDepthLimit), true},
        {"past the hard limit", 0, static_cast<int>(JNJsonBase::kHardDepthLimit) + 1, false},
        {"past the hard limit under a higher setting", 200'000, static_cast<int>(JNJsonBase::kHardDepthLimit) + 1,
         false},
        // Deep enough to exhaust the stack if the setting were trusted.
        {"100000 levels under a setting of 200000", 200'000, 100'000, false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto parser = std::make_shared<JNJsonParser>();
        parser->setMaxDepth(row.maxDepth);
        // nested(levels, "[", "]") gives exactly levels arrays, so levels is the depth being
        // tested.
        EXPECT_EQ(parser->objectWithString(nested(row.levels, "[", "]")).has_value(), row.parses);
        if (!row.parses) {
            ASSERT_FALSE(parser->errorTrace().empty());
            // Only the first entry is pinned; whatever the unwinding containers add after it is
            // left unchecked.
            EXPECT_EQ(parser->errorTrace().front()->localizedDescription(), "Nested too deep");
            EXPECT_EQ(parser->errorTrace().front()->code(), 7);
        }
    }
    // Objects count as levels too: 256 objects each holding an array are 512.
    auto parser = std::make_shared<JNJsonParser>();
    // 256 object-and-array pairs reach depth 512, the default limit, and parse; one more enclosing
    // array makes 513 and fails.
    EXPECT_TRUE(parser->objectWithString(nested(256, "{\"k\":[", "]}")));
    EXPECT_FALSE(parser->objectWithString("[" + nested(256, "{\"k\":[", "]}") + "]"));
}

TEST(JNJsonParser, ErrorTraceChangesAreObservable) {
    auto parser = std::make_shared<JNJsonParser>();
    int changes = 0;
    auto token = parser->addObserver("errorTrace", NSKeyValueObservingOptionNew, [&](const KVOChange&) { ++changes; });
    parser->objectWithString("[1,]");
    // The clearing at the start of the run and the one error.
    EXPECT_EQ(changes, 2);
}

// The facade's error out-parameter receives the outermost error, and the innermost is reached
// through its underlyingError, while the facade's own errorTrace still holds both.
TEST(JNJSON, FacadeHandsOutTheHeadOfTheChain) {
    auto json = std::make_shared<JNJSON>();
    NSErrorPtr error;
    EXPECT_FALSE(json->objectWithString("[x]", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Expected value while parsing array");
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->localizedDescription(), "Unrecognised leading character");
    EXPECT_EQ(json->errorTrace().size(), 2u);

    // Cleared so the code read below can only come from the rejected scalar, not from the earlier
    // failure.
    error = nullptr;
    // The boolean argument picks fragment parsing: true accepts the bare 7, false rejects it with
    // code 4.
    EXPECT_EQ(json->objectWithString("7", true, &error), Value(7));
    EXPECT_FALSE(json->objectWithString("7", false, &error));
    EXPECT_EQ(error->code(), 4);

    // A maxDepth set on the facade is forwarded to both its parser and its writer, so a depth of
    // two already fails when reading and when writing.
    json->setMaxDepth(1);
    EXPECT_EQ(json->maxDepth(), 1u);
    EXPECT_EQ(json->jsonParser()->maxDepth(), 1u);
    EXPECT_EQ(json->jsonWriter()->maxDepth(), 1u);
    EXPECT_FALSE(json->objectWithString("[[1]]", &error));
    EXPECT_FALSE(json->stringWithObject(Value::array({Value::array()}), &error));
    // The writer's depth failure carries the same description as the parser's.
    EXPECT_EQ(error->localizedDescription(), "Nested too deep");
}

// The one-call helpers parse without a parser object; a failure logs one line with its trace,
// captured here by swapping the NSLog sink.
TEST(JNJSON, OneCallHelpersLogTheTrace) {
    std::vector<std::string> lines;
    auto previous = NSLogSetSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(JSONValue("{\"a\":[true]}"), Value::dictionary({{"a", Value::array({true})}}));
    EXPECT_FALSE(JSONValue("1"));
    EXPECT_EQ(JSONFragmentValue("1"), Value(1));
    // The previous sink goes back before any assertion, so a failing ASSERT cannot leave later
    // tests logging into this vector.
    NSLogSetSink(previous);
    // Only the rejected "1" logs; the two successful calls write nothing.
    ASSERT_EQ(lines.size(), 1u);
    // rfind from position 0 checks that the line starts with the prefix.
    EXPECT_EQ(lines[0].rfind("-JSONValue failed. Error trace is: ", 0), 0u);
    EXPECT_NE(lines[0].find("Valid fragment, but not JSON"), std::string::npos);
}
