/*
 * Drives SNRequestConnection and SNURLConnection against a fake Graph server. It covers what a
 * single request, a POST and a batch send, how the token is masked in the log, and how replies
 * become results or errors. It also covers the limits on redirects and reply size, the retry,
 * alert and reconnect error behaviours, the reply caches, cancellation, the delegate style and the
 * one-line shortcuts. Each request's handler writes into an Outcome, and waitFor spins the main
 * run loop until that handler has been called. openSession opens a session of application 123 from
 * a token with the email permission, and the server's request log shows what went out.
 */
#include "social/SNRequestConnection.h"

#include <array>
#include <atomic>
#include <cctype>
#include <functional>

#include <fmt/format.h>

#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLResponseLimit.h"
#include "social/SNAlertPresenter.h"
#include "social/SNDataDiskCache.h"
#include "social/SNErrorUtility.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNRequestBody.h"
#include "social/SNSession.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNSettings.h"
#include "social/SNURLConnection.h"
#include "social/SNUploadImage.h"
#include "social/SNUtility.h"
#include "tests/social/SocialTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// What one request's handler received.
struct Outcome {
    // Counts handler invocations, so a handler that runs twice shows up.
    int calls = 0;
    Value result;
    std::shared_ptr<NSError> error;

    // The handler holds `this`, so the Outcome must stay in place until its request has finished;
    // a vector of Outcomes must not be resized after its handlers are made.
    SNRequestHandler handler() {
        return [this](const std::shared_ptr<SNRequestConnection>&, const Value& r, const std::shared_ptr<NSError>& e) {
            ++calls;
            result = r;
            error = e;
        };
    }
    // The Graph object's JSON when the result wraps one, otherwise an empty Value.
    Value json() const {
        auto object = result.objectAs<SNGraphObject>();
        return object ? object->jsonValue() : Value();
    }
    // The HTTP status the error carries, or 0 when there is no error.
    long status() const { return error ? error->userInfo()[SNErrorHTTPStatusCodeKey].integerValue() : 0; }
};

// Keeps alerts up until the test dismisses them.
class RecordingAlertPresenter final : public SNAlertPresenter {
public:
    // Records the alert as title|message|button and keeps only the latest dismissal callback, so
    // the alert stays up until a test calls dismiss.
    void showAlert(const std::string& title, const std::string& message, const std::string& button,
                   std::function<void()> dismissed) override {
        shown.push_back(title + "|" + message + "|" + button);
        dismiss = std::move(dismissed);
    }
    std::vector<std::string> shown;
    std::function<void()> dismiss;
};

// The URL loading failure a request ended with: the error itself, or the one
// a client error wraps.
std::shared_ptr<NSError> transportError(const std::shared_ptr<NSError>& error) {
    // Returns the error itself if it is a URL loading error, or else its inner error when that one
    // is; only one level is unwrapped, and anything else gives null.
    if (!error) return nullptr;
    if (error->domain() == NSURLErrorDomain) return error;
    auto inner = error->userInfo()[SNErrorInnerErrorKey].objectAs<NSError>();
    return inner && inner->domain() == NSURLErrorDomain ? inner : nullptr;
}

// Builds a Graph error body with message, code and, when given, error_subcode; e.g.
// errorReply(400, 190, 460) answers 400 with code 190 and subcode 460.
ScriptedReply errorReply(int status, int code, std::optional<int> subcode = std::nullopt) {
    std::string error = "{\"error\":{\"message\":\"bad\",\"code\":" + std::to_string(code) +
                        (subcode ? ",\"error_subcode\":" + std::to_string(*subcode) : "") + "}}";
    return FakeGraphServer::json(error, status);
}

// Lets no login start, so that a repair can only fail.
class DecliningLoginStrategy final : public SNSessionLoginStrategy {
public:
    // Declines every attempt, so no login can start.
    bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams&, SNSession&, SNSessionAuthLogger&) override {
        return false;
    }
    std::string methodName() const override { return "declining"; }
};

}  // namespace

class SNRequestConnectionTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        server_.install();
    }

    // An open session of application 123 with `token`; `fresh` keeps the
    // permission refresh that the first request of a new login carries.
    std::shared_ptr<SNSession> openSession(const std::string& token, bool fresh = false) {
        auto session = SNSession::create(std::string("123"));
        // Opened with no handler; EXPECT reports a failed open without stopping the test.
        EXPECT_TRUE(session->openFromAccessTokenData(
            SNAccessTokenData::createTokenFromString(token, std::vector<std::string>{"email"}, std::nullopt,
                                                     SNSessionLoginTypeWebView, std::nullopt),
            nullptr));
        if (!fresh) {
            EXPECT_TRUE(session->shouldRefreshPermissions());
        }
        return session;
    }

    // Returns the spin's result, which callers assert; `calls` is a lower bound, not an exact
    // count.
    static bool waitFor(const Outcome& outcome, int calls = 1) {
        return spinMainRunLoopUntil([&] { return outcome.calls >= calls; });
    }

    // A member of this fixture, so it is destroyed before the base class's members.
    FakeGraphServer server_;
};

