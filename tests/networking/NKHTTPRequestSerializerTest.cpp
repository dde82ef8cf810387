/*
 * Tests the HTTP request serializer and its JSON and property-list subclasses. The tests cover how
 * parameters become a query string or a body depending on the method, which default header fields
 * come from the host environment, how authorization fields are set, and what copying and keyed
 * archiving carry over. The fixture pins preferred languages, application identity and screen
 * scale before each test and resets them after, so the default Accept-Language and User-Agent
 * values are predictable. Most tests run table rows through one serializer under SCOPED_TRACE, so
 * a failure names its row. A counting subclass checks that every build goes through the
 * overridable steps and that copy keeps the dynamic type.
 */
#include "networking/http/NKHTTPRequestSerializer.h"

#include <gtest/gtest.h>

#include <array>

#include "networking/http/NKHostEnvironment.h"
#include "networking/http/NKJSONRequestSerializer.h"
#include "networking/http/NKMultipartBodyStream.h"
#include "networking/http/NKMultipartFormData.h"
#include "networking/http/NKPropertyListRequestSerializer.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/UIGraphics.h"
#include "tests/networking/RecordingCoder.h"

namespace {

// Archives the object with the keyed archiver and decodes it straight back. An unarchiving error
// fails the test without stopping it, and the decoded value is still returned, so each caller's
// ASSERT_TRUE catches a null result.
Value roundTrip(const Value& object) {
    std::shared_ptr<NSError> error;
    Value decoded = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(object), &error);
    EXPECT_FALSE(error) << (error ? error->description() : "");
    return decoded;
}

std::string bodyText(const std::shared_ptr<NSURLRequest>& request) {
    return request->HTTPBody() ? request->HTTPBody()->toString() : std::string("<none>");
}

// Pins the host's languages and identity for the serializer's default fields.
class NKHTTPRequestSerializerTest : public ::testing::Test {
protected:
    // A serializer made after these calls picks the values up. Languages en and fr give "en;q=1,
    // fr;q=0.9", and scale 2 gives "Scale/2.00" in the User-Agent.
    void SetUp() override {
        NKHostEnvironment::setPreferredLanguages(std::vector<std::string>{"en", "fr"});
        NKHostEnvironment::setApplicationIdentity("Quindara", "1.2", "iPad", "6.1");
        UIGraphicsSetMainScreenScale(2);
    }
    // Returns every host value to unset and the scale to 1, so one test's settings cannot leak
    // into the next.
    void TearDown() override {
        NKHostEnvironment::setPreferredLanguages(std::nullopt);
        NKHostEnvironment::setApplicationIdentity(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        UIGraphicsSetMainScreenScale(1);
    }
};

// Counts calls to the two overridable build steps and tags every request it builds with
// X-Subclass. Tests can then see whether the base class reaches these steps through virtual
// dispatch or calls its own versions directly.
class CountingSerializer : public NKHTTPRequestSerializer {
public:
    std::shared_ptr<NSMutableURLRequest> requestWithMethod(const std::string& method, const std::string& URLString,
                                                           const Value& parameters,
                                                           std::shared_ptr<NSError>* error = nullptr) override {
        ++requestCalls;
        // The base request is built first and the tag is added afterwards, so the tag lands on
        // whatever the base step produced.
        auto request = NKHTTPRequestSerializer::requestWithMethod(method, URLString, parameters, error);
        request->setValue(std::string("yes"), "X-Subclass");
        return request;
    }
    std::shared_ptr<NSMutableURLRequest> requestBySerializingRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                     const Value& parameters,
                                                                     std::shared_ptr<NSError>* error = nullptr) override {
        ++serializeCalls;
        return NKHTTPRequestSerializer::requestBySerializingRequest(request, parameters, error);
    }
    int requestCalls = 0;
    int serializeCalls = 0;

protected:
    // Overriding this factory hook is what lets copy() return a CountingSerializer, which the
    // subclass test checks.
    std::shared_ptr<NKHTTPRequestSerializer> newInstance() const override {
        return std::make_shared<CountingSerializer>();
    }
};

}  // namespace

