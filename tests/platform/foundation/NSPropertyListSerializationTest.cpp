/*
 * Checks the property-list reader and writer across the XML, binary and old text forms. It covers
 * round trips, date precision, refusal to write values that are no property list, refusal of
 * truncated, corrupt, deep, cyclic or exploding input, and the details of XML and text parsing.
 * Helpers build binary files byte by byte, as header, objects, offset table and 32-byte trailer,
 * so the reader can be fed structures the writer would never produce. readError and readXML wrap
 * reading in order to check a failure or the reported format. Most tests are tables of rows run
 * under SCOPED_TRACE, so a failure names its row.
 */
#include "platform/foundation/NSPropertyListSerialization.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"

namespace {

// Holds every value kind the writer accepts, with edge cases. 9007199254740993 is 2^53 + 1, which
// no double holds exactly, so it survives only as an integer. The value also has INT64_MIN, 0.1 as
// a real, multibyte UTF-8 mixed with XML markup characters, empty text, array and dictionary, and
// a nested dictionary whose keys are not in sorted order.
Value samplePropertyList() {
    Value nested = Value::dictionary({{"zeta", 1}, {"alpha", Value::array({"x", 2.5, false})}});
    return Value::dictionary({
        {"flag", true},
        {"count", int64_t(-42)},
        {"big", int64_t(9007199254740993LL)},
        {"smallest", int64_t(INT64_MIN)},
        {"tenth", 0.1},
        {"name", "caf\xC3\xA9 <&> \xF0\x9F\x98\x80"},
        {"empty text", ""},
        {"bytes", NSData(std::vector<uint8_t>{0, 1, 254, 255})},
        {"when", NSDate(123456789.0)},
        {"list", Value::array({1, "two", Value::array()})},
        {"nested", nested},
        {"empty", Value::dictionary()},
    });
}

// Reads data that must fail: it records a test failure if a value comes back, and returns the
// error, which callers check for null.
std::shared_ptr<NSError> readError(const NSData& data) {
    std::shared_ptr<NSError> error;
    std::optional<Value> value = NSPropertyListSerialization::propertyListWithData(data, 0, nullptr, &error);
    EXPECT_FALSE(value.has_value());
    return error;
}

// A binary property list of `count` arrays, each holding the next (the last
// one empty), or an array holding itself when `cyclic`.
NSData nestedBinary(uint32_t count, bool cyclic) {
    // After the header, each array but the last holds a marker byte and then a 4-byte reference,
    // most significant byte first, to the next index; when cyclic, each array refers to its own
    // index. The trailer sets the offset and reference sizes, puts the object count in bytes 8–15
    // and the table position in bytes 24–31, and leaves bytes 16–23 zero, where binarySet writes
    // the top object 0.
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (uint32_t i = 0; i < count; ++i) {
        offsets.push_back(out.size());
        if (i + 1 < count || cyclic) {
            // Example: count 3 gives arrays 0, 1 and 2, each referring to the next, with 2 empty;
            // nestedBinary(1, true) gives a single array that refers to index 0, itself.
            uint32_t ref = cyclic ? i : i + 1;
            out.insert(out.end(), {0xA1, uint8_t(ref >> 24), uint8_t(ref >> 16), uint8_t(ref >> 8), uint8_t(ref)});
        } else {
            out.push_back(0xA0);
        }
    }
    // The offset table starts right after the last object, with 8 bytes per entry.
    uint64_t table = out.size();
    for (uint64_t offset : offsets)
        for (int k = 7; k >= 0; --k) out.push_back(uint8_t(offset >> (8 * k)));
    uint8_t trailer[32] = {0};
    trailer[6] = 8;  // offset size
    trailer[7] = 4;  // reference size
    for (int k = 0; k < 8; ++k) trailer[8 + k] = uint8_t(uint64_t(count) >> (8 * (7 - k)));
    for (int k = 0; k < 8; ++k) trailer[24 + k] = uint8_t(table >> (8 * (7 - k)));
    out.insert(out.end(), trailer, trailer + 32);
    return NSData(std::move(out));
}

// `levels` arrays, each holding the next one twice: tiny on disk, 2^levels once expanded.
NSData doublingBinary(uint32_t levels) {
    // Same layout with 1-byte offsets and references: each level but the last holds two references
    // to the next, and the last is a single byte. With 60 levels the objects take 8 + 59 × 3 + 1 =
    // 186 bytes, so every offset fits one byte. trailer[15] is only the low byte of the count, so
    // levels must stay below 256.
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (uint32_t i = 0; i < levels; ++i) {
        offsets.push_back(out.size());
        if (i + 1 < levels) {
            uint8_t next = uint8_t(i + 1);
            out.insert(out.end(), {0xA2, next, next});
        } else {
            out.push_back(0x08);
        }
    }
    uint64_t table = out.size();
    // Each offset is cut to one byte, matching the offset size set in the trailer.
    for (uint64_t offset : offsets) out.push_back(uint8_t(offset));
    uint8_t trailer[32] = {0};
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = uint8_t(levels);
    for (int k = 0; k < 8; ++k) trailer[24 + k] = uint8_t(table >> (8 * (7 - k)));
    out.insert(out.end(), trailer, trailer + 32);
    return NSData(std::move(out));
}

// A binary property list whose top object is a set referring, in the order
// of `refs`, to `objects` (each already encoded); object 0 is the set.
NSData binarySet(const std::vector<std::vector<uint8_t>>& objects, const std::vector<uint32_t>& refs) {
    // Object 0 is the set and the caller's objects follow from index 1, which is why every
    // reference is written as ref + 1. The trailer is built in place: six zero bytes, offset size
    // 8, reference size 4, the object count, top object 0 and the table position.
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    auto bigEndian = [&out](uint64_t value, int width) {
        for (int k = width - 1; k >= 0; --k) out.push_back(uint8_t(value >> (8 * k)));
    };
    // The set starts right after the 8-byte header, so offsets[0] is 8.
    std::vector<uint64_t> offsets{out.size()};
    out.insert(out.end(), {0xCF, 0x12});  // a set whose count follows as a 4-byte integer
    bigEndian(refs.size(), 4);
    for (uint32_t ref : refs) bigEndian(ref + 1, 4);
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const uint64_t table = out.size();
    for (uint64_t offset : offsets) bigEndian(offset, 8);
    out.insert(out.end(), 6, 0);
    out.push_back(8);  // offset size
    out.push_back(4);  // reference size
    bigEndian(offsets.size(), 8);
    bigEndian(0, 8);  // the top object
    bigEndian(table, 8);
    return NSData(std::move(out));
}

// A marker byte followed by the value's 8 bytes, most significant first, so negative values go out
// in two's complement.
std::vector<uint8_t> binaryInteger(int64_t value) {
    std::vector<uint8_t> out{0x13};
    for (int k = 7; k >= 0; --k) out.push_back(uint8_t(uint64_t(value) >> (8 * k)));
    return out;
}

std::vector<uint8_t> binaryReal(double value) {
    uint64_t bits;
    // memcpy copies the double's bit pattern into an integer without a numeric conversion, so the
    // bits can be written most significant first.
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<uint8_t> out{0x23};
    for (int k = 7; k >= 0; --k) out.push_back(uint8_t(bits >> (8 * k)));
    return out;
}

std::vector<uint8_t> binaryShortText(const std::string& text) {
    // The length is ORed into the marker byte, so only lengths below 16 leave the marker's high
    // four bits unchanged; the tests pass one-character texts.
    std::vector<uint8_t> out{uint8_t(0x50 | text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// An XML property list as the writer frames it, holding `body`.
std::string xmlPlist(const std::string& body) {
    // The body sits on its own line between the opening and closing plist tags.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

std::optional<Value> readXML(const std::string& text, std::shared_ptr<NSError>* error = nullptr) {
    // format starts at 0 and is checked only when a value comes back; error may be null when the
    // caller does not need it.
    NSPropertyListFormat format = 0;
    std::optional<Value> value =
        NSPropertyListSerialization::propertyListWithData(NSData::fromString(text), 0, &format, error);
    if (value) {
        EXPECT_EQ(format, NSPropertyListXMLFormat_v1_0);
    }
    return value;
}

}  // namespace

// For each format, writes, reads back and requires the same format to be detected, an equal value,
// "big" still an integer, "tenth" still a real, and the nested keys in insertion order rather than
// sorted.
TEST(NSPropertyListSerialization, RoundTripsEveryKindOfValueInBothForms) {
    const Value original = samplePropertyList();
    for (NSPropertyListFormat format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        SCOPED_TRACE(format == NSPropertyListXMLFormat_v1_0 ? "XML" : "binary");
        std::shared_ptr<NSError> error;
        std::optional<NSData> data = NSPropertyListSerialization::dataWithPropertyList(original, format, 0, &error);
        // The error's description, when there is one, is streamed into the failure message.
        ASSERT_TRUE(data.has_value()) << (error ? error->description() : "");
        NSPropertyListFormat found = 0;
        std::optional<Value> back = NSPropertyListSerialization::propertyListWithData(*data, 0, &found, &error);
        ASSERT_TRUE(back.has_value()) << (error ? error->description() : "");
        EXPECT_EQ(found, format);
        EXPECT_EQ(*back, original);
        EXPECT_TRUE((*back)["big"].isInteger());
        EXPECT_TRUE((*back)["tenth"].isReal());
        EXPECT_EQ((*back)["nested"].ifDictionary()->keys(), (std::vector<std::string>{"zeta", "alpha"}));
    }
}

TEST(NSPropertyListSerialization, DatesKeepFractionsInBinaryAndWholeSecondsInXML) {
    // In binary, distantFuture, distantPast and fractions of a second all come back unchanged.
    Value dated = Value::array({NSDate(-0.25), NSDate(1000.5), NSDate::distantFuture(), NSDate::distantPast()});
    auto binary = NSPropertyListSerialization::dataWithPropertyList(dated, NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(binary.has_value());
    EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(*binary), dated);

    // XML rounds dates down to whole seconds: -0.25 becomes -1.0 and 1000.5 becomes 1000.0, while
    // -86400.0 is already whole.
    Value near = Value::array({NSDate(-0.25), NSDate(1000.5), NSDate(-86400.0)});
    auto xml = NSPropertyListSerialization::dataWithPropertyList(near, NSPropertyListXMLFormat_v1_0);
    ASSERT_TRUE(xml.has_value());
    EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(*xml),
              Value::array({NSDate(-1.0), NSDate(1000.0), NSDate(-86400.0)}));
    // The XML writer's library cannot hold dates beyond about 68 years from 2001.
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(Value::array({NSDate::distantFuture()}),
                                                                   NSPropertyListXMLFormat_v1_0, 0, &error));
    // The failed write returns no data and sets error to the write-invalid code.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), NSPropertyListWriteInvalidError);
}

TEST(NSPropertyListSerialization, RefusesToWriteWhatIsNoPropertyList) {
    struct Row {
        const char* name;
        Value value;
    };
    // Five rows: a null at the top or nested in an array, a set, an object such as a URL, and text
    // containing a byte that is not valid UTF-8.
    const std::array<Row, 5> rows{{
        {"null", Value()},
        {"null inside an array", Value::array({1, Value()})},
        {"set", Value::set({1})},
        {"object", Value(NSURL::URLWithString("http://a/"))},
        {"text that is not UTF-8", Value(std::string("a\xFF"))},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row is refused by both writers with the Cocoa domain and the write-invalid code,
        // and the validity check for XML agrees.
        for (NSPropertyListFormat format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
            std::shared_ptr<NSError> error;
            EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(row.value, format, 0, &error));
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
            EXPECT_EQ(error->code(), NSPropertyListWriteInvalidError);
        }
        EXPECT_FALSE(NSPropertyListSerialization::propertyListIsValidForFormat(row.value, NSPropertyListXMLFormat_v1_0));
    }
    // The old text form is refused as a format to write, even for a plain integer.
    EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(Value(1), NSPropertyListOpenStepFormat));
    // The binary form counts its bytes and holds NUL characters; the XML writer cannot.
    Value withNul = Value::dictionary({{std::string("k\0ey", 4), std::string("a\0b", 3)}});
    auto binary = NSPropertyListSerialization::dataWithPropertyList(withNul, NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(binary.has_value());
    EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(*binary), withNul);
    EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(withNul, NSPropertyListXMLFormat_v1_0));
}

