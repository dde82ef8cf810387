/*
 * Builds responses for one fixed URL with status 200 and chosen header fields, then checks what
 * the response derives from them. That covers MIME type and charset from Content-Type, expected
 * length, header lookup without regard to case, and the phrase the platform gives each status
 * code.
 */
#include "platform/foundation/NSHTTPURLResponse.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSURL.h"

namespace {

// Only the header fields vary between responses, and they are moved in.
std::shared_ptr<NSHTTPURLResponse> responseWith(HTTPHeaderFields fields) {
    return std::make_shared<NSHTTPURLResponse>(NSURL::URLWithString("http://example.test/"), 200, "HTTP/1.1",
                                               std::move(fields));
}

}  // namespace

TEST(NSHTTPURLResponse, ContentTypeGivesMIMETypeAndEncodingName) {
    struct Case {
        const char* name;
        const char* contentType;
        const char* MIMEType;
        const char* encoding;  // "" for none
    };
    // The MIME type is lowercased and split off at ';', with spaces trimmed. The charset parameter
    // name matches in any case, and its value keeps its case and loses its quotes. An empty value
    // gives no encoding name.
    const std::array<Case, 5> cases{{
        {"plain", "application/xml", "application/xml", ""},
        {"charset", "text/xml; charset=utf-8", "text/xml", "utf-8"},
        {"upper case and spaces", "Text/HTML ;  Charset=ISO-8859-1", "text/html", "ISO-8859-1"},
        {"quoted charset among other parameters", "text/plain; format=flowed; charset=\"UTF-8\"", "text/plain", "UTF-8"},
        {"empty charset", "text/plain; charset=", "text/plain", ""},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto response = responseWith({{"Content-Type", row.contentType}});
        EXPECT_EQ(row.MIMEType, response->MIMEType());
        EXPECT_EQ(row.encoding, response->textEncodingName().value_or(""));
    }
    // With no Content-Type at all, the MIME type is an empty string.
    EXPECT_EQ("", responseWith({})->MIMEType());
}

TEST(NSHTTPURLResponse, ExpectedLengthIsKnownOnlyForAPlainBody) {
    // The length is known only when Content-Length is all digits and no Content-Encoding is
    // present. With gzip the bytes received differ from the stated 50, so the length is reported
    // as unknown.
    EXPECT_EQ(1234, responseWith({{"Content-Length", "1234"}})->expectedContentLength());
    EXPECT_EQ(NSURLResponseUnknownLength, responseWith({})->expectedContentLength());
    EXPECT_EQ(NSURLResponseUnknownLength, responseWith({{"Content-Length", "12x"}})->expectedContentLength());
    EXPECT_EQ(NSURLResponseUnknownLength,
              responseWith({{"Content-Length", "50"}, {"Content-Encoding", "gzip"}})->expectedContentLength());
}

TEST(NSHTTPURLResponse, HeaderFieldsAreLookedUpWithoutRegardToCase) {
    auto response = responseWith({{"ETag", "\"v1\""}});
    EXPECT_EQ("\"v1\"", response->allHeaderFields().value("etag").value_or(""));
    EXPECT_EQ("\"v1\"", response->allHeaderFields().value("ETag").value_or(""));
}

TEST(NSHTTPURLResponse, StatusPhrasesAreThePlatforms) {
    struct Case {
        long code;
        const char* phrase;
    };
    // The first five codes have their own phrase. 299, 399, 499 and 599 fall back to the phrase
    // for their hundred class.
    const std::array<Case, 9> cases{{
        {200, "no error"},
        {204, "no content"},
        {302, "found"},
        {404, "not found"},
        {500, "internal server error"},
        {299, "success"},
        {399, "redirected"},
        {499, "client error"},
        {599, "server error"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(row.phrase, NSHTTPURLResponse::localizedStringForStatusCode(row.code));
    }
}