// Seven languages go in but only the first six come out, with quality falling by 0.1 from 1 to
// 0.5.
TEST_F(NKHTTPRequestSerializerTest, AcceptLanguageListsAtMostSixLanguagesWithFallingQuality) {
    EXPECT_EQ(NKAcceptLanguageHeaderValue({"en", "fr", "de", "ja", "es", "it", "pt"}),
              "en;q=1, fr;q=0.9, de;q=0.8, ja;q=0.7, es;q=0.6, it;q=0.5");
    EXPECT_EQ(NKHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("Accept-Language"), "en;q=1, fr;q=0.9");
    // An empty language list still yields the field, with an empty value, because the comparison
    // is against "" rather than an absent value.
    NKHostEnvironment::setPreferredLanguages(std::vector<std::string>{});
    EXPECT_EQ(NKHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("Accept-Language"), "");
}

// A non-ASCII application name is reduced to ASCII: accents are dropped and Cyrillic letters
// become Latin, so "Café Жук" turns into "Cafe Zuk".
TEST_F(NKHTTPRequestSerializerTest, UserAgentNamesApplicationDeviceAndScaleInASCII) {
    EXPECT_EQ(NKHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("User-Agent"),
              "Quindara/1.2 (iPad; iOS 6.1; Scale/2.00)");
    NKHostEnvironment::setApplicationIdentity("Café Жук", "1.2", "iPad", "6.1");
    EXPECT_EQ(NKHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("User-Agent"),
              "Cafe Zuk/1.2 (iPad; iOS 6.1; Scale/2.00)");
}

// For methods that encode parameters in the URI, parameters go into the URL and never into a body
// or a Content-Type field.
TEST_F(NKHTTPRequestSerializerTest, ParametersOfURIMethodsBecomeTheQueryString) {
    struct Row {
        const char* name;
        const char* method;
        const char* URL;
        Value parameters;
        const char* expected;
    };
    // Worked cases: "A" sorts before "b" regardless of case. A nested dictionary becomes bracketed
    // names, and each array element repeats the name with "[]". A null value leaves the bare key.
    // An empty dictionary still appends "?", while absent parameters leave the URL unchanged. true
    // is written as 1.
    const std::array rows{
        Row{"keys sorted without regard to case", "GET", "http://h/p",
            Value::dictionary({{"b", 1}, {"A", "x y"}}), "http://h/p?A=x%20y&b=1"},
        Row{"nested dictionary and array", "GET", "http://h/p",
            Value::dictionary({{"user", Value::dictionary({{"tags", Value::array({"a", "b"})}, {"name", "n"}})}}),
            "http://h/p?user[name]=n&user[tags][]=a&user[tags][]=b"},
        Row{"null value is a field alone", "GET", "http://h/p", Value::dictionary({{"k", Value()}}), "http://h/p?k"},
        Row{"reserved characters escaped", "GET", "http://h/p", Value::dictionary({{"v", "a&b=c/d"}}),
            "http://h/p?v=a%26b%3Dc%2Fd"},
        Row{"field names escaped but brackets and dots kept", "GET", "http://h/p",
            Value::dictionary({{"a b:c.d[]", "+"}}), "http://h/p?a%20b%3Ac.d[]=%2B"},
        Row{"non-ASCII text as UTF-8 escapes", "GET", "http://h/p", Value::dictionary({{"q", "é"}}),
            "http://h/p?q=%C3%A9"},
        Row{"set members under the key itself", "GET", "http://h/p", Value::dictionary({{"s", Value::set({1, 2})}}),
            "http://h/p?s=1&s=2"},
        Row{"numbers and booleans as text", "DELETE", "http://h/p",
            Value::dictionary({{"f", 1.5}, {"t", true}}), "http://h/p?f=1.5&t=1"},
        Row{"existing query continues with &", "GET", "http://h/p?x=1", Value::dictionary({{"a", 1}}),
            "http://h/p?x=1&a=1"},
        Row{"method in lower case", "get", "http://h/p", Value::dictionary({{"a", 1}}), "http://h/p?a=1"},
        Row{"HEAD too", "HEAD", "http://h/p", Value::dictionary({{"a", 1}}), "http://h/p?a=1"},
        Row{"empty dictionary appends a bare ?", "GET", "http://h/p", Value::dictionary(), "http://h/p?"},
        Row{"no parameters leave the URL alone", "GET", "http://h/p", Value(), "http://h/p"},
    };
    auto serializer = NKHTTPRequestSerializer::serializer();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // No error pointer is passed, so the default nullptr path is what these rows exercise.
        auto request = serializer->requestWithMethod(row.method, row.URL, row.parameters);
        ASSERT_TRUE(request && request->URL());
        EXPECT_EQ(request->URL()->absoluteString(), row.expected);
        EXPECT_FALSE(request->HTTPBody().has_value());
        // No Content-Type is added for query-string methods, even though parameters were encoded.
        EXPECT_FALSE(request->valueForHTTPHeaderField("Content-Type").has_value());
    }
}

