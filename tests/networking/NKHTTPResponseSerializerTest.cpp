/*
 * Tests the response serializers: the base one that hands back the raw body, and the XML-parser,
 * JSON, property-list, image and compound ones built on it. Each test builds a response with the
 * response helper and runs validateResponse or responseObjectForResponse on it. It then checks the
 * object returned and the error in NetkitErrorDomain, with its userInfo and any underlying error.
 * Later tests check that copy and keyed archiving keep each class and its settings, and how an
 * archive with odd acceptable status codes is read back. The last test uses RecordingCoder to
 * check which keys and kinds each class writes, and in what order.
 */
#include "networking/http/NKHTTPResponseSerializer.h"

#include <gtest/gtest.h>

#include <array>

#include "networking/http/NKCompoundResponseSerializer.h"
#include "networking/http/NKImageResponseSerializer.h"
#include "networking/http/NKJSONResponseSerializer.h"
#include "networking/http/NKPropertyListResponseSerializer.h"
#include "networking/http/NKXMLParserResponseSerializer.h"
#include "networking/http/NetkitErrors.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSXMLParser.h"
#include "tests/networking/RecordingCoder.h"

namespace {

// Builds an HTTP/1.1 response for a fixed loopback URL with the given status. An empty contentType
// leaves the Content-Type header out entirely rather than sending an empty one.
std::shared_ptr<NSHTTPURLResponse> response(long status, const std::string& contentType) {
    HTTPHeaderFields fields;
    if (!contentType.empty()) fields.set("Content-Type", contentType);
    return std::make_shared<NSHTTPURLResponse>(NSURL::URLWithString("http://127.0.0.1/r"), status, "HTTP/1.1", fields);
}

// Archives object with NSKeyedArchiver and decodes it again, adding a test failure with the
// error's description if decoding reports one. The decoded value is returned either way, so
// callers still check it for null.
Value roundTrip(const Value& object) {
    std::shared_ptr<NSError> error;
    Value decoded = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(object), &error);
    EXPECT_FALSE(error) << (error ? error->description() : "");
    return decoded;
}

// The set 200 through 299, which the tests below expect wherever no other codes were set or read.
// The loop stops before 300, so 300 itself is left out.
std::set<long> successCodes() {
    std::set<long> codes;
    for (long code = 200; code < 300; ++code) codes.insert(code);
    return codes;
}

// Writes a serializer archive by hand, as damaged or older archives may hold it.
class HandWrittenSerializer : public NSObject, public NSCoding {
public:
    // write_ is the whole encoding: whatever keys the callback puts into the coder are all the
    // archive holds under this class name.
    explicit HandWrittenSerializer(std::function<void(NSCoder&)> write) : write_(std::move(write)) {}
    // Reporting the base serializer's class name makes the unarchiver build an
    // NKHTTPResponseSerializer from the hand-written keys, as the damaged-archive test expects.
    std::string classNameForCoder() const override { return "NKHTTPResponseSerializer"; }
    void encodeWithCoder(NSCoder& coder) const override { write_(coder); }

private:
    std::function<void(NSCoder&)> write_;
};

}  // namespace