TEST_F(SNRequestConnectionTest, ASingleGetCarriesTheFixedParametersAndTheToken) {
    // Both logging behaviours are on so that the request and its connection are logged and the
    // masking can be checked.
    SNSettings::setLoggingBehavior({SNLoggingBehaviorFBRequests, SNLoggingBehaviorFBURLConnections});
    server_.http().reply("/me", FakeGraphServer::json("{\"id\":\"1\",\"name\":\"Ann\"}"));
    auto session = openSession("SECRETTOKEN1");
    Outcome outcome;
    SNRequest::create(session, std::string("me"))->startWithCompletionHandler(outcome.handler());
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.json()["name"], Value("Ann"));

    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.headers.value("Host"), "graph.localhost:" + std::to_string(server_.http().port()));
    Value query = FakeGraphServer::queryOf(sent.target);
    // Exactly these four parameters: a GET carries nothing else in its URL.
    EXPECT_EQ(query, Value::dictionary({{"migration_bundle", "fbsdk:20131212"},
                                        {"format", "json"},
                                        {"sdk", "ios"},
                                        {"access_token", "SECRETTOKEN1"}}));
    EXPECT_EQ(sent.headers.value("User-Agent"), std::optional<std::string>("FBiOSSDK.3.11.1"));
    EXPECT_EQ(sent.headers.value("Content-Type"), std::optional<std::string>(SNRequestBody::mimeContentType()));
    EXPECT_TRUE(sent.body.empty());
    // Logged, with the token masked everywhere.
    EXPECT_TRUE(log_->mentions("ACCESS_TOKEN_REMOVED"));
    EXPECT_FALSE(log_->mentions("SECRETTOKEN1"));
}

// With request logging on, a token is masked in whatever form it was sent:
// as it is (form fields), percent-encoded (URLs, batches) or form-encoded.
TEST_F(SNRequestConnectionTest, TheTokenIsMaskedInEveryFormItIsLoggedIn) {
    // Form encoding keeps letters, digits and *-._, turns a space into +, and writes each other
    // byte as %XX in upper case; e.g. | becomes %7C.
    auto formEncoded = [](const std::string& text) {
        std::string encoded;
        for (const char c : text) {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '*' || c == '-' || c == '.' || c == '_')
                encoded += c;
            else if (c == ' ')
                encoded += '+';
            else
                encoded += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
        return encoded;
    };
    struct Case {
        const char* name;
        const char* token;
    };
    // Each token holds characters that change under some encoding: |, + and /, =, and space and ~.
    const std::array cases{
        Case{"bar", "EAAB|secret|part"},
        Case{"plus and slash", "EAAB+sec/ret"},
        Case{"padding", "c2VjcmV0dG9rZW4="},
        Case{"space and tilde", "sec ret~token"},
    };
    SNSettings::setLoggingBehavior({SNLoggingBehaviorFBRequests, SNLoggingBehaviorFBURLConnections});
    server_.http().reply("/me", FakeGraphServer::json("{\"id\":\"1\"}"));
    server_.http().reply("/me/feed", FakeGraphServer::json("{\"id\":\"9\"}"));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        log_->clear();
        SNSessionTokenCachingStrategy::defaultInstance()->clearToken();  // the last row's login
        auto session = openSession(row.token);
        Outcome get, post;
        SNRequest::create(session, std::string("me"))->startWithCompletionHandler(get.handler());
        // A GET and a POST for each row, so both URL and form-field forms reach the log.
        SNRequest::create(session, std::string("me/feed"), Value::dictionary({{"message", "hi"}}), "POST")
            ->startWithCompletionHandler(post.handler());
        ASSERT_TRUE(waitFor(get));
        ASSERT_TRUE(waitFor(post));
        EXPECT_TRUE(log_->mentions("ACCESS_TOKEN_REMOVED"));
        const std::string token = row.token;
        // The raw token, its URL-encoded form and its form-encoded form must each be absent from
        // the log.
        for (const std::string& form : {token, SNUtility::stringByURLEncodingString(token), formEncoded(token)}) {
            SCOPED_TRACE(form);
            EXPECT_FALSE(log_->mentions(form));
        }
    }
}

TEST_F(SNRequestConnectionTest, ASinglePostSendsItsParametersInTheURLAndAsFormFields) {
    server_.http().reply("/me/feed", FakeGraphServer::json("{\"id\":\"9\"}"));
    auto session = openSession("TOKEN2");
    Outcome outcome;
    SNRequest::create(session, std::string("me/feed"), Value::dictionary({{"message", "hello & bye"}}), "POST")
        ->startWithCompletionHandler(outcome.handler());
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_FALSE(outcome.error);
    auto sent = server_.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    // The message holds & and spaces, so it must be encoded in the URL to come back whole.
    EXPECT_EQ(FakeGraphServer::queryOf(sent.target)["message"], Value("hello & bye"));
    EXPECT_EQ(FakeGraphServer::formValue(sent, "message"), std::optional<std::string>("hello & bye"));
    EXPECT_EQ(FakeGraphServer::formValue(sent, "access_token"), std::optional<std::string>("TOKEN2"));
    EXPECT_EQ(FakeGraphServer::formValue(sent, "format"), std::optional<std::string>("json"));
    // The body ends with an opening boundary line, never with a closing delimiter.
    EXPECT_EQ(sent.body.substr(sent.body.size() - 44), "--" + SNRequestBody::boundary() + "\r\n");
}