// POST, PUT and PATCH put the encoded parameters in the body. The URL stays unchanged and the
// method is kept as given.
TEST_F(NKHTTPRequestSerializerTest, ParametersOfBodyMethodsBecomeAFormBody) {
    struct Row {
        const char* name;
        const char* method;
        Value parameters;
        const char* body;
        bool formType;
    };
    // In the first row the keys "b" and "a" are given out of order and come back sorted as
    // "a=1&b=x%20y", with the space escaped as %20.
    const std::array rows{
        Row{"pairs", "POST", Value::dictionary({{"b", "x y"}, {"a", 1}}), "a=1&b=x%20y", true},
        Row{"PUT", "PUT", Value::dictionary({{"a", 1}}), "a=1", true},
        Row{"PATCH", "PATCH", Value::dictionary({{"a", 1}}), "a=1", true},
        Row{"empty dictionary gives an empty body", "POST", Value::dictionary(), "", true},
        Row{"no parameters leave body and type alone", "POST", Value(), "<none>", false},
    };
    auto serializer = NKHTTPRequestSerializer::serializer();
    // A serializer-wide text/plain is preset. Every row with parameters, even an empty dictionary,
    // replaces it with the form type. The row with no parameters keeps it, so the form type is set
    // only when there is something to encode.
    serializer->setValue(std::string("text/plain"), "Content-Type");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto request = serializer->requestWithMethod(row.method, "http://h/p", row.parameters);
        EXPECT_EQ(request->URL()->absoluteString(), "http://h/p");
        EXPECT_EQ(request->HTTPMethod(), row.method);
        EXPECT_EQ(bodyText(request), row.body);
        EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"),
                  row.formType ? "application/x-www-form-urlencoded; charset=utf-8" : "text/plain");
        // The serializer's default fields are copied into each request it builds.
        EXPECT_EQ(request->valueForHTTPHeaderField("User-Agent"), "Quindara/1.2 (iPad; iOS 6.1; Scale/2.00)");
    }
}

// Header names match without regard to case. The lowercase "user-agent" already on the request
// stops the default User-Agent from replacing it, while fields the request lacks, such as
// Accept-Language, are filled in.
TEST_F(NKHTTPRequestSerializerTest, RequestKeepsTheFieldsItAlreadyCarries) {
    auto original = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString("http://h/p"));
    original->setValue(std::string("Mine/1"), "user-agent");
    auto request = NKHTTPRequestSerializer::serializer()->requestBySerializingRequest(original, Value());
    EXPECT_EQ(request->valueForHTTPHeaderField("User-Agent"), "Mine/1");
    EXPECT_EQ(request->valueForHTTPHeaderField("Accept-Language"), "en;q=1, fr;q=0.9");
    // The serializer returns a distinct request object rather than the one passed in.
    EXPECT_NE(request.get(), original.get());
}

TEST_F(NKHTTPRequestSerializerTest, AuthorizationFields) {
    struct Row {
        const char* name;
        const char* user;
        const char* password;
        const char* expected;
    };
    // Each expected value is the Basic scheme followed by the encoded "user:password" text. The
    // rows show that an empty password still includes the colon and that non-ASCII names are
    // encoded from their UTF-8 bytes.
    const std::array rows{
        Row{"plain", "user", "pass", "Basic dXNlcjpwYXNz"},
        Row{"empty password keeps the colon", "user", "", "Basic dXNlcjo="},
        Row{"non-ASCII from UTF-8 bytes", "ü", "pä", "Basic w7w6cMOk"},
    };
    auto serializer = NKHTTPRequestSerializer::serializer();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each call replaces the field set by the previous row on the same serializer, so every
        // row sees only its own credentials.
        serializer->setAuthorizationHeaderFieldWithUsername(row.user, row.password);
        EXPECT_EQ(serializer->requestWithMethod("GET", "http://h/", Value())->valueForHTTPHeaderField("Authorization"),
                  row.expected);
    }
    // The token form wraps the token in quotes after "token=".
    serializer->setAuthorizationHeaderFieldWithToken("abc");
    EXPECT_EQ(serializer->valueForHTTPHeaderField("Authorization"), "Token token=\"abc\"");
    // After clearing, requests carry no Authorization field at all, not an empty one.
    serializer->clearAuthorizationHeader();
    EXPECT_FALSE(serializer->requestWithMethod("GET", "http://h/", Value())->valueForHTTPHeaderField("Authorization"));
}