// Each row sends one response through validateResponse and then responseObjectForResponse. As the
// descriptions show, -1011 marks an unacceptable status and -1016 an unacceptable content type. In
// the last row both checks fail, and the status error comes out on top with the type error as its
// underlying error.
TEST(NKHTTPResponseSerializer, XMLSerializerAcceptanceTable) {
    struct Row {
        const char* name;
        long status;
        const char* type;
        const char* body;
        bool valid;
        long errorCode;       // 0: no error
        long underlyingCode;  // 0: none
        bool parser;
        const char* description;
    };
    // The 204 row fails validation yet gets no error and still a parser. The 404 and 300 rows also
    // get a parser along with their error. Only an unacceptable type, as in the html rows, takes
    // the parser away.
    const std::array rows{
        Row{"xml 200", 200, "application/xml", "<a/>", true, 0, 0, true, ""},
        Row{"text/xml 299", 299, "text/xml; charset=utf-8", "<a/>", true, 0, 0, true, ""},
        Row{"204 with empty plain body", 204, "text/plain", "", false, 0, 0, true, ""},
        Row{"404 xml", 404, "application/xml", "<a/>", false, -1011, 0, true, "Request failed: not found (404)"},
        Row{"300 xml", 300, "application/xml", "<a/>", false, -1011, 0, true, "Request failed: multiple choices (300)"},
        Row{"html 200", 200, "text/html", "<p/>", false, -1016, 0, false,
            "Request failed: unacceptable content-type: text/html"},
        Row{"html 500", 500, "text/html", "oops", false, -1011, -1016, false,
            "Request failed: internal server error (500)"},
    };
    auto serializer = NKXMLParserResponseSerializer::serializer();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = response(row.status, row.type);
        const NSData body = NSData::fromString(row.body);
        std::shared_ptr<NSError> validation;
        // Validation is checked on its own first, then the full path. Separate error slots keep
        // one call's error from hiding the other's.
        EXPECT_EQ(serializer->validateResponse(reply, body, &validation), row.valid);
        std::shared_ptr<NSError> error;
        const Value object = serializer->responseObjectForResponse(reply, body, &error);
        EXPECT_EQ(object.objectAs<NSXMLParser>() != nullptr, row.parser);
        if (row.parser) {
            // The parser is built over the exact body bytes, checked by comparing its data with
            // body.
            EXPECT_EQ(object.objectAs<NSXMLParser>()->data(), body);
        }
        // ASSERT rather than EXPECT, because the lines after it dereference the error and must not
        // run if it is missing.
        ASSERT_EQ(error != nullptr, row.errorCode != 0);
        if (!error) continue;
        EXPECT_EQ(error->domain(), NetkitErrorDomain);
        EXPECT_EQ(error->code(), row.errorCode);
        EXPECT_EQ(error->localizedDescription(), row.description);
        // Every error carries the failing response and its URL in userInfo, so a caller can tell
        // which reply failed.
        EXPECT_EQ(error->userInfo()[NetkitOperationFailingURLResponseErrorKey].objectAs<NSHTTPURLResponse>(), reply);
        EXPECT_EQ(error->userInfo()[NSURLErrorFailingURLErrorKey].objectAs<NSURL>(), reply->URL());
        if (row.underlyingCode) {
            ASSERT_TRUE(error->underlyingError());
            EXPECT_EQ(error->underlyingError()->code(), row.underlyingCode);
        } else {
            EXPECT_FALSE(error->underlyingError());
        }
    }
}