// Every cut of a file, and every single damaged byte, either reads back or
// reports an error; none may crash (run these under the sanitizers too).
TEST(NSPropertyListSerialization, TruncatedOrCorruptDataGivesAnErrorNeverACrash) {
    const Value original = samplePropertyList();
    for (NSPropertyListFormat format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        SCOPED_TRACE(format == NSPropertyListXMLFormat_v1_0 ? "XML" : "binary");
        const NSData whole = *NSPropertyListSerialization::dataWithPropertyList(original, format);
        // Cuts after the closing tag of the XML form lose only the last line end.
        std::size_t complete = whole.toString().rfind("</plist>");
        // complete + 8 is the length up to the end of the 8-character "</plist>", which is the
        // first cut that reads back, so the loop stops just before it; the binary form fails on
        // every cut short of its whole length.
        std::size_t cuts = format == NSPropertyListXMLFormat_v1_0 ? complete + 8 : whole.length();
        // Shorter cuts lose the form's mark and read as old text form (where "b" is a valid text).
        std::size_t firstCut = format == NSPropertyListXMLFormat_v1_0 ? 2 : 6;
        for (std::size_t cut = firstCut; cut < cuts; ++cut) {
            std::shared_ptr<NSError> error;
            auto value = NSPropertyListSerialization::propertyListWithData(whole.subdataWithRange(0, cut), 0,
                                                                           nullptr, &error);
            EXPECT_FALSE(value.has_value()) << "cut at " << cut;
            ASSERT_NE(error, nullptr) << "cut at " << cut;
            EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
        }
        // The fixed seed 7 makes the 2000 damaged inputs the same on every run.
        std::mt19937 random(7);
        for (int round = 0; round < 2000; ++round) {
            NSData damaged = whole;
            std::size_t at = random() % damaged.length();
            // One byte is overwritten with a random value, which may equal the old byte or still
            // leave a valid file, so success is allowed as long as every failure comes with an
            // error.
            damaged.mutableBytes()[at] = static_cast<uint8_t>(random());
            std::shared_ptr<NSError> error;
            auto value = NSPropertyListSerialization::propertyListWithData(damaged, 0, nullptr, &error);
            EXPECT_TRUE(value.has_value() || error != nullptr);
        }
    }
}