// A custom block receives the request and parameters, and the string it returns becomes the query.
// Setting a style afterwards discards the block and returns to the standard encoding.
TEST_F(NKHTTPRequestSerializerTest, CustomQueryStringBlockReplacesTheEncodingUntilAStyleIsSet) {
    auto serializer = NKHTTPRequestSerializer::serializer();
    serializer->setQueryStringSerializationWithBlock(
        [](const std::shared_ptr<NSURLRequest>&, const Value& parameters, std::shared_ptr<NSError>* error) {
            // The error the block sets reaches the caller, yet a request is still returned.
            if (error) *error = NSError::errorWithDomain("custom", 7);
            // Two parameters make count() equal 2, so the query becomes "n=2".
            return std::optional<std::string>("n=" + std::to_string(parameters.count()));
        });
    std::shared_ptr<NSError> error;
    auto request = serializer->requestWithMethod("GET", "http://h/p", Value::dictionary({{"a", 1}, {"b", 2}}), &error);
    EXPECT_EQ(request->URL()->absoluteString(), "http://h/p?n=2");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "custom");
    serializer->setQueryStringSerializationWithStyle(NKHTTPRequestQueryStringDefaultStyle);
    EXPECT_EQ(serializer->requestWithMethod("GET", "http://h/p", Value::dictionary({{"a", 1}}))->URL()->absoluteString(),
              "http://h/p?a=1");
}

// The unescaped space makes the URL unparsable. The serializer still returns a request, just
// without a URL, instead of returning null.
TEST_F(NKHTTPRequestSerializerTest, UnparsableURLGivesARequestWithoutURL) {
    auto request = NKHTTPRequestSerializer::serializer()->requestWithMethod("GET", "http://h/a b", Value());
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->URL());
}

// Each build, plain or multipart, calls both overridden steps once, so both counters go from 1 to
// 2.
TEST_F(NKHTTPRequestSerializerTest, SubclassStepsAreUsedByEveryBuild) {
    auto serializer = std::make_shared<CountingSerializer>();
    auto plain = serializer->requestWithMethod("GET", "http://h/p", Value::dictionary({{"a", 1}}));
    EXPECT_EQ(serializer->requestCalls, 1);
    EXPECT_EQ(serializer->serializeCalls, 1);
    auto multipart = serializer->multipartFormRequestWithMethod("POST", "http://h/p", Value::dictionary({{"a", 1}}),
                                                                nullptr);
    EXPECT_EQ(serializer->requestCalls, 2);
    EXPECT_EQ(serializer->serializeCalls, 2);
    // The X-Subclass tag on the multipart request shows that the overridden step's result is what
    // the multipart build uses.
    EXPECT_EQ(multipart->valueForHTTPHeaderField("X-Subclass"), "yes");
    EXPECT_TRUE(std::dynamic_pointer_cast<CountingSerializer>(serializer->copy()));
}

// The copy keeps header fields and the custom query block, but its string encoding returns to
// UTF-8 and its URI methods return to GET, HEAD and DELETE.
TEST_F(NKHTTPRequestSerializerTest, CopyCarriesFieldsAndQuerySettingsOnly) {
    auto serializer = NKHTTPRequestSerializer::serializer();
    serializer->setValue(std::string("application/xml"), "Accept");
    serializer->setStringEncoding(NSISOLatin1StringEncoding);
    serializer->setHTTPMethodsEncodingParametersInURI({"GET"});
    serializer->setQueryStringSerializationWithBlock(
        [](const std::shared_ptr<NSURLRequest>&, const Value&, std::shared_ptr<NSError>*) {
            return std::optional<std::string>("custom");
        });
    auto copy = serializer->copy();
    EXPECT_EQ(copy->valueForHTTPHeaderField("Accept"), "application/xml");
    EXPECT_EQ(copy->stringEncoding(), NSUTF8StringEncoding);
    EXPECT_EQ(copy->HTTPMethodsEncodingParametersInURI(), (std::set<std::string>{"GET", "HEAD", "DELETE"}));
    EXPECT_TRUE(copy->queryStringSerialization());
    // Removing the field from the copy leaves the original's field in place, so the two hold
    // separate header dictionaries.
    copy->setValue(std::nullopt, "Accept");
    EXPECT_EQ(serializer->valueForHTTPHeaderField("Accept"), "application/xml");

    // The JSON copy comes back with writing options 0 rather than the sorted-keys option set here.
    auto json = NKJSONRequestSerializer::serializerWithWritingOptions(NSJSONWritingSortedKeys);
    auto jsonCopy = std::dynamic_pointer_cast<NKJSONRequestSerializer>(json->copy());
    ASSERT_TRUE(jsonCopy);
    EXPECT_EQ(jsonCopy->writingOptions(), 0u);

    // The property-list copy keeps its format but, unlike the base copy, drops a header field set
    // on the original.
    auto plist = NKPropertyListRequestSerializer::serializerWithFormat(NSPropertyListBinaryFormat_v1_0, 0);
    plist->setValue(std::string("x"), "X-Dropped");
    auto plistCopy = std::dynamic_pointer_cast<NKPropertyListRequestSerializer>(plist->copy());
    ASSERT_TRUE(plistCopy);
    EXPECT_EQ(plistCopy->format(), NSPropertyListBinaryFormat_v1_0);
    EXPECT_FALSE(plistCopy->valueForHTTPHeaderField("X-Dropped"));
}