// The base serializer has no content-type filter, so even a 500 with text/html gives the body back
// as data. The status is still reported as -1011 beside it.
TEST(NKHTTPResponseSerializer, BaseSerializerReturnsTheDataWhateverTheStatus) {
    auto serializer = NKHTTPResponseSerializer::serializer();
    EXPECT_FALSE(serializer->acceptableContentTypes());
    std::shared_ptr<NSError> error;
    EXPECT_EQ(serializer->responseObjectForResponse(response(500, "text/html"), NSData::fromString("x"), &error),
              Value(NSData::fromString("x")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1011);

    // Clearing the codes with nullopt turns the status check off, so a 503 then validates.
    serializer->setAcceptableStatusCodes(std::nullopt);
    EXPECT_TRUE(serializer->validateResponse(response(503, "text/html"), NSData::fromString("x")));
    // A plain NSURLResponse, not an HTTP one, has no status code. The JSON serializer validates it
    // even though its type is text/html.
    auto plain = std::make_shared<NSURLResponse>(NSURL::URLWithString("file:///x"), "text/html", 1, std::nullopt);
    EXPECT_TRUE(NKJSONResponseSerializer::serializer()->validateResponse(plain, NSData::fromString("x")));
    // A null response with no data also validates.
    EXPECT_TRUE(serializer->validateResponse(nullptr, std::nullopt));
}

// A body is first turned into text in the response's charset and then parsed as JSON. A blank or
// empty body gives a null value with no error.
TEST(NKHTTPResponseSerializer, JSONSerializerDecodesTextThenJSON) {
    auto serializer = NKJSONResponseSerializer::serializer();
    struct Row {
        const char* name;
        long status;
        const char* type;
        std::string body;
        Value expected;
        long errorCode;
    };
    // In the charset row, the two body bytes are read as ISO-8859-1, so they become two characters
    // rather than one UTF-8 character. The 404 row shows that a bad status still gets its body
    // decoded, with -1011 reported beside it.
    const std::array rows{
        Row{"object", 200, "application/json", "{\"a\":[1,2]}", Value::dictionary({{"a", Value::array({1, 2})}}), 0},
        Row{"single space", 200, "application/json", " ", Value(), 0},
        Row{"empty body", 200, "text/json", "", Value(), 0},
        Row{"named character set", 200, "application/json; charset=iso-8859-1", "[\"\xC3\xA9\"]",
            Value::array({"Ã©"}), 0},
        Row{"html error page", 500, "text/html", "<html/>", Value(), -1011},
        Row{"error reply still decoded", 404, "text/javascript", "{\"e\":1}", Value::dictionary({{"e", 1}}), -1011},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<NSError> error;
        EXPECT_EQ(serializer->responseObjectForResponse(response(row.status, row.type), NSData::fromString(row.body), &error),
                  row.expected);
        EXPECT_EQ(error ? error->code() : 0, row.errorCode);
    }
    // Bad JSON under a 404: the parse error in NSCocoaErrorDomain is on top and the -1011 status
    // error sits under it. This is the reverse of the status-over-type layering in the XML table.
    std::shared_ptr<NSError> error;
    EXPECT_TRUE(serializer->responseObjectForResponse(response(404, "application/json"), NSData::fromString("{bad"), &error)
                    .isNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->code(), -1011);
}

TEST(NKHTTPResponseSerializer, PropertyListSerializerReadsEitherForm) {
    auto serializer = NKPropertyListResponseSerializer::serializer();
    const Value plist = Value::dictionary({{"k", "v"}});
    // The same dictionary written in XML form and in binary form decodes back to itself, so
    // reading does not depend on which form was sent.
    for (auto format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        SCOPED_TRACE(format);
        auto data = NSPropertyListSerialization::dataWithPropertyList(plist, format);
        EXPECT_EQ(serializer->responseObjectForResponse(response(200, "application/x-plist"), data), plist);
    }
    std::shared_ptr<NSError> error;
    // Bytes that cannot be read as a property list give a null value and an error.
    EXPECT_TRUE(serializer->responseObjectForResponse(response(200, "application/x-plist"), NSData::fromString("bplist00\x01\x02"),
                                                      &error)
                    .isNull());
    EXPECT_TRUE(error);
    // acceptablePathExtensions is asked of the class, not of an instance.
    EXPECT_EQ(NKPropertyListResponseSerializer::acceptablePathExtensions(), (std::set<std::string>{"plist"}));
}

// The compound serializer tries its serializers in order. For application/json the XML one refuses
// the type, so the JSON one answers and no error reaches the caller.
TEST(NKHTTPResponseSerializer, CompoundTakesTheFirstSerializerThatGivesAnObject) {
    auto compound = NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
        {NKXMLParserResponseSerializer::serializer(), NKJSONResponseSerializer::serializer()});
    std::shared_ptr<NSError> error;
    EXPECT_EQ(compound->responseObjectForResponse(response(200, "application/json"), NSData::fromString("[1]"), &error),
              Value::array({1}));
    EXPECT_FALSE(error);
    // For application/xml the first serializer already gives an object, so the XML parser is
    // returned.
    EXPECT_TRUE(compound->responseObjectForResponse(response(200, "application/xml"), NSData::fromString("<a/>"))
                    .objectAs<NSXMLParser>());
    // Nobody takes it: the plain serializer's answer, the data itself.
    EXPECT_EQ(compound->responseObjectForResponse(response(200, "text/plain"), NSData::fromString("t")),
              Value(NSData::fromString("t")));
}