TEST_F(SNRequestConnectionTest, ABatchOfTwoCarriesItsEntriesAndFiles) {
    // A batch reply is an array of {code, body} entries whose body is JSON text, one entry for
    // each request, in order.
    server_.http().reply("/", FakeGraphServer::json(
                                  "[{\"code\":200,\"body\":\"{\\\"id\\\":\\\"1\\\"}\"},"
                                  "{\"code\":200,\"body\":\"{\\\"id\\\":\\\"2\\\"}\"}]"));
    auto session = openSession("TOKEN3");
    auto connection = SNRequestConnection::create();
    Outcome first, second;
    // The third argument names this entry upload in the batch.
    connection->addRequest(SNRequest::create(session, std::string("me/photos"),
                                             Value::dictionary({{"source", NSData::fromString("AAA")}}), "POST"),
                           first.handler(), std::optional<std::string>("upload"));
    connection->addRequest(SNRequest::create(session, std::string("me/photos"),
                                             Value::dictionary({{"source", NSData::fromString("BBB")}}), "POST"),
                           second.handler());
    connection->start();
    ASSERT_TRUE(waitFor(first) && waitFor(second));
    EXPECT_EQ(first.json()["id"], Value("1"));
    EXPECT_EQ(second.json()["id"], Value("2"));

    auto sent = server_.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/");
    auto parts = FakeGraphServer::formParts(sent);
    // Four form parts in this order: the application ID from the session, the batch JSON, then one
    // file for each data parameter, numbered by position.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].name, "batch_app_id");
    EXPECT_EQ(parts[0].value, "123");
    EXPECT_EQ(parts[1].name, "batch");
    EXPECT_EQ(parts[2].name, "file0");
    EXPECT_EQ(parts[2].value, "AAA");
    EXPECT_EQ(parts[2].contentType, std::optional<std::string>("content/unknown"));
    EXPECT_EQ(parts[3].name, "file1");
    EXPECT_EQ(parts[3].value, "BBB");
    Value batch = *SNUtility::simpleJSONDecode(parts[1].value);
    ASSERT_EQ(batch.count(), 2u);
    EXPECT_EQ(batch[0]["name"], Value("upload"));
    EXPECT_EQ(batch[0]["method"], Value("POST"));
    EXPECT_EQ(batch[0]["attached_files"], Value("file0"));
    EXPECT_EQ(batch[1]["attached_files"], Value("file1"));
    // Each entry's relative_url is the path plus its own query, token included.
    const std::string relative = *batch[1]["relative_url"].ifText();
    EXPECT_EQ(relative.rfind("me/photos?", 0), 0u);
    Value query = FakeGraphServer::queryOf(relative);
    EXPECT_EQ(query["format"], Value("json"));
    EXPECT_EQ(query["sdk"], Value("ios"));
    EXPECT_EQ(query["access_token"], Value("TOKEN3"));
}

TEST_F(SNRequestConnectionTest, TheFirstBatchOfANewLoginRefreshesThePermissions) {
    server_.http().route("/", [](const RecordedRequest&) {
        return FakeGraphServer::json(
            "[{\"code\":200,\"body\":\"{\\\"id\\\":\\\"1\\\"}\"},"
            "{\"code\":200,\"body\":\"{\\\"data\\\":[{\\\"email\\\":1,\\\"user_photos\\\":1}]}\"}]");
    });
    // With fresh set, the connection adds a me/permissions entry after the request, so a single
    // request goes out as a batch of two.
    auto session = openSession("TOKEN4", true);
    Outcome outcome;
    SNRequest::create(session, std::string("me"))->startWithCompletionHandler(outcome.handler());
    ASSERT_TRUE(waitFor(outcome));
    // The permissions are updated after the handler runs, so the test waits for the new count.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return session->permissions()->size() == 2; }));
    EXPECT_EQ(session->permissions(), (SNPermissions{{"email", "user_photos"}}));
    EXPECT_EQ(session->state(), SNSessionStateOpen);  // a permission refresh is no transition

    auto sent = server_.requests().at(0);
    Value batch = *SNUtility::simpleJSONDecode(*FakeGraphServer::formValue(sent, "batch"));
    ASSERT_EQ(batch.count(), 2u);
    EXPECT_EQ(batch[1]["relative_url"].ifText()->rfind("me/permissions?", 0), 0u);
    // The refreshed list is what the cache holds now.
    EXPECT_EQ(SNSessionTokenCachingStrategy::defaultInstance()->fetchSNAccessTokenData()->permissions()->size(), 2u);
}

TEST_F(SNRequestConnectionTest, RepliesAreClassified) {
    SNSettings::setLoggingBehavior({SNLoggingBehaviorFBRequests});
    // The JSON helper's body but with an image/png Content-Type, so the reply is not text.
    ScriptedReply image = FakeGraphServer::json("\x89PNG");
    image.headers = {{"Content-Type", "image/png"}};
    // A row with more than one request sends a batch to /, so the reply must be an array with one
    // entry per request; an errorCode of 0 means success.
    struct Row {
        const char* name;
        ScriptedReply reply;
        int requests;
        long errorCode;  // 0: success
        long status;
    };
    const std::array<Row, 8> rows{{
        {"text that is not JSON", FakeGraphServer::json("plain words"), 1, 0, 0},
        {"client error", errorReply(400, 100), 1, SNErrorHTTPError, 400},
        {"server error", FakeGraphServer::json("{\"oops\":1}", 500), 1, SNErrorHTTPError, 500},
        {"an image", image, 1, SNErrorNonTextMimeTypeReturned, 0},
        {"fewer results than requests", FakeGraphServer::json("[{\"code\":200,\"body\":\"{}\"}]"), 2, SNErrorProtocolMismatch, 200},
        {"an object where an array belongs", FakeGraphServer::json("{\"data\":[]}"), 2, SNErrorProtocolMismatch, 200},
        {"a text where an element belongs", FakeGraphServer::json("[\"x\",{\"code\":200,\"body\":\"{}\"}]"), 2, SNErrorProtocolMismatch, 200},
        {"an API error in a result", FakeGraphServer::json("{\"error_code\":12,\"error_msg\":\"no\"}"), 1, SNErrorRequestConnectionApi, 200},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.http().reply("/things", row.reply);
        // Both paths get the row's reply, so single requests and batches both find it.
        server_.http().reply("/", row.reply);
        auto connection = SNRequestConnection::create();
        std::vector<Outcome> outcomes(row.requests);
        // No session, so the requests go without a token.
        for (auto& outcome : outcomes) connection->addRequest(SNRequest::create(nullptr, std::string("things")), outcome.handler());
        SNSettings::setDefaultAppID(std::string("123"));  // a batch needs an application
        connection->start();
        // Waits for the last handler; only the first request's outcome is checked.
        ASSERT_TRUE(waitFor(outcomes.back()));
        const auto& outcome = outcomes.front();
        EXPECT_EQ(outcome.calls, 1);
        if (row.errorCode == 0) {
            EXPECT_FALSE(outcome.error);
            // Text that is not JSON becomes a result that wraps the text under a fixed key.
            EXPECT_EQ(outcome.json()["FACEBOOK_NON_JSON_RESULT"], Value("plain words"));
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), SNErrorDomain);
        EXPECT_EQ(outcome.error->code(), row.errorCode);
        EXPECT_EQ(outcome.status(), row.status);
        // On error the handler gets an empty result; protocol mismatches report the 200 status of
        // the batch reply.
        EXPECT_EQ(outcome.result, Value());
    }
    // The fewer-results row logs the count it expected and the count it got.
    EXPECT_TRUE(log_->mentions("Expected 2 results, got 1"));
}