TEST(NSPropertyListSerialization, RefusesDeepCyclicAndExplodingStructures) {
    struct Row {
        const char* name;
        NSData data;
    };
    // 100000 nested arrays in XML, with no document type.
    std::string deepXML = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i) deepXML += "<array>";
    for (int i = 0; i < 100000; ++i) deepXML += "</array>";
    deepXML += "</plist>";
    // Each entity holds the previous one twice: a few hundred bytes, 2^40 once expanded.
    std::string entityBomb = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e0 \"ha\">";
    for (int i = 1; i <= 40; ++i)
        entityBomb += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" +
                      std::to_string(i - 1) + ";\">";
    entityBomb += "]><plist version=\"1.0\"><string>&e40;</string></plist>";
    // A quoted '>' in the document type makes a first look see a comment
    // opening there and running into the string: the nesting is in between.
    std::string hiddenDeepXML = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a '>x<!--'>]><plist>";
    for (int i = 0; i < 1000; ++i) hiddenDeepXML += "<array>";
    hiddenDeepXML += "<string>--></string>";
    for (int i = 0; i < 1000; ++i) hiddenDeepXML += "</array>";
    hiddenDeepXML += "</plist>";
    // Each of the eight must fail as corrupt: too deep in either form, a NUL inside XML text, a
    // self-reference, 2^60 leaves once shared children are expanded, entity expansion to 2^40,
    // empty data, and nesting hidden behind a quoted '>'.
    const std::array<Row, 8> rows{{
        {"binary nested 100000 deep", nestedBinary(100000, false)},
        {"XML text holding NUL", NSData::fromString(std::string("<plist><string>a\0b</string></plist>", 34))},
        {"binary array holding itself", nestedBinary(1, true)},
        {"binary doubling 60 times", doublingBinary(60)},
        {"XML nested 100000 deep", NSData::fromString(deepXML)},
        {"empty", NSData()},
        {"XML entities doubling 40 times", NSData::fromString(entityBomb)},
        {"XML nested 1000 deep behind a quoted '>'", NSData::fromString(hiddenDeepXML)},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto error = readError(row.data);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
    }
    // Modest nesting and sharing still read.
    EXPECT_TRUE(NSPropertyListSerialization::propertyListWithData(nestedBinary(100, false)).has_value());
    EXPECT_TRUE(NSPropertyListSerialization::propertyListWithData(doublingBinary(10)).has_value());
}

