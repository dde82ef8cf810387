/*
 * Drives NKHTTPRequestOperationManager against a loopback HTTP server and checks both what reaches
 * the wire and what reaches the callbacks. Each fixture test gets a fresh server and a manager
 * based at the server's /api path. SetUp sets process-wide languages and application identity, and
 * TearDown clears them. A test fires a request through one of the manager's verb methods, spins
 * the main run loop until Outcome records a callback, and then compares the server's recorded
 * requests and the callback values. Other tests cover the base URL's trailing slash, the
 * response-length limit, copying and keyed archiving.
 */
#include "networking/http/NKHTTPRequestOperationManager.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "networking/http/NKHostEnvironment.h"
#include "networking/http/NKJSONRequestSerializer.h"
#include "networking/http/NKMultipartFormData.h"
#include "networking/http/NKXMLParserResponseSerializer.h"
#include "networking/http/NetkitErrors.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSOutputStream.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLCredential.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSXMLParser.h"
#include "networking/http/NKSecurityPolicy.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/networking/RecordingCoder.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Scripted 200 reply with a JSON content type; the default body is a small JSON object, so the
// JSON response serializer accepts it.
ScriptedReply jsonReply(const std::string& body = "{\"ok\":true}") {
    return ScriptedReply{.headers = {{"Content-Type", "application/json"}}, .body = body};
}

// Collects one request's result. The counters are atomic because callbacks may run off the test
// thread. The object, error and onMainThread fields are plain and are read only after
// spinMainRunLoopUntil has seen ended() turn true. The blocks capture this, so an Outcome must
// outlive the request it watches.
struct Outcome {
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    Value object;
    std::shared_ptr<NSError> error;
    bool onMainThread = false;

    // Stores the decoded value and whether the block ran on the main thread, and bumps the atomic
    // counter last, so once ended() is true the other fields are already written.
    NKHTTPRequestOperation::SuccessBlock success() {
        return [this](const std::shared_ptr<NKHTTPRequestOperation>&, const Value& value) {
            object = value;
            onMainThread = NSThread::isMainThread();
            ++successes;
        };
    }
    NKHTTPRequestOperation::FailureBlock failure() {
        return [this](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>& e) {
            error = e;
            onMainThread = NSThread::isMainThread();
            ++failures;
        };
    }
    // True once either block has run; tests use it as the stop condition when spinning the run
    // loop.
    bool ended() const { return successes + failures > 0; }
};

// The loopback server, and a manager whose base URL is its "/api" path.
class NKHTTPRequestOperationManagerTest : public ::testing::Test {
protected:
    // Preferred languages and application identity are global host settings; they feed the
    // Accept-Language and User-Agent headers that the verb test checks.
    void SetUp() override {
        NKHostEnvironment::setPreferredLanguages(std::vector<std::string>{"de", "en"});
        NKHostEnvironment::setApplicationIdentity("Quindara", "3", "iPad", "6.1");
        // The base text has no trailing slash, so every relative path here relies on the manager
        // adding one, as the first test shows.
        manager = std::make_shared<NKHTTPRequestOperationManager>(NSURL::URLWithString(server.URL("/api")));
    }
    // Resetting with nullopt keeps these global settings from leaking into later tests; the server
    // is stopped afterwards.
    void TearDown() override {
        NKHostEnvironment::setPreferredLanguages(std::nullopt);
        NKHostEnvironment::setApplicationIdentity(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        server.stop();
    }

    LoopbackHTTPServer server;
    std::shared_ptr<NKHTTPRequestOperationManager> manager;
};

// Overrides the operation factory to count its calls and to point every operation's completion
// queue at its own queue labelled apiSuccess, so a test can see whether each verb routes through
// the factory.
class CountingManager : public NKHTTPRequestOperationManager {
public:
    using NKHTTPRequestOperationManager::NKHTTPRequestOperationManager;
    std::shared_ptr<NKHTTPRequestOperation> HTTPRequestOperationWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                            SuccessBlock success,
                                                                            FailureBlock failure) override {
        ++factoryCalls;
        auto operation = NKHTTPRequestOperationManager::HTTPRequestOperationWithRequest(request, success, failure);
        operation->setCompletionQueue(queue);
        return operation;
    }
    std::atomic<int> factoryCalls{0};
    dispatch_queue_t queue = dispatch_queue_create("apiSuccess");
};

}  // namespace

