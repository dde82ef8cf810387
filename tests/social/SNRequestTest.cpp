/*
 * Exercises request building: the default method and parameters of a new request, how parameters
 * become a URL query with file attachments left out, the ready-made status update and places
 * search requests, and the multipart body writer with its size logging. FixedJPEG supplies an
 * image whose bytes are known, so the body output and the logged sizes can be checked exactly. The
 * fixture's log_ captures the warning logged for uploads over GET.
 */
#include "social/SNRequest.h"

#include "social/SNGraphObject.h"
#include "social/SNLogger.h"
#include "social/SNRequestBody.h"
#include "social/SNSettings.h"
#include "social/SNUploadImage.h"
#include "tests/social/SocialTestSupport.h"

namespace {

// An upload image whose JPEG form is always `size` bytes of 0xFF, whatever quality is asked for,
// so multipart output and logged kilobytes are predictable.
class FixedJPEG final : public SNUploadImage {
public:
    explicit FixedJPEG(std::size_t size) : bytes_(std::vector<uint8_t>(size, 0xFF)) {}
    std::optional<NSData> JPEGRepresentation(float) const override { return bytes_; }

private:
    // Returned as is by JPEGRepresentation, so FixedJPEG(3) puts exactly the three 0xFF bytes into
    // the body below.
    NSData bytes_;
};

}  // namespace

class SNRequestTest : public SocialTest {};

TEST_F(SNRequestTest, NewRequestsCarryTheMigrationBundleAndGetByDefault) {
    // Created with no graph object, a request uses GET and gains the default migration_bundle
    // parameter, unless the caller's parameters already hold one.
    auto request = SNRequest::create(nullptr, std::string("me"));
    EXPECT_EQ(request->HTTPMethod(), "GET");
    EXPECT_EQ(request->parameters(), Value::dictionary({{"migration_bundle", "fbsdk:20131212"}}));
    auto own = SNRequest::create(nullptr, std::string("me"), Value::dictionary({{"migration_bundle", "mine"}}));
    EXPECT_EQ(own->parameters()["migration_bundle"], Value("mine"));
    // Even a null graph object switches the method to POST, so the switch comes from the call
    // itself and not from the object's content.
    request->setGraphObject(nullptr);
    EXPECT_EQ(request->HTTPMethod(), "POST");
}

TEST_F(SNRequestTest, SerializesURLsLeavingAttachmentsOut) {
    // An empty Value still yields the trailing "?". An existing query in the path is extended with
    // "&" rather than a second "?", spaces become %20, and the number 3 is written as "3".
    EXPECT_EQ(SNRequest::serializeURL("me", Value()), "me?");
    EXPECT_EQ(SNRequest::serializeURL("me", Value::dictionary({{"a", "1 2"}, {"b", 3}})), "me?a=1%202&b=3");
    EXPECT_EQ(SNRequest::serializeURL("me?x=1", Value::dictionary({{"a", "b"}})), "me?x=1&a=b");
    // "picture" holds an image and "data" raw bytes; both count as attachments, so only a=b
    // reaches the query.
    Value withFile = Value::dictionary({{"a", "b"}, {"picture", Value(std::make_shared<FixedJPEG>(10))},
                                        {"data", NSData::fromString("raw")}});
    EXPECT_EQ(SNRequest::serializeURL("me/photos", withFile, "POST"), "me/photos?a=b");
    // Leaving attachments out of a POST query logs nothing.
    EXPECT_TRUE(log_->lines().empty());
    EXPECT_EQ(SNRequest::serializeURL("me/photos", withFile, "GET"), "me/photos?a=b");
    // Under GET the warning is logged once per attachment: two attachments here, so two lines.
    EXPECT_EQ(log_->count("can not use GET to upload a file"), 2);
}

TEST_F(SNRequestTest, ReadyMadeRequests) {
    // With no place and an empty tag list, no "tags" key is added at all, not even an empty one.
    auto status = SNRequest::requestForPostStatusUpdate("hi", Value(), {});
    EXPECT_EQ(status->graphPath(), std::optional<std::string>("me/feed"));
    EXPECT_FALSE(status->parameters().ifDictionary()->contains("tags"));
    // The place is read from its "id". Tags may be dictionaries with an "id" or plain strings, and
    // are joined with commas in the given order: "u1,u2".
    auto tagged = SNRequest::requestForPostStatusUpdate("hi", Value::dictionary({{"id", "p1"}}),
                                                        {Value::dictionary({{"id", "u1"}}), Value("u2")});
    EXPECT_EQ(tagged->parameters()["place"], Value("p1"));
    EXPECT_EQ(tagged->parameters()["tags"], Value("u1,u2"));
    // Coordinates are written with six decimals (48.5 becomes "48.500000"), the limit as text, and
    // an empty search text leaves "q" out.
    auto places = SNRequest::requestForPlacesSearchAtCoordinate(48.5, 2.25, 1000, 20, "");
    EXPECT_EQ(places->parameters()["center"], Value("48.500000,2.250000"));
    EXPECT_EQ(places->parameters()["limit"], Value("20"));
    EXPECT_FALSE(places->parameters().ifDictionary()->contains("q"));
    // Without a graph object no request is built.
    EXPECT_FALSE(SNRequest::requestForPostOpenGraphObject(nullptr));
}

// Each part is "--boundary" CRLF, its headers, a blank line, the content and CRLF. The expected
// text ends with "--boundary\r\n" rather than a closing "--boundary--". Text parts have no
// filename, data parts use the key as filename with content/unknown, and images use image/jpeg.
TEST(SNRequestBody, IsByteExactWithoutAClosingDelimiter) {
    // The boundary is fixed, so mimeContentType is a constant that must match what data() writes.
    const std::string boundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";
    SNRequestBody empty;
    // A body with nothing appended is empty, not a lone boundary.
    EXPECT_TRUE(empty.data().empty());
    EXPECT_EQ(SNRequestBody::mimeContentType(), "multipart/form-data; boundary=" + boundary);

    SNRequestBody body;
    body.appendWithKey("a", "b", nullptr);
    body.appendWithKey("f", NSData::fromString("xyz"), nullptr);
    body.appendWithKey("p", FixedJPEG(3), nullptr);
    EXPECT_EQ(body.data().toString(),
              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nb\r\n--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f\"\r\nContent-Type: content/unknown\r\n\r\n"
                  "xyz\r\n--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"p\"; filename=\"p\"\r\nContent-Type: image/jpeg\r\n\r\n"
                  "\xFF\xFF\xFF\r\n--" + boundary + "\r\n");
}

// Sizes are whole kilobytes by integer division: 2048 bytes gives 2 kB, and 1000 bytes truncates
// to 0 kB. Each entry goes on its own line, indented four spaces, with name, colon, tab, then kind
// and size.
TEST(SNRequestBody, LogsFileSizesInWholeKilobytes) {
    // Request logging has to be switched on for the logger to record; the settings are global, so
    // they are reset at the end.
    SNSettings::setLoggingBehavior({SNLoggingBehaviorFBRequests});
    SNLogger logger(SNLoggingBehaviorFBRequests);
    SNRequestBody body;
    body.appendWithKey("big", FixedJPEG(2048), &logger);
    body.appendWithKey("small", NSData(std::vector<uint8_t>(1000, 1)), &logger);
    EXPECT_EQ(logger.contents(), std::string("\n    big:\t<Image - 2 kB>\n    small:\t<Data - 0 kB>"));
    SNSettings::resetForTesting();
}
