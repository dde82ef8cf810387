/*
 * Checks the curl command built from a request. It starts with -k -i, then has -d with the quoted
 * body for a POST, then each header as a quoted name, a colon and a quoted value, and ends with
 * the quoted URL. The authentication header is always left out.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/NSURLRequest+cURL.h"
#include "common/QDRequestSerializer.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"

TEST(NSURLRequestcURL, GetListsHeadersThenTheQuotedURL) {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://api.example.com/v1/categories"));
    request->setValue("application/xml", "Accept");
    EXPECT_EQ(cURLCommand(*request),
              "curl -k -i -H \"Accept\":\"application/xml\" \"http://api.example.com/v1/categories\"");
}

TEST(NSURLRequestcURL, PostCarriesItsBodyFirst) {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://api.example.com/v1/card/7/favorite"));
    request->setHTTPMethod("POST");
    request->setHTTPBody(NSData::fromString("favorited=1"));
    request->setValue("application/x-www-form-urlencoded", "Content-Type");
    EXPECT_EQ(cURLCommand(*request),
              "curl -k -i -d \"favorited=1\" -H \"Content-Type\":\"application/x-www-form-urlencoded\" "
              "\"http://api.example.com/v1/card/7/favorite\"");

    // A POST with no body still gets an empty -d, so the flag follows the method, not whether a
    // body is present.
    auto empty = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://api.example.com/v1/homepage"));
    empty->setHTTPMethod("POST");
    EXPECT_EQ(cURLCommand(*empty), "curl -k -i -d \"\" \"http://api.example.com/v1/homepage\"");
}

TEST(NSURLRequestcURL, NeverWritesTheAuthenticationHeader) {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://api.example.com/v1/profile"));
    request->setValue("application/xml", "Accept");
    request->setValue("SEALED-KEY:SEALED-BODY", QDAuthenticationHeaderField);
    request->setValue("lower-case-too", "x-quindara-authentication");
    const std::string command = cURLCommand(*request);
    // The tests search the whole command for both values, not only compare it to the expected
    // string. So neither value may appear anywhere, in whatever form.
    EXPECT_EQ(command.find("SEALED"), std::string::npos);
    EXPECT_EQ(command.find("lower-case-too"), std::string::npos);
    // Only Accept remains, so headers other than the two dropped ones pass through unchanged.
    EXPECT_EQ(command, "curl -k -i -H \"Accept\":\"application/xml\" \"http://api.example.com/v1/profile\"");
}
