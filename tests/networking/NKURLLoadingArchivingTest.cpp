/*
 * Checks that request and response wrappers survive a keyed-archive round trip, with `roundTrip`
 * doing the encode and decode and `fullRequest` supplying a request whose fields all differ from
 * their defaults. Requests are expected to keep every field and to come back mutable or immutable
 * as they went in. A body stream is expected to be dropped, and a request without a URL is
 * expected to keep its defaults. HTTP responses are expected to keep their subclass and the values
 * taken from their headers, and plain responses to stay plain.
 */
#include "networking/http/NKURLLoadingArchiving.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"

namespace {

// Archives the value and immediately decodes it, recording a non-fatal failure with the error's
// description if the unarchiver reports one. The decoded value is returned even then, possibly
// null, so each caller asserts on it before use.
Value roundTrip(const Value& object) {
    std::shared_ptr<NSError> error;
    Value decoded = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(object), &error);
    EXPECT_FALSE(error) << (error ? error->description() : "");
    return decoded;
}

// Every field the archive test checks is given a non-default value: PUT instead of GET, cookies
// off, pipelining on, a reload cache policy and a 12.5 s timeout. A field that silently fell back
// to its default on decoding would therefore fail a check.
std::shared_ptr<NSMutableURLRequest> fullRequest() {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("https://example.test/api/cards?page=2"));
    request->setHTTPMethod("PUT");
    request->setValue(std::string("en;q=1"), "Accept-Language");
    request->setValue(std::string("bytes=10-"), "Range");
    request->setHTTPBody(NSData::fromString("a=1&b=2"));
    request->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    request->setTimeoutInterval(12.5);
    request->setHTTPShouldHandleCookies(false);
    request->setHTTPShouldUsePipelining(true);
    return request;
}

}  // namespace