// Archiving keeps the header fields and the query style. A field removed before archiving stays
// absent. String encoding and URI methods come back as their defaults.
TEST_F(NKHTTPRequestSerializerTest, ArchiveKeepsTheClassFieldsAndStyleButNotTheEncoding) {
    auto serializer = NKHTTPRequestSerializer::serializer();
    serializer->setAuthorizationHeaderFieldWithToken("t0k");
    serializer->setValue(std::nullopt, "Accept-Language");
    serializer->setStringEncoding(NSISOLatin1StringEncoding);
    serializer->setHTTPMethodsEncodingParametersInURI({"GET"});
    auto back = roundTrip(Value(serializer)).objectAs<NKHTTPRequestSerializer>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->className(), "NKHTTPRequestSerializer");
    EXPECT_EQ(back->HTTPRequestHeaders(), serializer->HTTPRequestHeaders());
    EXPECT_FALSE(back->valueForHTTPHeaderField("Accept-Language"));
    EXPECT_EQ(back->queryStringSerializationStyle(), NKHTTPRequestQueryStringDefaultStyle);
    EXPECT_EQ(back->stringEncoding(), NSUTF8StringEncoding);
    EXPECT_EQ(back->HTTPMethodsEncodingParametersInURI(), (std::set<std::string>{"GET", "HEAD", "DELETE"}));
    // The archived fields are what the restored serializer sends.
    auto request = back->requestWithMethod("GET", "http://127.0.0.1/cards", Value());
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Token token=\"t0k\"");

    // JSON writing options are not archived, so they come back as 0.
    auto json = NKJSONRequestSerializer::serializerWithWritingOptions(NSJSONWritingSortedKeys);
    auto jsonBack = roundTrip(Value(json)).objectAs<NKJSONRequestSerializer>();
    ASSERT_TRUE(jsonBack);
    EXPECT_EQ(jsonBack->writingOptions(), 0u);

    // The property-list subclass archives its format, its write options (3 here) and its header
    // fields.
    auto plist = NKPropertyListRequestSerializer::serializerWithFormat(NSPropertyListBinaryFormat_v1_0, 3);
    plist->setValue(std::string("kept"), "X-Kept");
    auto plistBack = roundTrip(Value(plist)).objectAs<NKPropertyListRequestSerializer>();
    ASSERT_TRUE(plistBack);
    EXPECT_EQ(plistBack->format(), NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(plistBack->writeOptions(), 3u);
    EXPECT_EQ(plistBack->valueForHTTPHeaderField("X-Kept"), "kept");
}