// A copy is checked for its class and its own settings.
TEST(NKHTTPResponseSerializer, CopiesKeepTheirClassAndOnlyTheirOwnSettings) {
    auto base = NKHTTPResponseSerializer::serializer();
    base->setAcceptableContentTypes(std::set<std::string>{"a/b"});
    // The base copy carries the acceptable content types that were set.
    EXPECT_EQ(base->copy()->acceptableContentTypes(), base->acceptableContentTypes());

    auto json = NKJSONResponseSerializer::serializerWithReadingOptions(NSJSONReadingFragmentsAllowed);
    json->setAcceptableContentTypes(std::set<std::string>{"a/b"});
    auto jsonCopy = std::dynamic_pointer_cast<NKJSONResponseSerializer>(json->copy());
    ASSERT_TRUE(jsonCopy);
    // The JSON copy keeps its reading options. Its acceptable types still include
    // application/json, not only the a/b set on the original.
    EXPECT_EQ(jsonCopy->readingOptions(), NSJSONReadingFragmentsAllowed);
    EXPECT_EQ(jsonCopy->acceptableContentTypes()->count("application/json"), 1u);

    // Copying the XML serializer gives back an XML serializer, not the base class.
    EXPECT_TRUE(std::dynamic_pointer_cast<NKXMLParserResponseSerializer>(NKXMLParserResponseSerializer::serializer()->copy()));
}

TEST(NKHTTPResponseSerializer, ArchivesKeepTheClassTheAcceptableSetsAndTheClassSettings) {
    auto base = NKHTTPResponseSerializer::serializer();
    base->setAcceptableStatusCodes(std::set<long>{200, 204});
    // roundTrip must rebuild the exact class named in the archive, checked through objectAs and
    // className.
    auto back = roundTrip(Value(base)).objectAs<NKHTTPResponseSerializer>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->className(), "NKHTTPResponseSerializer");
    EXPECT_EQ(back->acceptableStatusCodes(), (std::set<long>{200, 204}));
    EXPECT_FALSE(back->acceptableContentTypes());

    auto json = NKJSONResponseSerializer::serializerWithReadingOptions(NSJSONReadingFragmentsAllowed);
    // nullopt codes survive archiving as no check at all, which is different from the default 200
    // to 299 set.
    json->setAcceptableStatusCodes(std::nullopt);
    json->setAcceptableContentTypes(std::set<std::string>{"application/vnd.cards+json"});
    auto jsonBack = roundTrip(Value(json)).objectAs<NKJSONResponseSerializer>();
    ASSERT_TRUE(jsonBack);
    EXPECT_EQ(jsonBack->readingOptions(), NSJSONReadingFragmentsAllowed);
    EXPECT_FALSE(jsonBack->acceptableStatusCodes());
    EXPECT_EQ(jsonBack->acceptableContentTypes(), (std::set<std::string>{"application/vnd.cards+json"}));

    auto plist = NKPropertyListResponseSerializer::serializerWithFormat(NSPropertyListBinaryFormat_v1_0,
                                                                        NSPropertyListMutableContainers);
    auto plistBack = roundTrip(Value(plist)).objectAs<NKPropertyListResponseSerializer>();
    ASSERT_TRUE(plistBack);
    EXPECT_EQ(plistBack->format(), NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(plistBack->readOptions(), NSPropertyListMutableContainers);
    // Codes that were never set come back as the default 200 to 299 set, alongside the class's own
    // format and read options.
    EXPECT_EQ(plistBack->acceptableStatusCodes(), successCodes());

    // The compound serializer archives its serializers as objects. Each comes back in the same
    // order as its own class, with that class's default types.
    auto compound = NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
        {NKXMLParserResponseSerializer::serializer(), NKJSONResponseSerializer::serializer()});
    auto compoundBack = roundTrip(Value(compound)).objectAs<NKCompoundResponseSerializer>();
    ASSERT_TRUE(compoundBack);
    ASSERT_EQ(compoundBack->responseSerializers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<NKXMLParserResponseSerializer>(compoundBack->responseSerializers()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<NKJSONResponseSerializer>(compoundBack->responseSerializers()[1]));
    EXPECT_EQ(compoundBack->responseSerializers()[0]->acceptableContentTypes(),
              (std::set<std::string>{"application/xml", "text/xml"}));
}