TEST(NSPropertyListSerialization, ReadsTheOldTextForm) {
    struct Row {
        const char* name;
        std::string text;
        Value expected;
    };
    // Each row reads as the old text form: a strings table with both comment styles; escapes
    // including a surrogate pair given as two \U escapes; unquoted words, where numbers stay text;
    // nested arrays; hex data with a space; and UTF-16 recognised by its byte-order mark.
    const std::array<Row, 6> rows{{
        {"strings table with comments",
         "/* greeting */\n\"hello\" = \"Bonjour\";\n// farewell\n\"bye\" = \"Au revoir\";\n",
         Value::dictionary({{"hello", "Bonjour"}, {"bye", "Au revoir"}})},
        {"escapes", "\"k\" = \"line\\nquote\\\" \\U00e9\\UD83D\\UDE00\";",
         Value::dictionary({{"k", "line\nquote\" \xC3\xA9\xF0\x9F\x98\x80"}})},
        {"braced dictionary with unquoted words", "{ name = Quindara; size = 12; }",
         Value::dictionary({{"name", "Quindara"}, {"size", "12"}})},
        {"array", "(a, \"b c\", (d), {})", Value::array({"a", "b c", Value::array({"d"}), Value::dictionary()})},
        {"data", "<0001 feff>", Value(NSData(std::vector<uint8_t>{0, 1, 0xFE, 0xFF}))},
        {"UTF-16 with a byte-order mark", std::string("\xFF\xFE\"\0a\0\"\0=\0\"\0b\0\"\0;\0", 18),
         Value::dictionary({{"a", "b"}})},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NSPropertyListFormat format = 0;
        std::shared_ptr<NSError> error;
        auto value = NSPropertyListSerialization::propertyListWithData(NSData::fromString(row.text), 0, &format, &error);
        ASSERT_TRUE(value.has_value()) << (error ? error->description() : "");
        EXPECT_EQ(*value, row.expected);
        // Every row must report the old text form as its format.
        EXPECT_EQ(format, NSPropertyListOpenStepFormat);
    }
    // Six broken inputs: a missing ';', an unclosed brace, an unclosed parenthesis, an
    // unterminated string, unterminated data and a missing value; each must give an error.
    for (const char* bad : {"\"a\" = \"b\"", "{ a = b; ", "(a, b", "\"unterminated", "<01", "a = ;"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(readError(NSData::fromString(bad)), nullptr);
    }
}

// Every form reads a dictionary of many keys whole and in its order, and a key
// written twice keeps its first place with the last value.
TEST(NSPropertyListSerialization, ReadsDictionariesOfManyKeysInOrder) {
    // Builds the same dictionary three ways, as a Value, in old text form and in XML, with keys
    // from k49999 down to k0, so the expected order is descending and not sorted.
    constexpr int kKeys = 50000;
    Value many = Value::dictionary();
    std::string openStep = "{";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>";
    for (int i = kKeys; i-- > 0;) {
        const std::string key = "k" + std::to_string(i);
        many.set(key, Value(key));
        openStep += key + " = " + key + ";";
        xml += "<key>" + key + "</key><string>" + key + "</string>";
    }
    // k49999, the first key written, is written again at the end with "again"; the expected value
    // keeps it first but with the new value.
    const std::string first = "k" + std::to_string(kKeys - 1);
    openStep += first + " = again; }";
    xml += "<key>" + first + "</key><string>again</string></dict></plist>";
    Value expected = many;
    expected.set(first, Value("again"));

    struct Row {
        const char* name;
        NSData data;
        // Held by reference, so expected and many must outlive rows, as they do in this scope.
        const Value& expected;
    };
    const std::array<Row, 4> rows{{
        {"XML", NSData::fromString(xml), expected},
        {"old text form", NSData::fromString(openStep), expected},
        {"XML as written", *NSPropertyListSerialization::dataWithPropertyList(many, NSPropertyListXMLFormat_v1_0), many},
        {"binary as written", *NSPropertyListSerialization::dataWithPropertyList(many, NSPropertyListBinaryFormat_v1_0),
         many},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<NSError> error;
        auto value = NSPropertyListSerialization::propertyListWithData(row.data, 0, nullptr, &error);
        ASSERT_TRUE(value.has_value()) << (error ? error->description() : "");
        ASSERT_TRUE(value->isDictionary());
        // Key order is checked on its own, in addition to value equality.
        EXPECT_EQ(value->ifDictionary()->keys(), row.expected.ifDictionary()->keys());
        EXPECT_EQ(*value, row.expected);
    }
}

// A set is read member by member: a member equal to one read before (the
// same object again, another object of the same text, a number of another
// type) is dropped and the first kept, in the order of first reading; sets of
// many members, integers spaced by a table's size, read the same way.
TEST(NSPropertyListSerialization, ReadsASetKeepingTheFirstOfEqualMembers) {
    // Objects 0–6 are referenced in order, then object 0 a second time, then object 6. The
    // expected list keeps 1, the first "a", 2 and 2.5, and drops object 1 (the real 1.0), object
    // 2, the second "a" and the repeated object 0.
    std::vector<std::vector<uint8_t>> objects{binaryInteger(1), binaryReal(1.0), {0x09}, binaryShortText("a"),
                                              binaryShortText("a"), binaryInteger(2), binaryReal(2.5)};
    std::vector<uint32_t> refs{0, 1, 2, 3, 4, 5, 0, 6};
    Value expected = Value::array({1, "a", 2, 2.5});
    constexpr int64_t kSpaced = 3000;
    // 3000 integers, 65536, 131072 and so on up to 3000 × 65536, all distinct and all kept.
    for (int64_t i = 1; i <= kSpaced; ++i) {
        refs.push_back(uint32_t(objects.size()));
        objects.push_back(binaryInteger(i << 16));
        expected.append(i << 16);
    }
    // The same values as reals in reverse order, each equal to an integer already read, so all
    // 3000 are dropped and 4 + 3000 = 3004 members remain.
    for (int64_t i = kSpaced; i >= 1; --i) {
        refs.push_back(uint32_t(objects.size()));
        objects.push_back(binaryReal(double(i << 16)));
    }

    std::shared_ptr<NSError> error;
    auto value = NSPropertyListSerialization::propertyListWithData(binarySet(objects, refs), 0, nullptr, &error);
    ASSERT_TRUE(value.has_value()) << (error ? error->description() : "");
    ASSERT_TRUE(value->isSet());
    const std::vector<Value>& members = value->ifSet()->members();
    ASSERT_EQ(members.size(), expected.count());
    for (std::size_t i = 0; i < members.size(); ++i) {
        ASSERT_EQ(members[i], expected[i]) << i;
        // Types are compared too, so each kept member must be the integer read first and not a
        // later real of equal value.
        ASSERT_EQ(members[i].type(), expected[i].type()) << i;
    }
}

// How the XML form reads what its writer writes and what other writers write:
// numbers in every range, reals, dates, data broken into lines, references,
// CDATA, comments, empty elements and characters XML itself would not hold raw.
TEST(NSPropertyListSerialization, ReadsEveryValueOfTheXMLForm) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        std::string text;
        Value expected;
    };
    // 26 rows, each read through readXML, which also requires XML to be reported as the format.
    // Notable expectations: 0x10 reads as 16 but 010 as decimal 10; unsigned values above
    // INT64_MAX wrap, so 9223372036854775808 becomes INT64_MIN; dates keep whole seconds, so
    // 00:00:01.5 gives 1.0; CDATA is kept raw; and an entity declared but never used is harmless.
    const std::array<Row, 26> rows{{
        {"negative integer", xmlPlist("<integer>-42</integer>"), Value(int64_t(-42))},
        {"hexadecimal integer", xmlPlist("<integer>0x10</integer>"), Value(16)},
        {"leading zeros are decimal", xmlPlist("<integer>010</integer>"), Value(10)},
        {"base64 without its padding", xmlPlist("<data>AAH+/w</data>"),
         Value(NSData(std::vector<uint8_t>{0, 1, 0xFE, 0xFF}))},
        {"empty key element", xmlPlist("<dict><key/><string>e</string></dict>"), Value::dictionary({{"", "e"}})},
        {"processing instruction inside a text", xmlPlist("<string>a<?p x?>b</string>"), Value("ab")},
        {"byte-order mark", "\xEF\xBB\xBF" + xmlPlist("<true/>"), Value(true)},
        {"largest integer", xmlPlist("<integer>9223372036854775807</integer>"), Value(int64_t(INT64_MAX))},
        {"smallest integer", xmlPlist("<integer>-9223372036854775808</integer>"), Value(int64_t(INT64_MIN))},
        {"unsigned integers wrap into the signed range",
         xmlPlist("<array><integer>9223372036854775808</integer><integer>18446744073709551615</integer></array>"),
         Value::array({int64_t(INT64_MIN), int64_t(-1)})},
        {"integers with a sign or white space",
         xmlPlist("<array><integer>+5</integer><integer> 7 </integer><integer>\n-3\n</integer></array>"),
         Value::array({5, 7, -3})},
        {"reals", xmlPlist("<array><real>0.10000000000000001</real><real>-0.5</real><real>1e3</real>"
                           "<real> 2.5 </real><real>+infinity</real><real>-infinity</real></array>"),
         Value::array({0.1, -0.5, 1000.0, 2.5, infinity, -infinity})},
        {"dates in whole seconds",
         xmlPlist("<array><date>2001-01-01T00:00:00Z</date><date>2000-12-31T23:59:59Z</date>"
                  "<date>1932-12-13T20:45:52Z</date><date>2069-01-19T03:14:07Z</date>"
                  "<date>2001-01-01T00:00:01.5Z</date></array>"),
         Value::array({NSDate(0.0), NSDate(-1.0), NSDate(double(INT32_MIN)), NSDate(double(INT32_MAX)),
                       NSDate(1.0)})},
        {"data broken into lines",
         xmlPlist("<array><data>\n\tAAH+\n\t/w==\n\t</data><data>\n\t</data><data/></array>"),
         Value::array({NSData(std::vector<uint8_t>{0, 1, 0xFE, 0xFF}), NSData(), NSData()})},
        {"entity and character references",
         xmlPlist("<string>&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#128512;</string>"),
         Value("&<>\"'AB\xF0\x9F\x98\x80")},
        {"CDATA kept as written",
         xmlPlist("<array><string><![CDATA[x<&amp;>]]>z</string><string><![CDATA[]]></string></array>"),
         Value::array({"x<&amp;>z", ""})},
        {"comments and processing instructions skipped",
         xmlPlist("<!-- before --><array><!-- c --><string>a<!-- c -->b<!-- d -->c</string><?p?></array><!-- after -->"),
         Value::array({"abc"})},
        {"empty elements",
         xmlPlist("<array><string/><string></string><array/><dict/><true/><false></false><true></true></array>"),
         Value::array({"", "", Value::array(), Value::dictionary(), true, false, true})},
        {"white space kept in text", xmlPlist("<string> a \t b\n</string>"), Value(" a \t b\n")},
        {"line ends kept in text", xmlPlist("<dict><key>k\r\n</key><string>a\r\nb\rc</string></dict>"),
         Value::dictionary({{"k\r\n", "a\r\nb\rc"}})},
        {"control characters kept in text", xmlPlist("<string>a\x01\x1F\x7F\xEF\xBF\xBF]]&gt;</string>"),
         Value("a\x01\x1F\x7F\xEF\xBF\xBF]]>")},
        {"raw > in text", xmlPlist("<string>a>b</string>"), Value("a>b")},
        {"a key set twice keeps its first place and takes the last value",
         xmlPlist("<dict><key>a</key><string>1</string><key>b</key><true/><key>a</key><string>2</string>"
                  "<key></key><string>empty key</string></dict>"),
         Value::dictionary({{"a", "2"}, {"b", true}, {"", "empty key"}})},
        {"spaces inside tags and attributes",
         "<plist version='1.0' ><array ><string x=\"1\" >a</string ></array ></plist >",
         Value::array({"a"})},
        {"line ends of another system between elements",
         "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<plist version=\"1.0\">\r\n<dict>\r\n\t<key>a</key>\r\n"
         "\t<string>b</string>\r\n</dict>\r\n</plist>\r\n",
         Value::dictionary({{"a", "b"}})},
        {"internal subset declaring an entity left unused",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"hello\">]><plist><string>x</string></plist>",
         Value("x")},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<NSError> error;
        std::optional<Value> value = readXML(row.text, &error);
        ASSERT_TRUE(value.has_value()) << (error ? error->description() : "");
        EXPECT_EQ(*value, row.expected);
        // Dictionary rows also check the order of keys.
        if (row.expected.isDictionary()) {
            EXPECT_EQ(value->ifDictionary()->keys(), row.expected.ifDictionary()->keys());
        }
        // Rows whose expected array starts with a real require every element to come back as a
        // real, so 1e3 and +infinity are not read as integers.
        if (row.expected.isArray() && row.expected[0].isReal()) {
            for (const Value& element : *value->ifArray()) EXPECT_TRUE(element.isReal()) << element;
        }
    }
    // NaN is read outside the table because a NaN double never equals itself, so it is checked
    // with std::isnan; "3" in a real element must still read as the real 3.0.
    std::optional<Value> nan = readXML(xmlPlist("<array><real>nan</real><real>3</real></array>"));
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE((*nan)[0].isReal() && std::isnan((*nan)[0].doubleValue()));
    EXPECT_TRUE((*nan)[1].isReal());
    EXPECT_EQ((*nan)[1].doubleValue(), 3.0);
}

// What the XML writer writes reads back to the same value, characters that XML
// would not hold raw (line ends, controls, U+FFFE) included, as texts and as keys.
TEST(NSPropertyListSerialization, XMLReadsBackEveryTextItsWriterWrites) {
    // Texts with line ends, control characters, the non-characters U+FFFE and U+FFFF, markup,
    // white space only, the empty text, multibyte characters, and text that looks like references,
    // CDATA or comments.
    const std::array<std::string, 8> texts{{
        "line ends \r\n and \r and \n",
        "controls \x01\x08\x0B\x0C\x1B\x1F\x7F",
        "not characters \xEF\xBF\xBE\xEF\xBF\xBF",
        "markup <a href=\"x\">&amp;</a> ]]> '",
        " \t\n ",
        "",
        "caf\xC3\xA9 \xF0\x9F\x98\x80",
        "&#65; &lt; <![CDATA[x]]> <!-- c -->",
    }};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Each text appears as a key, as an array element and as a nested dictionary value, so
        // every place where the writer escapes text is covered.
        const Value original = Value::dictionary({{text, Value::array({text, Value::dictionary({{"k", text}})})}});
        std::optional<NSData> written =
            NSPropertyListSerialization::dataWithPropertyList(original, NSPropertyListXMLFormat_v1_0);
        ASSERT_TRUE(written.has_value());
        std::shared_ptr<NSError> error;
        // Reading through readXML also requires XML to come back as the format.
        std::optional<Value> back = readXML(written->toString(), &error);
        ASSERT_TRUE(back.has_value()) << (error ? error->description() : "");
        EXPECT_EQ(*back, original);
    }
}

// Documents that are not property lists, or not well formed, are refused as damaged.
TEST(NSPropertyListSerialization, RefusesDamagedXML) {
    struct Row {
        const char* name;
        std::string text;
    };
    // 41 rows: wrong document structure, misplaced keys and text, malformed integers, reals, dates
    // and base64, bad or unknown references, a reference to an entity of the internal subset,
    // unknown, prefixed or wrongly cased elements, and unbalanced tags.
    const std::array<Row, 41> rows{{
        {"no value", xmlPlist("")},
        {"empty root", "<?xml version=\"1.0\"?><plist/></plist>"},
        {"second value", xmlPlist("<true/><false/>")},
        {"root that is no plist", "<?xml version=\"1.0\"?><array/></plist>"},
        {"plist inside plist", xmlPlist("<plist><true/></plist>")},
        {"text after the root", xmlPlist("<true/>") + "junk"},
        {"key without a value at the end", xmlPlist("<dict><key>a</key></dict>")},
        {"key outside a dictionary", xmlPlist("<array><key>a</key></array>")},
        {"text inside true", xmlPlist("<true>x</true>")},
        {"integer with text after it", xmlPlist("<integer>12abc</integer>")},
        {"integer without digits", xmlPlist("<integer>-</integer>")},
        {"empty integer", xmlPlist("<integer/>")},
        {"integer beyond 64 bits", xmlPlist("<integer>18446744073709551616</integer>")},
        {"negative integer beyond 64 bits", xmlPlist("<integer>-9223372036854775809</integer>")},
        {"real without a number", xmlPlist("<real>abc</real>")},
        {"date that is no date", xmlPlist("<date>garbage</date>")},
        {"date out of its ranges", xmlPlist("<date>2001-13-40T25:61:61Z</date>")},
        {"date without its time", xmlPlist("<date>2001-01-01</date>")},
        {"data that is not base64", xmlPlist("<data>!!!</data>")},
        {"data in the URL alphabet", xmlPlist("<data>AAH-_w==</data>")},
        {"attribute without quotes", "<?xml version=\"1.0\"?><plist version=1.0><true/></plist>"},
        {"text beside the value", xmlPlist("x<string>a</string>")},
        {"value without a key", xmlPlist("<dict><string>a</string></dict>")},
        {"key followed by a key", xmlPlist("<dict><key>a</key><key>b</key><string>c</string></dict>")},
        {"text inside a dictionary", xmlPlist("<dict>junk<key>a</key><string>1</string></dict>")},
        {"text inside an array", xmlPlist("<array>junk<string>1</string></array>")},
        {"unknown entity", xmlPlist("<string>&bogus;</string>")},
        {"entity of the internal subset",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"hello\">]><plist><string>&e;</string></plist>"},
        {"bare ampersand", xmlPlist("<string>a&b</string>")},
        {"unfinished reference", xmlPlist("<string>&amp</string>")},
        {"empty character reference", xmlPlist("<string>&#x;</string>")},
        {"character reference to NUL", xmlPlist("<string>&#0;</string>")},
        {"character reference beyond Unicode", xmlPlist("<string>&#1114112;</string>")},
        {"element inside a string", xmlPlist("<string>a<b/>c</string>")},
        {"element inside a key", xmlPlist("<dict><key>a<x/></key><string>1</string></dict>")},
        {"unknown element", xmlPlist("<array><foo/></array>")},
        {"element names are case-sensitive", xmlPlist("<TRUE/>")},
        {"prefixed element", xmlPlist("<x:string>a</x:string>")},
        {"mismatched end tag", xmlPlist("<array><string>a</array>")},
        {"unclosed array", xmlPlist("<array><string>a</string>")},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<NSError> error;
        // readXML checks the format only on success, so here only the missing value and the
        // corrupt-read code are checked.
        EXPECT_FALSE(readXML(row.text, &error).has_value());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
    }
}
