/*
 * Checks how stored hits become HTTP requests. bodyForParameters and encodeParameters are tested
 * as pure functions on fixed dates. requestForHit is tested on a hit from an in-memory data store,
 * filled in step by step, so an incomplete hit and a bad URL each give no request before a valid
 * form POST is built.
 */
#include "analytics/MTRequestBuilder.h"

#include <gtest/gtest.h>

#include "analytics/MTDataStore.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"

TEST(MTRequestBuilder, BodyEncodesParametersThenTimesThenCacheBuster) {
    // Pairs are encoded in key order except z, which goes last as the cache buster after the hit
    // time ht and queue time qt; an empty value gives the bare key. Times are milliseconds:
    // 1000.25 s gives ht=1000250, and a send time 5 s later gives qt=5000.
    MTHitParameters parameters{{"z", "77"}, {"t", "event"}, {"ea", "a b&c"}, {"el", ""}};
    NSDate stored = NSDate::dateWithTimeIntervalSince1970(1000.25);
    EXPECT_EQ(MTRequestBuilder::bodyForParameters(parameters, stored, stored.dateByAddingTimeInterval(5)),
              "ea=a+b%26c&el&t=event&ht=1000250&qt=5000&z=77");
    // No queue time when the hit is not older than now.
    EXPECT_EQ(MTRequestBuilder::bodyForParameters({{"t", "x"}}, stored, stored.dateByAddingTimeInterval(-1)),
              "t=x&ht=1000250");
    // encodeParameters leaves z out and returns only the other encoded pairs.
    EXPECT_EQ(MTRequestBuilder::encodeParameters(parameters), (std::vector<std::string>{"ea=a+b%26c", "el", "t=event"}));
}

TEST(MTRequestBuilder, RequestForStoredHitIsAFormPost) {
    auto store = MTDataStore::inMemoryDataStoreWithError();
    ASSERT_TRUE(store);
    auto hit = store->addHit();
    MTRequestBuilder builder;
    // A fresh hit has no timestamp, parameters or dispatch URL yet, so no request is made.
    EXPECT_FALSE(builder.requestForHit(*hit));
    hit->setTimestamp(NSDate::now().dateByAddingTimeInterval(-5));
    hit->setParameters(MTHitParameters{{"t", "event"}});
    // A URL that cannot be parsed, here an unclosed bracket, also gives no request.
    hit->setDispatchUrl(std::string("http://[127.0.0.1/collect"));
    EXPECT_FALSE(builder.requestForHit(*hit));
    hit->setDispatchUrl(std::string("http://127.0.0.1:9/collect"));
    builder.setUserAgent("Agent/1");
    auto request = builder.requestForHit(*hit);
    ASSERT_TRUE(request);
    ASSERT_TRUE(request->URL());
    EXPECT_EQ(request->URL()->absoluteString(), "http://127.0.0.1:9/collect");
    EXPECT_EQ(request->HTTPMethod(), "POST");
    EXPECT_EQ(request->cachePolicy(), NSURLRequestReloadIgnoringLocalAndRemoteCacheData);
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(request->valueForHTTPHeaderField("User-Agent"), "Agent/1");
    ASSERT_TRUE(request->HTTPBody());
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(request->HTTPBody()->length()));
    std::string body = request->HTTPBody()->toString();
    auto qt = body.find("&qt=");
    ASSERT_NE(qt, std::string::npos);
    // The hit was stamped five seconds before now, so the queue time falls between 5000 and 6000
    // ms, leaving room for the test's own run time.
    long queued = std::stol(body.substr(qt + 4));
    EXPECT_GE(queued, 5000);
    EXPECT_LT(queued, 6000);
    // A builder with no user agent set still has a default with the library prefix.
    EXPECT_EQ(MTRequestBuilder().userAgent().rfind("AppMetrics/2.0b4 (", 0), 0u);
}