// RecordingCoder records keys in the order they are encoded. The base and JSON classes write the
// same two keys, and the property-list class adds format and writeOptions. This matches JSON
// writing options being lost in the round trip.
TEST_F(NKHTTPRequestSerializerTest, ArchiveLayoutOfEachClass) {
    struct Case {
        const char* name;
        std::shared_ptr<NKHTTPRequestSerializer> serializer;
        std::vector<std::string> keys;
    };
    const std::array<Case, 3> cases{{
        {"plain", NKHTTPRequestSerializer::serializer(), {"mutableHTTPRequestHeaders", "queryStringSerializationStyle"}},
        {"JSON", NKJSONRequestSerializer::serializer(), {"mutableHTTPRequestHeaders", "queryStringSerializationStyle"}},
        {"property list", NKPropertyListRequestSerializer::serializer(),
         {"mutableHTTPRequestHeaders", "queryStringSerializationStyle", "format", "writeOptions"}},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingCoder coder;
        row.serializer->encodeWithCoder(coder);
        EXPECT_EQ(coder.keys(), row.keys);
        // These checks run only when the key was recorded, so a missing key fails through the keys
        // comparison rather than through an empty entry.
        if (auto headers = coder.entry("mutableHTTPRequestHeaders")) {
            EXPECT_EQ(headers->value["Accept-Language"], Value("en;q=1, fr;q=0.9"));
        }
        if (auto style = coder.entry("queryStringSerializationStyle")) {
            // The style is encoded as an integer.
            EXPECT_EQ(style->kind, RecordingCoder::Kind::Integer);
        }
    }
}

// For body methods the JSON serializer writes a JSON body with a JSON Content-Type. The body is
// compared after parsing, so key order in the bytes does not matter. Default fields still apply.
TEST_F(NKHTTPRequestSerializerTest, JSONSerializerWritesBodyMethodsAsJSON) {
    auto serializer = NKJSONRequestSerializer::serializer();
    auto post = serializer->requestWithMethod("POST", "http://h/p", Value::dictionary({{"a", 1}, {"b", "x"}}));
    EXPECT_EQ(post->valueForHTTPHeaderField("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithData(*post->HTTPBody()),
              Value::dictionary({{"a", 1}, {"b", "x"}}));
    EXPECT_EQ(post->valueForHTTPHeaderField("Accept-Language"), "en;q=1, fr;q=0.9");

    // GET still uses the query string inherited from the base class and sends no body.
    auto get = serializer->requestWithMethod("GET", "http://h/p", Value::dictionary({{"a", 1}}));
    EXPECT_EQ(get->URL()->absoluteString(), "http://h/p?a=1");
    EXPECT_FALSE(get->HTTPBody());

    // With no parameters, neither a body nor a Content-Type is set.
    auto empty = serializer->requestWithMethod("POST", "http://h/p", Value());
    EXPECT_FALSE(empty->HTTPBody());
    EXPECT_FALSE(empty->valueForHTTPHeaderField("Content-Type"));

    std::shared_ptr<NSError> error;
    // The date value cannot be written as JSON. The error is reported, yet a request object is
    // still returned.
    auto invalid = serializer->requestWithMethod("POST", "http://h/p", Value::dictionary({{"d", NSDate(0)}}), &error);
    ASSERT_TRUE(invalid);
    EXPECT_TRUE(error);
}

// By default the property-list serializer writes XML, and the parser confirms this by reporting
// the format it read.
TEST_F(NKHTTPRequestSerializerTest, PropertyListSerializerWritesBodyMethodsAsPropertyLists) {
    auto serializer = NKPropertyListRequestSerializer::serializer();
    auto post = serializer->requestWithMethod("PUT", "http://h/p", Value::dictionary({{"a", 1}}));
    EXPECT_EQ(post->valueForHTTPHeaderField("Content-Type"), "application/x-plist; charset=utf-8");
    NSPropertyListFormat format = 0;
    EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(*post->HTTPBody(), 0, &format),
              Value::dictionary({{"a", 1}}));
    EXPECT_EQ(format, NSPropertyListXMLFormat_v1_0);
}

// Three parameters plus one part appended by the block make four parts, so a null-valued parameter
// still gets a part of its own. The block runs during the call, before the request is returned.
TEST_F(NKHTTPRequestSerializerTest, MultipartRequestHasOnePartPerParameter) {
    auto serializer = NKHTTPRequestSerializer::serializer();
    bool blockRan = false;
    auto request = serializer->multipartFormRequestWithMethod(
        "POST", "http://h/upload",
        Value::dictionary({{"text", "v"}, {"bytes", NSData::fromString("\x01\x02")}, {"none", Value()}}),
        [&](NKMultipartFormData& formData) {
            blockRan = true;
            formData.appendPartWithFormData(NSData::fromString("extra"), "extra");
        });
    EXPECT_TRUE(blockRan);
    // The multipart body is provided as a body stream rather than as HTTPBody.
    auto stream = std::dynamic_pointer_cast<NKMultipartBodyStream>(request->HTTPBodyStream());
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->HTTPBodyParts().size(), 4u);
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"),
              "multipart/form-data; boundary=Boundary+0xAbCdEfGbOuNdArY");
    // Content-Length is taken from the stream's computed length, so the two must agree.
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(stream->contentLength()));
    // Parameters of a multipart request never reach the URL.
    EXPECT_EQ(request->URL()->absoluteString(), "http://h/upload");
}
