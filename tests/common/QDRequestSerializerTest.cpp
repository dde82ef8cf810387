/*
 * Tests that QDRequestSerializer puts an authentication header on each request it builds. Opened
 * with the test server key, the header holds the user name, the password and the request's path
 * with the base URL cut off, each on its own line. The fixture writes a public key into a
 * temporary home and installs it as the shared QDEncrypter before every test. The serializer reads
 * that shared encrypter and its credentials each time a request is built. The tests cover path
 * cutting, missing credentials, credentials cleared between requests, an unreadable key and
 * copying.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "common/QDEncrypter.h"
#include "common/QDRequestSerializer.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/Value.h"
#include "tests/common/TestServerKey.h"
#include "tests/support/TemporaryHome.h"

class QDRequestSerializerTest : public ::testing::Test {
protected:
    // The shared encrypter is reset before a key is installed, so a key left by an earlier test
    // cannot stay in use.
    void SetUp() override {
        QDEncrypter::resetSharedInstanceForTesting();
        QDEncrypter::sharedInstanceWithPublicKeyPath(TestServerKey::writePublicKey(home_.path()));
    }
    // Resetting here keeps this test's key, which lives in a home that is about to go away, out of
    // later tests.
    void TearDown() override { QDEncrypter::resetSharedInstanceForTesting(); }

    // Both credentials default to set. Passing std::nullopt leaves one unset, which the header
    // rules below treat differently from an empty string.
    static std::shared_ptr<QDRequestSerializer> serializer(const std::string& base,
                                                           std::optional<std::string> username = "ann",
                                                           std::optional<std::string> password = "s3cret") {
        auto made = std::make_shared<QDRequestSerializer>(NSURL::URLWithString(base));
        made->setUsername(std::move(username));
        made->setPassword(std::move(password));
        return made;
    }

    // What the request's authentication header opens to, or nothing without one.
    static std::optional<std::string> sealed(const NSURLRequest& request) {
        auto token = request.valueForHTTPHeaderField(QDAuthenticationHeaderField);
        if (!token) return std::nullopt;
        // If a header is present but will not open, the current test fails and the text
        // "<unopened>" is returned, so the row comparison also fails with the token shown.
        auto opened = TestServerKey::open(*token);
        EXPECT_TRUE(opened.text) << *token;
        return opened.text.value_or("<unopened>");
    }

    // Holds the written key file for the whole test, including tests that point the encrypter at a
    // missing file under the same path.
    TemporaryHome home_;
};

TEST_F(QDRequestSerializerTest, SealsUserPasswordAndThePathCutFromTheBaseURL) {
    struct Row {
        const char* name;
        std::string base;
        std::string method;
        std::string URL;
        Value parameters;
        std::string sealedText;
    };
    const std::array<Row, 6> rows{{
        {"GET keeps the query exactly as encoded", "http://api.example.com/v1/", "GET",
         "http://api.example.com/v1/cards/all/all-time/by-date/1",
         Value::dictionary({{"cats_included", Value("Food & Drink")}, {"authors", Value("ann")}}),
         "ann\ns3cret\n/cards/all/all-time/by-date/1?authors=ann&cats_included=Food%20%26%20Drink"},
        {"POST seals the path alone", "http://api.example.com/v1/", "POST", "http://api.example.com/v1/card/7/favorite",
         Value::dictionary({{"favorited", Value("1")}}), "ann\ns3cret\n/card/7/favorite"},
        {"DELETE without parameters", "http://api.example.com/v1/", "DELETE",
         "http://api.example.com/v1/saved_page/3", Value(), "ann\ns3cret\n/saved_page/3"},
        {"a base without a final slash leaves two slashes", "http://api.example.com/v1", "GET",
         "http://api.example.com/v1/categories", Value(), "ann\ns3cret\n//categories"},
        {"a base without a path", "http://api.example.com", "GET", "http://api.example.com/profile", Value(),
         "ann\ns3cret\n//profile"},
        {"a URL outside the base is sealed whole", "http://api.example.com/v1/", "GET",
         "http://other.example.com/profile", Value(), "ann\ns3cret\n/http://other.example.com/profile"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new serializer per row keeps each row's base and credentials from leaking into the
        // next.
        auto request = serializer(row.base)->requestWithMethod(row.method, row.URL, row.parameters);
        ASSERT_TRUE(request);
        EXPECT_EQ(sealed(*request), row.sealedText);
    }
}

TEST_F(QDRequestSerializerTest, OnlyMissingCredentialsLeaveTheHeaderOut) {
    struct Row {
        const char* name;
        std::optional<std::string> username;
        std::optional<std::string> password;
        std::optional<std::string> sealedText;
    };
    // Only an absent credential drops the header. Two empty strings still seal, giving
    // "\n\n/profile".
    const std::array<Row, 5> rows{{
        {"both", "ann", "s3cret", "ann\ns3cret\n/profile"},
        {"no password", "ann", std::nullopt, std::nullopt},
        {"no user name", std::nullopt, "s3cret", std::nullopt},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"empty texts still seal", "", "", "\n\n/profile"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto request = serializer("http://api.example.com/v1/", row.username, row.password)
                           ->requestWithMethod("GET", "http://api.example.com/v1/profile", Value());
        ASSERT_TRUE(request);
        EXPECT_EQ(sealed(*request), row.sealedText);
    }
}

// Credentials are read when each request is built, so clearing them leaves an earlier request's
// header in place.
TEST_F(QDRequestSerializerTest, ClearingCredentialsStopsTheHeaderFromTheNextRequestOn) {
    auto made = serializer("http://api.example.com/v1/");
    auto before = made->requestWithMethod("GET", "http://api.example.com/v1/profile", Value());
    made->setUsername(std::nullopt);
    made->setPassword(std::nullopt);
    auto after = made->requestWithMethod("GET", "http://api.example.com/v1/profile", Value());
    EXPECT_TRUE(before->valueForHTTPHeaderField(QDAuthenticationHeaderField));
    EXPECT_FALSE(after->valueForHTTPHeaderField(QDAuthenticationHeaderField));
}

// Pointing the encrypter at a file that does not exist still yields a request. Only the header is
// dropped, and the body is still form-encoded, with true written as "1".
TEST_F(QDRequestSerializerTest, WithoutAReadableKeyTheRequestGoesWithoutTheHeader) {
    QDEncrypter::resetSharedInstanceForTesting();
    QDEncrypter::sharedInstanceWithPublicKeyPath(home_.path() + "/missing.pem");
    auto request = serializer("http://api.example.com/v1/")
                       ->requestWithMethod("POST", "http://api.example.com/v1/profile",
                                           Value::dictionary({{"email_me", Value(true)}}));
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->valueForHTTPHeaderField(QDAuthenticationHeaderField));
    EXPECT_EQ(request->HTTPBody().value_or(NSData()).toString(), "email_me=1");
}

// A copy keeps the base URL and header values set through setValue, but its user name and password
// come back unset.
TEST_F(QDRequestSerializerTest, CopiesKeepTheBaseButNotTheCredentials) {
    auto made = serializer("http://api.example.com/v1/");
    made->setValue("application/xml", "Accept");
    auto copy = std::dynamic_pointer_cast<QDRequestSerializer>(made->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->baseURL()->absoluteString(), "http://api.example.com/v1/");
    EXPECT_EQ(copy->username(), std::nullopt);
    EXPECT_EQ(copy->password(), std::nullopt);
    EXPECT_EQ(copy->valueForHTTPHeaderField("Accept"), "application/xml");
}