// A Graph POST carries the token and the user's content in its body: a
// redirect to another host ends the call as a failure, the other host hears
// nothing, and its reply never becomes the result.
TEST_F(SNRequestConnectionTest, APostRedirectedToAnotherHostFailsAndSendsNothingThere) {
    LoopbackHTTPServer elsewhere;  // 127.0.0.1: not the Graph host's name
    elsewhere.reply("/me/feed", FakeGraphServer::json("{\"id\":\"taken\"}"));
    // A 307 keeps the method and body, so following it would send the POST and its token to the
    // other server.
    server_.http().reply("/me/feed", ScriptedReply{.status = 307, .headers = {{"Location", elsewhere.URL("/me/feed")}}});
    auto session = openSession("TOKEN3");
    Outcome outcome;
    SNRequest::create(session, std::string("me/feed"), Value::dictionary({{"message", "hello"}}), "POST")
        ->startWithCompletionHandler(outcome.handler());
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.result, Value());
    auto failure = transportError(outcome.error);
    ASSERT_TRUE(failure);
    // The transport error may come wrapped in a client error; either way it is a bad server
    // response.
    EXPECT_EQ(failure->code(), NSURLErrorBadServerResponse);
    // The other server never received a request.
    EXPECT_EQ(elsewhere.requestCount(), 0u);
    elsewhere.stop();
}

// A reply of very many distinct keys (well inside the parsed-reply cap) is
// read whole, in its order, and turns back into plain JSON whole.
TEST_F(SNRequestConnectionTest, AReplyOfManyDistinctKeysReadsWhole) {
    // Keys are written from field100000 down to field1 with values 0 up to 99999, then id; the
    // body stays under the parsed-reply cap.
    constexpr int kKeys = 100000;
    std::string body = "{";
    for (int i = 0; i < kKeys; ++i) body += fmt::format("\"field{}\":{},", kKeys - i, i);
    body += "\"id\":\"many\"}";
    ASSERT_LT(body.size(), kURLParsedResponseMaximumLength);
    server_.http().reply("/many", FakeGraphServer::json(body));
    Outcome outcome;
    SNRequest::create(nullptr, std::string("many"))->startWithCompletionHandler(outcome.handler());
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    const Value json = outcome.json();
    ASSERT_TRUE(json.isDictionary());
    const auto keys = json.ifDictionary()->keys();
    ASSERT_EQ(keys.size(), std::size_t(kKeys) + 1);
    EXPECT_EQ(keys.front(), fmt::format("field{}", kKeys));
    // Order is kept: index 99999 (kKeys - 1) is field1, and field1 holds 99999.
    EXPECT_EQ(keys[kKeys - 1], "field1");
    EXPECT_EQ(keys.back(), "id");
    EXPECT_EQ(json["field1"], Value(kKeys - 1));
    EXPECT_EQ(json["id"], Value("many"));
}

// Replies are parsed whole, so they are held to the lower cap that keeps the
// parsed form bounded, well under the general reply limit.
TEST_F(SNRequestConnectionTest, AReplyPastTheParsedReplyLimitFailsAsTooLong) {
    ASSERT_LT(kURLParsedResponseMaximumLength, SNSettings::maximumResponseLength());
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "unannounced" : "announced");
        ScriptedReply reply = FakeGraphServer::json("");
        // One byte over the cap.
        reply.fillerBodyLength = kURLParsedResponseMaximumLength + 1;
        // A chunked reply comes in 64 KiB chunks (64 << 10 = 65536) with no length announced; 0
        // gives an announced length.
        reply.chunkSize = chunked ? std::size_t(64) << 10 : 0;
        server_.http().reply("/things", reply);
        Outcome outcome;
        SNRequest::create(nullptr, std::string("things"))->startWithCompletionHandler(outcome.handler());
        ASSERT_TRUE(waitFor(outcome));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.result, Value());
        auto failure = transportError(outcome.error);
        ASSERT_TRUE(failure);
        // Either way the transfer ends as too long, with no result.
        EXPECT_EQ(failure->code(), NSURLErrorDataLengthExceedsMaximum);
    }
}

TEST_F(SNRequestConnectionTest, AClientErrorCarriesTheWrappedReply) {
    server_.http().reply("/things", errorReply(400, 100));
    Outcome outcome;
    SNRequest::create(nullptr, std::string("things"))->startWithCompletionHandler(outcome.handler());
    ASSERT_TRUE(waitFor(outcome));
    Value parsed = outcome.error->userInfo()[SNErrorParsedJSONResponseKey];
    // The parsed reply keeps the wrapper: the HTTP code at code and the JSON body under body.
    EXPECT_EQ(parsed["code"], Value(400));
    EXPECT_EQ(parsed["body"]["error"]["code"], Value(100));
}