TEST(NKHTTPResponseSerializer, DamagedAcceptableSetsInAnArchiveKeepTheInitialOnes) {
    struct Case {
        const char* name;
        std::function<void(NSCoder&)> write;
        std::optional<std::set<long>> codes;
    };
    // Only nil, read as no check, or an array of numbers, read as a set, replaces the initial
    // codes. A string, a set holding a non-number, or no key at all leaves the 200 to 299 default.
    const std::array<Case, 5> cases{{
        {"codes archived as nil accept every status", [](NSCoder& coder) { coder.encodeObject(Value(), "acceptableStatusCodes"); },
         std::nullopt},
        {"codes archived as an array", [](NSCoder& coder) { coder.encodeObject(Value::array({200, 201}), "acceptableStatusCodes"); },
         std::set<long>{200, 201}},
        {"codes of another kind", [](NSCoder& coder) { coder.encodeObject(Value("200-299"), "acceptableStatusCodes"); },
         successCodes()},
        {"a member of another kind", [](NSCoder& coder) { coder.encodeObject(Value::set({200, "x"}), "acceptableStatusCodes"); },
         successCodes()},
        {"no codes at all", [](NSCoder&) {}, successCodes()},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto back = roundTrip(Value(std::make_shared<HandWrittenSerializer>(row.write))).objectAs<NKHTTPResponseSerializer>();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->acceptableStatusCodes(), row.codes);
        // No case writes content types, so they stay unset whatever happened to the codes.
        EXPECT_FALSE(back->acceptableContentTypes());
    }
}

// RecordingCoder notes each key and value kind written, in order. Every class writes the two base
// keys first and its own keys after them.
TEST(NKHTTPResponseSerializer, ArchiveLayoutOfEachClass) {
    using Kind = RecordingCoder::Kind;
    struct Case {
        const char* name;
        std::shared_ptr<NKHTTPResponseSerializer> serializer;
        std::vector<std::pair<std::string, Kind>> layout;
    };
    const std::vector<std::pair<std::string, Kind>> base{{"acceptableStatusCodes", Kind::Object},
                                                         {"acceptableContentTypes", Kind::Object}};
    // with appends a class's own keys after the two base keys, which is the order the test
    // requires.
    auto with = [&](std::vector<std::pair<std::string, Kind>> own) {
        auto layout = base;
        layout.insert(layout.end(), own.begin(), own.end());
        return layout;
    };
    const std::array<Case, 6> cases{{
        {"plain", NKHTTPResponseSerializer::serializer(), base},
        {"JSON", NKJSONResponseSerializer::serializer(), with({{"readingOptions", Kind::Integer}})},
        {"XML parser", NKXMLParserResponseSerializer::serializer(), base},
        {"property list", NKPropertyListResponseSerializer::serializer(),
         with({{"format", Kind::Integer}, {"readOptions", Kind::Integer}})},
        {"image", NKImageResponseSerializer::serializer(),
         with({{"imageScale", Kind::Object}, {"automaticallyInflatesResponseImage", Kind::Bool}})},
        {"compound", NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers({}),
         with({{"responseSerializers", Kind::Object}})},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingCoder coder;
        row.serializer->encodeWithCoder(coder);
        std::vector<std::pair<std::string, Kind>> written;
        for (const auto& entry : coder.entries()) written.emplace_back(entry.key, entry.kind);
        // The comparison covers order as well as content, so writing the same keys in another
        // order fails.
        EXPECT_EQ(written, row.layout);
    }
}