TEST(NKURLLoadingArchiving, RequestsComeBackWithEveryFieldAndTheirMutability) {
    struct Case {
        const char* name;
        std::shared_ptr<NSURLRequest> request;
        bool mutableBack;
    };
    // Each case builds its own request. The second copies a mutable one, giving an immutable
    // request with identical fields, so only the class differs between the rows.
    const std::array<Case, 2> cases{{
        {"mutable request", fullRequest(), true},
        {"immutable request", fullRequest()->copy(), false},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto back = roundTrip(NKArchivableURLRequest(row.request)).objectAs<NSURLRequest>();
        ASSERT_TRUE(back);
        // The decoded object must keep the class it was archived as: it must be mutable only for
        // the mutable row.
        EXPECT_EQ(row.mutableBack, std::dynamic_pointer_cast<NSMutableURLRequest>(back) != nullptr);
        EXPECT_EQ("https://example.test/api/cards?page=2", back->URL()->absoluteString());
        EXPECT_EQ("PUT", back->HTTPMethod());
        // Headers are compared with the source request's own map rather than literals, so the test
        // does not depend on how setValue stores the names.
        EXPECT_EQ(row.request->allHTTPHeaderFields(), back->allHTTPHeaderFields());
        ASSERT_TRUE(back->HTTPBody());
        EXPECT_EQ(NSData::fromString("a=1&b=2"), *back->HTTPBody());
        EXPECT_EQ(NSURLRequestReloadIgnoringLocalCacheData, back->cachePolicy());
        EXPECT_DOUBLE_EQ(12.5, back->timeoutInterval());
        EXPECT_FALSE(back->HTTPShouldHandleCookies());
        EXPECT_TRUE(back->HTTPShouldUsePipelining());
    }
}

// The request carries its body as a stream and has no data body; neither is expected back, while
// the method still is.
TEST(NKURLLoadingArchiving, RequestWithoutURLOrWithABodyStreamComesBackWithoutThem) {
    auto streamed = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://127.0.0.1/upload"));
    streamed->setHTTPMethod("POST");
    streamed->setHTTPBodyStream(NSInputStream::inputStreamWithData(NSData::fromString("parts")));
    auto back = roundTrip(NKArchivableURLRequest(streamed)).objectAs<NSURLRequest>();
    ASSERT_TRUE(back);
    EXPECT_EQ("POST", back->HTTPMethod());
    EXPECT_FALSE(back->HTTPBodyStream());
    EXPECT_FALSE(back->HTTPBody());

    // A request built from a null URL is expected to decode with no URL and with the defaults GET
    // and cookie handling on.
    auto withoutURL = roundTrip(NKArchivableURLRequest(std::make_shared<NSURLRequest>(nullptr))).objectAs<NSURLRequest>();
    ASSERT_TRUE(withoutURL);
    EXPECT_FALSE(withoutURL->URL());
    EXPECT_EQ("GET", withoutURL->HTTPMethod());
    EXPECT_TRUE(withoutURL->HTTPShouldHandleCookies());

    // Wrapping a null request or response gives a null Value rather than an object holding null.
    EXPECT_TRUE(NKArchivableURLRequest(nullptr).isNull());
    EXPECT_TRUE(NKArchivableURLResponse(nullptr).isNull());
}

TEST(NKURLLoadingArchiving, ResponsesComeBackAsTheirOwnType) {
    auto URL = NSURL::URLWithString("http://127.0.0.1:8080/cards.xml");
    auto http = std::make_shared<NSHTTPURLResponse>(
        URL, 404, "HTTP/1.1",
        HTTPHeaderFields{{"Content-Type", "application/xml; charset=ISO-8859-1"}, {"Content-Length", "42"}, {"ETag", "\"v2\""}});
    auto backHTTP = roundTrip(NKArchivableURLResponse(http)).objectAs<NSHTTPURLResponse>();
    ASSERT_TRUE(backHTTP);
    EXPECT_EQ(URL->absoluteString(), backHTTP->URL()->absoluteString());
    EXPECT_EQ(404, backHTTP->statusCode());
    EXPECT_EQ("HTTP/1.1", backHTTP->HTTPVersion());
    EXPECT_EQ(http->allHeaderFields(), backHTTP->allHeaderFields());
    // These values are expected to be derived from the headers: "application/xml;
    // charset=ISO-8859-1" splits into the MIME type "application/xml" and the encoding
    // "ISO-8859-1", and Content-Length "42" becomes 42.
    EXPECT_EQ("application/xml", backHTTP->MIMEType());
    EXPECT_EQ(std::optional<std::string>("ISO-8859-1"), backHTTP->textEncodingName());
    EXPECT_EQ(42, backHTTP->expectedContentLength());

    auto plain = std::make_shared<NSURLResponse>(URL, "text/plain", 7, std::optional<std::string>("utf-8"));
    auto backPlain = roundTrip(NKArchivableURLResponse(plain)).objectAs<NSURLResponse>();
    ASSERT_TRUE(backPlain);
    // A plain response must not decode as the HTTP subclass.
    EXPECT_FALSE(std::dynamic_pointer_cast<NSHTTPURLResponse>(backPlain));
    EXPECT_EQ("text/plain", backPlain->MIMEType());
    EXPECT_EQ(7, backPlain->expectedContentLength());
    EXPECT_EQ(std::optional<std::string>("utf-8"), backPlain->textEncodingName());

    // Here every optional part is absent: a null URL, an empty MIME type, the unknown-length
    // marker and no encoding. Each is expected back unchanged.
    auto unknown = std::make_shared<NSURLResponse>(nullptr, "", NSURLResponseUnknownLength, std::nullopt);
    auto backUnknown = roundTrip(NKArchivableURLResponse(unknown)).objectAs<NSURLResponse>();
    ASSERT_TRUE(backUnknown);
    EXPECT_FALSE(backUnknown->URL());
    EXPECT_EQ(NSURLResponseUnknownLength, backUnknown->expectedContentLength());
    EXPECT_FALSE(backUnknown->textEncodingName());
}