TEST_F(SNRequestConnectionTest, AnInvalidTokenClosesTheSessionAndClearsTheCache) {
    server_.http().reply("/me", errorReply(400, 190));
    auto session = openSession("DEADTOKEN");
    ASSERT_TRUE(SNSessionTokenCachingStrategy::defaultInstance()->fetchSNAccessTokenData());
    Outcome outcome;
    SNRequest::create(session, std::string("me"))->startWithCompletionHandler(outcome.handler());
    ASSERT_TRUE(waitFor(outcome));
    // Code 190 calls for reopening the session; the session is closed and its token is dropped
    // from both the session and the cache.
    EXPECT_EQ(SNErrorUtility::errorCategoryForError(outcome.error), SNErrorCategoryAuthenticationReopenSession);
    EXPECT_EQ(session->state(), SNSessionStateClosed);
    EXPECT_FALSE(session->accessTokenData());
    EXPECT_FALSE(SNSessionTokenCachingStrategy::defaultInstance()->fetchSNAccessTokenData());

    // A request that may not close its session leaves it open.
    auto kept = openSession("DEADTOKEN2");
    auto request = SNRequest::create(kept, std::string("me"));
    // This time the same error leaves the request's session open.
    request->setCanCloseSessionOnError(false);
    Outcome second;
    request->startWithCompletionHandler(second.handler());
    ASSERT_TRUE(waitFor(second));
    EXPECT_TRUE(kept->isOpen());
}

TEST_F(SNRequestConnectionTest, TheRetryBehaviourSendsOnceMore) {
    // Owned by the handler too: the fixture's server outlives this test's locals.
    auto answered = std::make_shared<std::atomic<int>>(0);
    // The first answer is a transient 190/65000 error, and each later answer succeeds.
    server_.http().route("/flaky", [answered](const RecordedRequest&) {
        return ++*answered == 1 ? errorReply(400, 190, 65000) : FakeGraphServer::json("{\"ok\":true}");
    });
    auto connection = SNRequestConnection::create();
    // With the retry behaviour the connection sends the request once more, and the handler sees
    // only the success.
    connection->setErrorBehavior(SNRequestConnectionErrorBehaviorRetry);
    Outcome outcome;
    connection->addRequest(SNRequest::create(nullptr, std::string("flaky")), outcome.handler());
    connection->start();
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.json()["ok"], Value(true));
    EXPECT_EQ(server_.requests().size(), 2u);

    // A second transient failure reaches the caller.
    server_.http().reply("/down", errorReply(400, 190, 65000));
    auto again = SNRequestConnection::create();
    again->setErrorBehavior(SNRequestConnectionErrorBehaviorRetry);
    Outcome failing;
    // /down fails every time.
    again->addRequest(SNRequest::create(nullptr, std::string("down")), failing.handler());
    again->start();
    ASSERT_TRUE(waitFor(failing));
    // Two more requests go out, the first try and its single retry; the handler is called once,
    // with the retry category.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return server_.requests().size() == 4u; }));
    EXPECT_EQ(failing.calls, 1);
    EXPECT_EQ(SNErrorUtility::errorCategoryForError(failing.error), SNErrorCategoryRetry);
}

TEST_F(SNRequestConnectionTest, TheAlertBehaviourShowsItsMessageBeforeTheRetry) {
    auto presenter = std::make_shared<RecordingAlertPresenter>();
    // Alerts go to the recording presenter, so the test decides when each one is dismissed.
    SNAlertPresenter::setSharedPresenter(presenter);
    SNSettings::setDefaultAppID(std::string("123"));
    // One request asks for an alert and fails with a message for the user;
    // the other asks for a retry and fails transiently.
    server_.http().reply("/", FakeGraphServer::json(
                                  "[{\"code\":400,\"body\":\"{\\\"error\\\":{\\\"code\\\":190,\\\"error_subcode\\\":459}}\"},"
                                  "{\"code\":400,\"body\":\"{\\\"error\\\":{\\\"code\\\":190,\\\"error_subcode\\\":65000}}\"}]"));
    // The retried request is sent alone to its own path.
    server_.http().reply("/retried", FakeGraphServer::json("{\"ok\":true}"));
    auto connection = SNRequestConnection::create();
    Outcome alerted, retried;
    // The behaviours here are set per request: the first alerts the user, the second retries.
    connection->addRequestWithBatchParameters(SNRequest::create(nullptr, std::string("alerted")), alerted.handler(),
                                              Value(), SNRequestConnectionErrorBehaviorAlertUser);
    connection->addRequestWithBatchParameters(SNRequest::create(nullptr, std::string("retried")), retried.handler(),
                                              Value(), SNRequestConnectionErrorBehaviorRetry);
    connection->start();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !presenter->shown.empty(); }));
    // The title is empty; the message names the web host on the fake server's port.
    EXPECT_EQ(presenter->shown[0],
              "|Your Facebook account is locked. Please log into www.localhost:" + std::to_string(server_.http().port()) +
                  " to continue.|OK");
    // The alerted request's handler has already run; the retry waits for the dismissal.
    EXPECT_EQ(alerted.calls, 1);
    EXPECT_EQ(retried.calls, 0);
    EXPECT_EQ(server_.requests().size(), 1u);  // nothing is sent again while the alert is up
    // Dismissing runs the stored callback, which lets the pending retry go out.
    presenter->dismiss();
    ASSERT_TRUE(waitFor(retried));
    EXPECT_FALSE(retried.error);
    EXPECT_EQ(retried.json()["ok"], Value(true));
    ASSERT_EQ(server_.requests().size(), 2u);
    EXPECT_EQ(server_.requests()[1].path, "/retried");
}

