/*
 * Checks the request value types: the defaults of a fresh request, header names matched without
 * regard to case while keeping their first spelling, body bytes and a body stream replacing each
 * other, and copies that no longer follow later edits of their source. Each test builds its own
 * request, so no state carries over between tests.
 */
#include "platform/foundation/NSURLRequest.h"

#include <gtest/gtest.h>

#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSURL.h"

namespace {

// Gives each test a fresh mutable request on a fixed URL, so edits never leak between tests.
std::shared_ptr<NSMutableURLRequest> makeRequest() {
    return NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://example.test/a"));
}

}  // namespace

TEST(NSURLRequest, DefaultsAreThePlatforms) {
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString("http://example.test/a"));
    EXPECT_EQ("GET", request->HTTPMethod());
    EXPECT_EQ(60.0, request->timeoutInterval());
    EXPECT_EQ(NSURLRequestUseProtocolCachePolicy, request->cachePolicy());
    EXPECT_TRUE(request->HTTPShouldHandleCookies());
    EXPECT_FALSE(request->HTTPBody());
    EXPECT_FALSE(request->HTTPBodyStream());
    EXPECT_TRUE(request->allHTTPHeaderFields().empty());
}

TEST(NSURLRequest, HeaderFieldNamesIgnoreCase) {
    auto request = makeRequest();
    request->setValue("text/xml", "Content-Type");
    request->setValue("application/xml", "content-type");
    EXPECT_EQ(1u, request->allHTTPHeaderFields().size());
    EXPECT_EQ("application/xml", request->valueForHTTPHeaderField("CONTENT-TYPE").value_or(""));
    // The second setValue replaced only the value; the stored name keeps the spelling it was first
    // given.
    EXPECT_EQ("Content-Type", request->allHTTPHeaderFields().begin()->first);

    request->addValue("gzip", "Accept-Encoding");
    request->addValue("deflate", "accept-encoding");
    // addValue on a field that already exists appends after a comma with no space, whatever case
    // the name is given in.
    EXPECT_EQ("gzip,deflate", request->valueForHTTPHeaderField("Accept-Encoding").value_or(""));

    // A nullopt value removes the field, which is looked up here under yet another casing.
    request->setValue(std::nullopt, "CONTENT-type");
    EXPECT_FALSE(request->valueForHTTPHeaderField("Content-Type"));
}

TEST(NSURLRequest, BodyBytesAndBodyStreamExcludeEachOther) {
    auto request = makeRequest();
    request->setHTTPBody(NSData::fromString("abc"));
    // Setting the stream drops the earlier bytes, and setting bytes again drops the stream, so at
    // most one body source is kept.
    request->setHTTPBodyStream(NSInputStream::inputStreamWithData(NSData::fromString("x")));
    EXPECT_FALSE(request->HTTPBody());
    EXPECT_TRUE(request->HTTPBodyStream());
    request->setHTTPBody(NSData::fromString("abc"));
    EXPECT_FALSE(request->HTTPBodyStream());
    EXPECT_EQ("abc", request->HTTPBody()->toString());
}

TEST(NSURLRequest, CopiesAreIndependentSnapshots) {
    auto request = makeRequest();
    request->setHTTPMethod("POST");
    request->setValue("1", "X-A");
    auto snapshot = request->copy();
    auto editable = request->mutableCopy();
    request->setHTTPMethod("DELETE");
    request->setValue("2", "X-A");
    // Only the mutable copy is edited; the source keeps its 60 second default.
    editable->setTimeoutInterval(5);

    EXPECT_EQ("POST", snapshot->HTTPMethod());
    EXPECT_EQ("1", snapshot->valueForHTTPHeaderField("X-A").value_or(""));
    EXPECT_EQ("POST", editable->HTTPMethod());
    EXPECT_EQ(60.0, request->timeoutInterval());
    EXPECT_EQ(5.0, editable->timeoutInterval());
    // copy returns the immutable base type, so the cast to the mutable class yields null.
    EXPECT_EQ(nullptr, std::dynamic_pointer_cast<NSMutableURLRequest>(snapshot));
}