TEST_F(NKHTTPRequestOperationManagerTest, BaseURLGainsATrailingSlashWhenItHasAPath) {
    struct Row {
        const char* name;
        const char* base;
        const char* stored;
        const char* relative;
        const char* resolved;
    };
    const std::array rows{
        Row{"path", "http://127.0.0.1/api", "http://127.0.0.1/api/", "cards", "http://127.0.0.1/api/cards"},
        Row{"path with slash", "http://127.0.0.1/api/", "http://127.0.0.1/api/", "cards", "http://127.0.0.1/api/cards"},
        Row{"empty path", "http://127.0.0.1", "http://127.0.0.1", "cards", "http://127.0.0.1/cards"},
        Row{"absolute text ignores the base", "http://127.0.0.1/api", "http://127.0.0.1/api/", "http://127.0.0.2/x",
            "http://127.0.0.2/x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NKHTTPRequestOperationManager subject(NSURL::URLWithString(row.base));
        EXPECT_EQ(subject.baseURL()->absoluteString(), row.stored);
        EXPECT_EQ(NSURL::URLWithString(row.relative, subject.baseURL())->absoluteString(), row.resolved);
    }
    // The class-level manager() builds a manager with no base URL at all.
    EXPECT_FALSE(NKHTTPRequestOperationManager::manager()->baseURL());
}

TEST_F(NKHTTPRequestOperationManagerTest, VerbsArriveAsTheSerializerBuiltThem) {
    server.reply("/api/items", jsonReply());
    struct Row {
        const char* method;
        const char* target;
        const char* body;
        std::optional<std::string> contentType;
    };
    // Body content type the default request serializer is expected to set for verbs that carry
    // their parameters in the body.
    const std::string form = "application/x-www-form-urlencoded; charset=utf-8";
    // GET, HEAD and DELETE put the parameters in the query string; POST, PUT and PATCH put them in
    // a form body with no query. Either way the keys come out sorted and spaces are
    // percent-encoded: z=1 and q="a b" become q=a%20b&z=1.
    const std::array rows{
        Row{"GET", "/api/items?q=a%20b&z=1", "", std::nullopt},
        Row{"HEAD", "/api/items?q=a%20b&z=1", "", std::nullopt},
        Row{"POST", "/api/items", "q=a%20b&z=1", form},
        Row{"PUT", "/api/items", "q=a%20b&z=1", form},
        Row{"PATCH", "/api/items", "q=a%20b&z=1", form},
        Row{"DELETE", "/api/items?q=a%20b&z=1", "", std::nullopt},
    };
    const Value parameters = Value::dictionary({{"z", 1}, {"q", "a b"}});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        Outcome outcome;
        const std::string method = row.method;
        // HEAD's success block receives no response object, so it gets its own lambda and flag
        // instead of outcome.success().
        std::atomic<bool> headSuccess{false};
        if (method == "GET") manager->GET("items", parameters, outcome.success(), outcome.failure());
        if (method == "HEAD")
            manager->HEAD("items", parameters, [&](const std::shared_ptr<NKHTTPRequestOperation>&) {
                headSuccess = true;
                ++outcome.successes;
            }, outcome.failure());
        if (method == "POST") manager->POST("items", parameters, outcome.success(), outcome.failure());
        if (method == "PUT") manager->PUT("items", parameters, outcome.success(), outcome.failure());
        if (method == "PATCH") manager->PATCH("items", parameters, outcome.success(), outcome.failure());
        if (method == "DELETE") manager->DELETE("items", parameters, outcome.success(), outcome.failure());
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
        EXPECT_EQ(outcome.successes, 1);
        if (method == "HEAD") {
            EXPECT_TRUE(headSuccess);
        }
        // Rows run one after another on the same server, so each row's request is the last one
        // recorded.
        const auto recorded = server.requests().back();
        EXPECT_EQ(recorded.method, row.method);
        EXPECT_EQ(recorded.target, row.target);
        EXPECT_EQ(recorded.body, row.body);
        EXPECT_EQ(recorded.headers.value("Content-Type"), row.contentType);
        // Derived from the languages set in SetUp: de first with q=1, then en with q=0.9.
        EXPECT_EQ(recorded.headers.value("Accept-Language"), "de;q=1, en;q=0.9");
        // Assembled from the four identity fields set in SetUp, with a scale of 1.00.
        EXPECT_EQ(recorded.headers.value("User-Agent"),
                  "Quindara/3 (iPad; iOS 6.1; Scale/1.00)");
    }
}