TEST_F(SNRequestConnectionTest, ACachedReplyUnderACacheIdentityNeedsNoTraffic) {
    server_.http().reply("/me/friends", FakeGraphServer::json("{\"data\":[1]}"));
    server_.http().reply("/missing", FakeGraphServer::json("{}", 404));
    Outcome first;
    auto connection = SNRequestConnection::create();
    connection->addRequest(SNRequest::create(nullptr, std::string("me/friends")), first.handler());
    // Starting under a cache identity stores the reply; this first run comes from the network.
    connection->startWithCacheIdentity(std::string("friends"), true);
    ASSERT_TRUE(waitFor(first));
    EXPECT_FALSE(connection->isResultFromCache());

    Outcome second;
    auto cached = SNRequestConnection::create();
    cached->addRequest(SNRequest::create(nullptr, std::string("me/friends")), second.handler());
    cached->startWithCacheIdentity(std::string("friends"), true);
    ASSERT_TRUE(waitFor(second));
    // Same identity and path: answered from the cache, and the server still saw only one request.
    EXPECT_TRUE(cached->isResultFromCache());
    EXPECT_EQ(second.json()["data"], Value::array({1}));
    EXPECT_EQ(server_.requests().size(), 1u);

    // Two runs of a 404 path under the same identity each go to the network.
    for (int i = 0; i < 2; ++i) {
        Outcome missing;
        auto notFound = SNRequestConnection::create();
        notFound->addRequest(SNRequest::create(nullptr, std::string("missing")), missing.handler());
        notFound->startWithCacheIdentity(std::string("friends"), true);
        ASSERT_TRUE(waitFor(missing));
    }
    EXPECT_EQ(server_.requests().size(), 3u);  // a 404 is never kept
}

TEST_F(SNRequestConnectionTest, PicturesFromTheDeliveryHostsAreAnsweredFromTheCache) {
    // img.cdn.localhost lies under the listed delivery domain, so its replies are cached.
    SNSettings::setContentDeliveryDomains({"cdn.localhost"});
    ScriptedReply picture;
    picture.headers = {{"Content-Type", "image/jpeg"}};
    picture.body = "JPEGBYTES";
    server_.http().reply("/p.jpg", picture);
    auto url = NSURL::URLWithString("http://img.cdn.localhost:" + std::to_string(server_.http().port()) + "/p.jpg");
    int calls = 0;
    std::string received;
    auto handler = [&](SNURLConnection&, const std::shared_ptr<NSError>& error, const std::shared_ptr<NSURLResponse>&,
                       const NSData& data) {
        EXPECT_FALSE(error);
        ++calls;
        received = data.toString();
    };
    // Kept alive until its handler has run.
    auto fetching = SNURLConnection::createWithURL(url, handler);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return calls == 1; }));
    EXPECT_EQ(received, "JPEGBYTES");

    // A second fetch of the same URL needs no server traffic.
    auto answered = SNURLConnection::createWithURL(url, handler);
    EXPECT_EQ(calls, 2);  // before create() returned
    EXPECT_EQ(received, "JPEGBYTES");
    EXPECT_EQ(server_.requests().size(), 1u);
    answered->cancel();
    EXPECT_EQ(calls, 2);  // answered connections are never answered twice
}

TEST_F(SNRequestConnectionTest, CancellingReportsOnceWithCode1) {
    ScriptedReply hold;
    // The server holds the reply, so the connection is still waiting when it is cancelled.
    hold.hold = true;
    server_.http().reply("/slow", hold);
    int calls = 0;
    std::shared_ptr<NSError> received;
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString(server_.http().URL("/slow")));
    auto connection = SNURLConnection::create(request, false,
                                              [&](SNURLConnection&, const std::shared_ptr<NSError>& error,
                                                  const std::shared_ptr<NSURLResponse>&, const NSData&) {
                                                  ++calls;
                                                  received = error;
                                              });
    connection->cancel();
    // A second cancel reports nothing more.
    connection->cancel();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->domain(), SNErrorDomain);
    EXPECT_EQ(received->code(), SNErrorOperationCancelled);
    // Stopping the server ends the held reply.
    server_.http().stop();
}

TEST_F(SNRequestConnectionTest, ALoginErrorWithTheReconnectBehaviourRepairsOrElseClosesAndReports) {
    // No login can start: the repair fails, so the session is closed and the
    // caller hears the first error.
    SNSession::setLoginStrategies({std::make_shared<DecliningLoginStrategy>()});
    // Subcode 460 with the reconnect behaviour starts a repair, which the declining strategy makes
    // fail.
    server_.http().reply("/me", errorReply(400, 190, 460));
    auto session = openSession("REPAIRTOKEN");
    auto connection = SNRequestConnection::create();
    connection->setErrorBehavior(SNRequestConnectionErrorBehaviorReconnectSession);
    Outcome outcome;
    connection->addRequest(SNRequest::create(session, std::string("me")), outcome.handler());
    connection->start();
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.calls, 1);
    // The handler runs once, after the failed repair, with the first error; the session is closed
    // and no longer repairing.
    EXPECT_EQ(SNErrorUtility::errorCategoryForError(outcome.error), SNErrorCategoryAuthenticationReopenSession);
    EXPECT_EQ(session->state(), SNSessionStateClosed);
    EXPECT_FALSE(session->isRepairing());

    // Subcode 458 (the application was removed) is never repaired.
    server_.http().reply("/me", errorReply(400, 190, 458));
    // Subcode 458: the session closes and the cached token is cleared, with no repair.
    auto removed = openSession("REMOVEDTOKEN");
    auto second = SNRequestConnection::create();
    second->setErrorBehavior(SNRequestConnectionErrorBehaviorReconnectSession);
    Outcome closed;
    second->addRequest(SNRequest::create(removed, std::string("me")), closed.handler());
    second->start();
    ASSERT_TRUE(waitFor(closed));
    EXPECT_EQ(removed->state(), SNSessionStateClosed);
    EXPECT_FALSE(SNSessionTokenCachingStrategy::defaultInstance()->fetchSNAccessTokenData());
}