TEST_F(NKHTTPRequestOperationManagerTest, SuccessReceivesTheDecodedReplyOnTheMainThread) {
    server.reply("/api/items", jsonReply("{\"n\":[1,2]}"));
    Outcome outcome;
    manager->GET("items", Value(), outcome.success(), outcome.failure());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    // The JSON body {"n":[1,2]} comes back as a dictionary holding a two-element array.
    EXPECT_EQ(outcome.object, Value::dictionary({{"n", Value::array({1, 2})}}));
    // With no completion queue set, callbacks are delivered on the main thread.
    EXPECT_TRUE(outcome.onMainThread);
}

TEST_F(NKHTTPRequestOperationManagerTest, ServerErrorFailsWithTheStatusMessage) {
    server.reply("/api/broken", ScriptedReply{.status = 500, .reason = "Internal Server Error",
                                              .headers = {{"Content-Type", "application/json"}}, .body = "{}"});
    Outcome outcome;
    manager->GET("broken", Value(), outcome.success(), outcome.failure());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    ASSERT_EQ(outcome.failures, 1);
    // A 500 fails in the library's own error domain rather than the URL loading domain, and the
    // error keeps the HTTP response under its failing-response key.
    EXPECT_EQ(outcome.error->domain(), NetkitErrorDomain);
    EXPECT_EQ(outcome.error->code(), -1011);
    EXPECT_EQ(outcome.error->localizedDescription(), "Request failed: internal server error (500)");
    EXPECT_EQ(outcome.error->userInfo()[NetkitOperationFailingURLResponseErrorKey].objectAs<NSHTTPURLResponse>()->statusCode(),
              500);
}

// A hostile server may send an endless body: what is kept in memory stops at
// the manager's limit, whether the length was announced or not.
TEST_F(NKHTTPRequestOperationManagerTest, ABodyLongerThanTheLimitFailsAtTheLimit) {
    // 1 << 20 is 1048576 bytes, the number that appears in the expected error text; 100 << 20 is
    // 104857600, a hundred times that.
    constexpr uint64_t kLimit = 1 << 20;
    constexpr std::size_t kHundredMegabytes = 100 << 20;
    struct Case {
        const char* name;
        std::size_t length;
        bool chunked;
        bool fails;
    };
    // When chunked is true the body goes out in 1-byte chunks with no announced length, so the
    // limit must be enforced while reading; when false the full length is announced up front.
    // kLimit + 1 is the smallest unannounced overflow, and exactly kLimit must not fail on length.
    const std::array<Case, 4> cases{{
        {"announced past the limit", kHundredMegabytes, false, true},
        {"unannounced past the limit", kHundredMegabytes, true, true},
        {"one byte past the limit, unannounced", kLimit + 1, true, true},
        {"exactly the limit", kLimit, true, false},
    }};
    // The default limit is 32 << 20, that is 33554432 bytes.
    EXPECT_EQ(manager->maximumResponseLength(), 32u << 20) << "the default";
    manager->setMaximumResponseLength(kLimit);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        server.reply("/api/endless", ScriptedReply{.headers = {{"Content-Type", "application/json"}},
                                                   .chunkSize = row.chunked ? 1u : 0u,
                                                   .fillerBodyLength = row.length});
        Outcome outcome;
        auto operation = manager->GET("endless", Value(), outcome.success(), outcome.failure());
        // Operations built by the manager take its limit when they are created.
        EXPECT_EQ(operation->maximumResponseLength(), kLimit);
        // A longer timeout is passed here because up to a hundred megabytes may be offered.
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }, 20));
        // In every case, no more than the limit is counted as read.
        EXPECT_LE(operation->totalBytesRead(), static_cast<int64_t>(kLimit));
        if (!row.fails) {
            // The filler is no JSON: the body arrived whole and the serializer refused it.
            ASSERT_TRUE(operation->responseData());
            EXPECT_EQ(operation->responseData()->length(), kLimit);
            continue;
        }
        ASSERT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
        EXPECT_EQ(outcome.error->code(), NSURLErrorDataLengthExceedsMaximum);
        EXPECT_EQ(outcome.error->localizedDescription(),
                  "The response body is longer than the limit of 1048576 bytes kept in memory.");
        // On overflow nothing is kept: there is no responseData, and the in-memory stream reports
        // zero bytes.
        EXPECT_FALSE(operation->responseData());
        EXPECT_EQ(operation->outputStream()->lengthWrittenToMemory(), 0) << "what arrived is let go";
    }
}

// text/html is not a type the JSON serializer accepts, so a reply with a body fails, and the
// message names the type it got.
TEST_F(NKHTTPRequestOperationManagerTest, WrongContentTypeWithABodyFails) {
    server.reply("/api/page", ScriptedReply{.headers = {{"Content-Type", "text/html"}}, .body = "<html></html>"});
    Outcome outcome;
    manager->GET("page", Value(), outcome.success(), outcome.failure());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    ASSERT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.error->code(), -1016);
    EXPECT_EQ(outcome.error->localizedDescription(), "Request failed: unacceptable content-type: text/html");
}

TEST_F(NKHTTPRequestOperationManagerTest, XMLReplyYieldsAnUnstartedParser) {
    server.reply("/api/cards", ScriptedReply{.headers = {{"Content-Type", "application/xml"}},
                                             .body = "<cards><card id=\"1\"/></cards>"});
    // The XML serializer hands back an NSXMLParser over the body without parsing it: there is no
    // parserError yet, the raw data is intact, and parse() is left for the caller.
    manager->setResponseSerializer(NKXMLParserResponseSerializer::serializer());
    Outcome outcome;
    manager->GET("cards", Value(), outcome.success(), outcome.failure());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    auto parser = outcome.object.objectAs<NSXMLParser>();
    ASSERT_TRUE(parser);
    EXPECT_FALSE(parser->parserError());
    EXPECT_EQ(parser->data().toString(), "<cards><card id=\"1\"/></cards>");
    EXPECT_TRUE(parser->parse());
}

TEST_F(NKHTTPRequestOperationManagerTest, MultipartPostSendsItsParts) {
    server.reply("/api/upload", jsonReply());
    Outcome outcome;
    // The block adds a file part beside the title parameter, which becomes an ordinary form field.
    manager->POST("upload", Value::dictionary({{"title", "t"}}), [](NKMultipartFormData& formData) {
        formData.appendPartWithFileData(NSData::fromString("PNG"), "picture", "p.png", std::string("image/png"));
    }, outcome.success(), outcome.failure());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    const auto recorded = server.requests().back();
    // The boundary is a fixed string, so the header can be compared exactly.
    EXPECT_EQ(recorded.headers.value("Content-Type"), "multipart/form-data; boundary=Boundary+0xAbCdEfGbOuNdArY");
    // Content-Length is checked against the bytes the server actually received.
    EXPECT_EQ(recorded.headers.value("Content-Length"), std::to_string(recorded.body.size()));
    // Each part's headers end with a blank line, the value follows, and a CRLF precedes the next
    // boundary.
    EXPECT_NE(recorded.body.find("name=\"title\"\r\n\r\nt\r\n"), std::string::npos);
    EXPECT_NE(recorded.body.find("filename=\"p.png\"\r\nContent-Type: image/png\r\n\r\nPNG\r\n--Boundary"),
              std::string::npos);
}

TEST_F(NKHTTPRequestOperationManagerTest, SubclassFactorySeesEveryVerb) {
    server.reply("/api/x", jsonReply());
    auto counting = std::make_shared<CountingManager>(NSURL::URLWithString(server.URL("/api")));
    std::atomic<int> ended{0};
    std::atomic<int> onItsQueue{0};
    auto success = [&](const std::shared_ptr<NKHTTPRequestOperation>&, const Value&) {
        // Counts callbacks that ran on the subclass's queue, showing that the completion-queue
        // change made in the factory took effect.
        if (std::string(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL)) == "apiSuccess") ++onItsQueue;
        ++ended;
    };
    auto failure = [&](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>&) { ++ended; };
    counting->GET("x", Value(), success, failure);
    counting->HEAD("x", Value(), [&](const std::shared_ptr<NKHTTPRequestOperation>&) { ++ended; }, failure);
    counting->POST("x", Value(), success, failure);
    // The multipart POST is the seventh call through the factory.
    counting->POST("x", Value(), [](NKMultipartFormData&) {}, success, failure);
    counting->PUT("x", Value(), success, failure);
    counting->PATCH("x", Value(), success, failure);
    counting->DELETE("x", Value(), success, failure);
    // Checked before spinning, because every verb calls the factory synchronously while building
    // its operation.
    EXPECT_EQ(counting->factoryCalls, 7);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return ended == 7; }));
    // Six, not seven, because the HEAD success block only bumps ended and never checks its queue.
    EXPECT_EQ(onItsQueue, 6);
}