TEST_F(SNRequestConnectionTest, ADelegateStyleRequestFailsWithTheAPIErrorOfItsBody) {
    class Delegate final : public SNRequestDelegate {
    public:
        void didFailWithError(SNRequest&, const std::shared_ptr<NSError>& e) override { error = e; }
        void didLoad(SNRequest&, const Value&) override { loaded = true; }
        std::shared_ptr<NSError> error;
        bool loaded = false;
    };
    server_.http().reply("/legacy", FakeGraphServer::json("{\"error\":{\"message\":\"no\"}}"));
    auto delegate = std::make_shared<Delegate>();
    auto request = SNRequest::create(nullptr, std::string("legacy"));
    // Delegate style: the request has a delegate and is added with no handler.
    request->setDelegate(delegate);
    auto connection = SNRequestConnection::create();
    connection->addRequest(request, nullptr);
    connection->start();
    // Loading is set as soon as the connection starts.
    EXPECT_TRUE(request->loading());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return request->state() == SNRequest::Finished; }));
    ASSERT_TRUE(delegate->error);
    EXPECT_FALSE(delegate->loaded);
    // A 200 reply whose body holds an error fails with the API error code, and the parsed body
    // rides on the error.
    EXPECT_EQ(delegate->error->code(), SNErrorRequestConnectionApi);
    EXPECT_EQ(delegate->error->userInfo()[SNErrorParsedJSONResponseKey]["error"]["message"], Value("no"));
}

namespace {

// A picture whose JPEG bytes are a fixed text.
class FixedJPEG final : public SNUploadImage {
public:
    // Ignores the quality argument and gives the same bytes on every call.
    std::optional<NSData> JPEGRepresentation(float) const override { return NSData::fromString("JPEG BYTES"); }
};

// Decodes the object form field as JSON; gives an empty Value when the field is missing or does
// not decode.
Value postedObject(const RecordedRequest& sent) {
    auto text = FakeGraphServer::formValue(sent, "object");
    auto decoded = text ? SNUtility::simpleJSONDecode(*text) : std::nullopt;
    return decoded ? *decoded : Value();
}

}  // namespace

TEST_F(SNRequestConnectionTest, OneLineShortcutsSendTheirReadyMadeRequestOnTheActiveSession) {
    // The shortcuts take no session and use the active one, whose token each row checks.
    SNSession::setActiveSession(openSession("SHORTCUT"));
    auto book = SNGraphObject::openGraphObjectForPostWithType(Value("books.book"), Value("Dune"), Value(), Value(),
                                                              Value());
    auto known = SNGraphObject::graphObjectWrappingDictionary(Value::dictionary({{"id", "555"}, {"title", "Old"}}));
    auto note = SNGraphObject::graphObjectWrappingDictionary(Value::dictionary({{"subject", "groceries"}}));
    auto picture = std::make_shared<FixedJPEG>();

    using Start = std::function<std::shared_ptr<SNRequestConnection>(SNRequestHandler)>;
    using Check = std::function<void(const RecordedRequest&)>;
    // A shortcut to start, the method and path it must send, and any further checks on what was
    // sent.
    struct Row {
        const char* name;
        Start start;
        std::string method;
        std::string path;
        Check check;
    };
    const Check nothingMore = [](const RecordedRequest&) {};
    // Each row is sent on its own; with a null argument the custom audience shortcut still builds
    // its path from application 123.
    const std::vector<Row> rows{
        {"me", [](auto h) { return SNRequestConnection::startForMeWithCompletionHandler(h); }, "GET", "/me", nothingMore},
        {"my friends", [](auto h) { return SNRequestConnection::startForMyFriendsWithCompletionHandler(h); }, "GET",
         "/me/friends",
         [](const RecordedRequest& sent) {
             EXPECT_EQ(FakeGraphServer::queryOf(sent.target)["fields"], Value("id,name,username,first_name,last_name"));
         }},
        {"upload photo", [&](auto h) { return SNRequestConnection::startForUploadPhoto(picture, h); }, "POST",
         "/me/photos",
         [](const RecordedRequest& sent) {
             EXPECT_EQ(FakeGraphServer::formValue(sent, "picture"), std::optional<std::string>("JPEG BYTES"));
         }},
        {"status update", [](auto h) { return SNRequestConnection::startForPostStatusUpdate("hello", h); }, "POST",
         "/me/feed",
         [](const RecordedRequest& sent) {
             EXPECT_EQ(FakeGraphServer::formValue(sent, "message"), std::optional<std::string>("hello"));
             EXPECT_EQ(FakeGraphServer::formValue(sent, "tags"), std::nullopt);
         }},
        {"status update with place and tags",
         [](auto h) {
             // The place and tag IDs go out as form fields, with the tags joined by commas.
             return SNRequestConnection::startForPostStatusUpdate("here", Value("110"), {Value("1"), Value("2")}, h);
         },
         "POST", "/me/feed",
         [](const RecordedRequest& sent) {
             EXPECT_EQ(FakeGraphServer::formValue(sent, "place"), std::optional<std::string>("110"));
             EXPECT_EQ(FakeGraphServer::formValue(sent, "tags"), std::optional<std::string>("1,2"));
         }},
        {"places search",
         [](auto h) { return SNRequestConnection::startForPlacesSearchAtCoordinate(1.5, 2.5, 1000, 5, "", h); }, "GET",
         "/search",
         [](const RecordedRequest& sent) {
             // An empty search text sends no q at all.
             Value query = FakeGraphServer::queryOf(sent.target);
             EXPECT_EQ(query["type"], Value("place"));
             EXPECT_EQ(query["distance"], Value("1000"));
             EXPECT_EQ(query["limit"], Value("5"));
             EXPECT_TRUE(query["q"].isNull());
         }},
        {"graph path", [](auto h) { return SNRequestConnection::startWithGraphPath("me/albums", h); }, "GET",
         "/me/albums", nothingMore},
        {"graph path with parameters and method",
         [](auto h) {
             return SNRequestConnection::startWithGraphPath("me/albums", Value::dictionary({{"name", "trip"}}),
                                                            std::string("POST"), h);
         },
         "POST", "/me/albums",
         [](const RecordedRequest& sent) {
             EXPECT_EQ(FakeGraphServer::formValue(sent, "name"), std::optional<std::string>("trip"));
         }},
        {"delete object", [](auto h) { return SNRequestConnection::startForDeleteObject(Value("77"), h); }, "DELETE",
         "/77", nothingMore},
        {"post with graph path", [&](auto h) { return SNRequestConnection::startForPostWithGraphPath("me/notes", note, h); },
         "POST", "/me/notes",
         [](const RecordedRequest& sent) {
             EXPECT_EQ(FakeGraphServer::formValue(sent, "subject"), std::optional<std::string>("groceries"));
         }},
        {"post open graph object", [&](auto h) { return SNRequestConnection::startForPostOpenGraphObject(book, h); },
         "POST", "/me/objects/books.book",
         [](const RecordedRequest& sent) { EXPECT_EQ(postedObject(sent)["title"], Value("Dune")); }},
        {"post open graph object from fields",
         [](auto h) {
             return SNRequestConnection::startForPostOpenGraphObjectWithType(
                 Value("books.book"), Value("Emma"), Value(), Value(), Value(), Value::dictionary({{"isbn", "42"}}), h);
         },
         "POST", "/me/objects/books.book",
         [](const RecordedRequest& sent) {
             Value object = postedObject(sent);
             EXPECT_EQ(object["title"], Value("Emma"));
             EXPECT_EQ(object["data"]["isbn"], Value("42"));
         }},
        {"update open graph object", [&](auto h) { return SNRequestConnection::startForUpdateOpenGraphObject(known, h); },
         "POST", "/555", [](const RecordedRequest& sent) { EXPECT_EQ(postedObject(sent)["title"], Value("Old")); }},
        {"update open graph object from fields",
         [](auto h) {
             // Building from fields puts the given ID into the posted object.
             return SNRequestConnection::startForUpdateOpenGraphObjectWithId(Value("556"), Value("New"), Value(), Value(),
                                                                             Value(), Value(), h);
         },
         "POST", "/556",
         [](const RecordedRequest& sent) {
             Value object = postedObject(sent);
             EXPECT_EQ(object["id"], Value("556"));
             EXPECT_EQ(object["title"], Value("New"));
             EXPECT_TRUE(object["type"].isNull());
         }},
        {"custom audience id",
         [](auto h) { return SNRequestConnection::startForCustomAudienceThirdPartyID(nullptr, h); }, "GET",
         "/123/custom_audience_third_party_id", nothingMore},
        {"upload staging resource",
         [&](auto h) { return SNRequestConnection::startForUploadStagingResourceWithImage(picture, h); }, "POST",
         "/me/staging_resources",
         [](const RecordedRequest& sent) {
             EXPECT_EQ(FakeGraphServer::formValue(sent, "file"), std::optional<std::string>("JPEG BYTES"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row's path answers with a plain object; the request count taken before the start
        // shows that exactly one request went out.
        server_.http().reply(row.path, FakeGraphServer::json("{\"id\":\"1\"}"));
        const std::size_t before = server_.requests().size();
        Outcome outcome;
        auto connection = row.start(outcome.handler());
        ASSERT_NE(connection, nullptr);
        // A shortcut returns a connection that has already started.
        EXPECT_EQ(connection->state(), SNRequestConnection::Started);
        ASSERT_TRUE(waitFor(outcome));
        EXPECT_FALSE(outcome.error) << outcome.error->description();
        auto requests = server_.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const RecordedRequest& sent = requests.back();
        EXPECT_EQ(sent.method, row.method);
        EXPECT_EQ(sent.path, row.path);
        // Each shortcut puts the active session's token in its URL query, POSTs included.
        EXPECT_EQ(FakeGraphServer::queryOf(sent.target)["access_token"], Value("SHORTCUT"));
        row.check(sent);
    }

    // Open Graph shortcuts without an object send nothing.
    const std::size_t sent = server_.requests().size();
    Outcome none;
    // With a null object both Open Graph shortcuts return null, call no handler and send nothing.
    EXPECT_EQ(SNRequestConnection::startForPostOpenGraphObject(nullptr, none.handler()), nullptr);
    EXPECT_EQ(SNRequestConnection::startForUpdateOpenGraphObject(nullptr, none.handler()), nullptr);
    EXPECT_EQ(none.calls, 0);
    EXPECT_EQ(server_.requests().size(), sent);
}