TEST_F(NKHTTPRequestOperationManagerTest, CopyHasItsOwnQueueAndSerializerCopies) {
    // A credential is set so the test can show that it does not carry over to the copy.
    manager->setCredential(NSURLCredential::credentialWithUser("u", "p", NSURLCredentialPersistenceNone));
    auto copy = manager->copy();
    EXPECT_EQ(copy->baseURL()->absoluteString(), manager->baseURL()->absoluteString());
    // The copy gets its own operation queue and copies of both serializers rather than shared
    // pointers.
    EXPECT_NE(copy->operationQueue(), manager->operationQueue());
    EXPECT_NE(copy->requestSerializer(), manager->requestSerializer());
    EXPECT_NE(copy->responseSerializer(), manager->responseSerializer());
    EXPECT_FALSE(copy->credential());
    // Setting a credential leaves the original's shouldUseCredentialStorage false.
    EXPECT_FALSE(manager->shouldUseCredentialStorage());
}

TEST_F(NKHTTPRequestOperationManagerTest, ArchiveKeepsTheBaseURLAndSerializersOnly) {
    auto requestSerializer = NKJSONRequestSerializer::serializer();
    requestSerializer->setValue(std::string("cards-app"), "X-Client");
    manager->setRequestSerializer(requestSerializer);
    manager->setResponseSerializer(NKXMLParserResponseSerializer::serializer());
    manager->setCredential(NSURLCredential::credentialWithUser("u", "p", NSURLCredentialPersistenceNone));
    manager->setShouldUseCredentialStorage(true);
    auto policy = NKSecurityPolicy::defaultPolicy();
    policy->setAllowInvalidCertificates(true);
    manager->setSecurityPolicy(policy);

    // RecordingCoder lists keys in the order encodeWithCoder writes them: only the base URL and
    // the two serializers, and none of the credential, storage flag or security policy set above.
    RecordingCoder coder;
    manager->encodeWithCoder(coder);
    EXPECT_EQ(coder.keys(), (std::vector<std::string>{"baseURL", "requestSerializer", "responseSerializer"}));

    std::shared_ptr<NSError> error;
    // A full keyed-archive round trip, not just the recording coder.
    auto restored = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(Value(manager)),
                                                               &error)
                        .objectAs<NKHTTPRequestOperationManager>();
    ASSERT_FALSE(error);
    ASSERT_TRUE(restored);
    // The stored base URL keeps the slash added at construction.
    EXPECT_EQ(restored->baseURL()->absoluteString(), server.URL("/api/"));
    EXPECT_TRUE(std::dynamic_pointer_cast<NKJSONRequestSerializer>(restored->requestSerializer()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NKXMLParserResponseSerializer>(restored->responseSerializer()));
    // Fields absent from the archive come back as defaults: no credential, no credential storage,
    // and a default security policy that rejects invalid certificates.
    EXPECT_FALSE(restored->credential());
    EXPECT_FALSE(restored->shouldUseCredentialStorage());
    EXPECT_FALSE(restored->securityPolicy()->allowInvalidCertificates());
    // The restored manager gets a fresh operation queue, not the original's.
    EXPECT_NE(restored->operationQueue(), manager->operationQueue());

    // The restored manager builds and decodes as the archived one did.
    server.reply("/api/cards", ScriptedReply{.headers = {{"Content-Type", "application/xml"}}, .body = "<cards/>"});
    Outcome outcome;
    restored->GET("cards", Value(), outcome.success(), outcome.failure());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return outcome.ended(); }));
    EXPECT_TRUE(outcome.object.objectAs<NSXMLParser>());
    // The X-Client header set on the archived JSON request serializer is still sent after the
    // round trip.
    EXPECT_EQ(server.requests().back().headers.value("X-Client"), "cards-app");
}
