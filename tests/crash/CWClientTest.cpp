/*
 * Tests CWClient and its web client against a local crash service. A fake delegate supplies the
 * app's identity, and the fixture writes a bundle whose Info.plist holds a developer token and
 * points the bundle environment variable at it. Helpers wrap each asynchronous call in an Outcome
 * that spins the main run loop until the completion arrives. The tests cover the settings
 * request's query, headers and encrypted identity, which replies count as settings, and the
 * multipart forms for configuring an app and uploading a report. They also cover how upload
 * statuses map to client errors, refusing plain HTTP except to loopback, redirect rules and
 * response length limits.
 */
#include "crash/CWClient.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "crash/CWCrashHelpers.h"
#include "crash/CWIcon.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLResponseLimit.h"
#include "platform/security/CommonCryptor.h"
#include "tests/crash/CrashService.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Returns fixed answers. bundleId, shortVersion and icon are fields so a test can change them
// between calls, and removals counts the calls to remove the install-event key.
class FakeClientDelegate : public CWClientDelegate {
public:
    std::string APIKeyForClient(CWClient&) override { return "api-key"; }
    std::optional<std::string> bundleIdForClient(CWClient&) override { return bundleId; }
    std::optional<std::string> applicationNameForClient(CWClient&) override { return std::string("App"); }
    // The space and slash in "1 0/x" exercise query escaping and appear as %20 and %2F in the
    // settings request.
    std::optional<std::string> bundleVersionForClient(CWClient&) override { return std::string("1 0/x"); }
    std::optional<std::string> shortBundleVersionForClient(CWClient&) override { return shortVersion; }
    std::optional<std::map<std::string, std::string>> executableSlicesForClient(CWClient&) override {
        // std::map orders the slices arm64 first, so joining their uuids gives "aaaabbbb", whose
        // SHA-1 is the instance value the settings test expects.
        return std::map<std::string, std::string>{{"x86_64", "bbbb"}, {"arm64", "aaaa"}};
    }
    std::optional<std::string> minimumSDKVersionForClient(CWClient&) override { return std::string("10"); }
    std::optional<std::string> builtSDKVersionForClient(CWClient&) override { return std::string("12"); }
    std::map<std::string, std::string> identificationDictionaryForClient(CWClient&) override {
        return {{"model", "box"}};
    }
    // This number comes back as the device-state header of the settings request.
    uint32_t deviceStateForClient(CWClient&) override { return 5; }
    std::shared_ptr<CWIcon> iconForClient(CWClient&) override { return icon; }
    void removeInstallEventKeyForClient(CWClient&) override { ++removals; }

    std::optional<std::string> bundleId;
    std::optional<std::string> shortVersion = std::string("1.2");
    std::shared_ptr<CWIcon> icon;
    // Atomic, so the main thread can read the count whatever queue the client calls from.
    std::atomic<int> removals{0};
};

// Waits for one completion that arrives on another queue.
template <typename T>
class Outcome {
public:
    // Called from the completion on whatever queue it runs on, and the mutex keeps wait and value
    // from reading a half-written result.
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        done_ = true;
    }
    // Spins the main run loop until set has run, and returns whatever spinMainRunLoopUntil
    // reports, so a completion that never comes fails the EXPECT in the caller.
    bool wait() {
        return spinMainRunLoopUntil([this] {
            std::lock_guard lock(mutex_);
            return done_;
        });
    }
    T value() {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    std::mutex mutex_;
    bool done_ = false;
    // Value-initialised, so value() before set gives a default T.
    T value_{};
};

// A bundle whose information file holds the developer token setting.
class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        bundle_ = home_.path() + "/bundle";
        std::filesystem::create_directories(bundle_);
        // The token goes into the bundle's Info.plist under kCWDeveloperTokenInfoKey, and the
        // settings test expects it back as the developer-token header.
        Value info = Value::dictionary({{kCWDeveloperTokenInfoKey, Value("5c1e9a07d3b84f62a0e7c4d91b3f58a26e0d7c15")}});
        NSPropertyListSerialization::dataWithPropertyList(info, NSPropertyListXMLFormat_v1_0, 0)
            ->writeToFile(bundle_ + "/Info.plist", true);
        ::setenv("QUINDARA_BUNDLE", bundle_.c_str(), 1);
        // Resetting the cached main bundle after setting the variable makes NSBundle read this
        // Info.plist, and TearDown undoes both so that later tests see the default bundle.
        NSBundle::resetMainBundleForTesting();
        client_ = CWClient::initWithURL(NSURL::URLWithString(service_.baseURL()));
        client_->setDelegate(delegate_);
    }
    void TearDown() override {
        ::unsetenv("QUINDARA_BUNDLE");
        NSBundle::resetMainBundleForTesting();
    }

    std::shared_ptr<NSError> loadSettings(Value* settings = nullptr) {
        Outcome<std::pair<Value, std::shared_ptr<NSError>>> outcome;
        // With a null URL the request goes to the service's settings path, as the recorded request
        // target shows.
        client_->loadSettingsFromURL(nullptr, [&](const Value& value, const auto& error) { outcome.set({value, error}); });
        EXPECT_TRUE(outcome.wait());
        if (settings) *settings = outcome.value().first;
        return outcome.value().second;
    }
    // An empty URL string passes a null URL, which the upload test expects to fail with
    // kCWClientMissingURL.
    std::shared_ptr<NSError> submit(const std::string& path, const std::string& URL, bool invalid) {
        Outcome<std::shared_ptr<NSError>> outcome;
        client_->submitCWFileAtPath(path, URL.empty() ? nullptr : NSURL::URLWithString(URL), invalid,
                                    [&](const auto& error) { outcome.set(error); });
        EXPECT_TRUE(outcome.wait());
        return outcome.value();
    }
    // asNew picks POST and false picks PUT, as the configure test checks.
    std::shared_ptr<NSError> configure(bool asNew) {
        Outcome<std::shared_ptr<NSError>> outcome;
        client_->configureApplicationUsingURL(NSURL::URLWithString(service_.server().URL("/app")), asNew,
                                              [&](const auto& error) { outcome.set(error); });
        EXPECT_TRUE(outcome.wait());
        return outcome.value();
    }

    TemporaryHome home_;
    std::string bundle_;
    CrashService service_;
    std::shared_ptr<FakeClientDelegate> delegate_ = std::make_shared<FakeClientDelegate>();
    std::shared_ptr<CWClient> client_;
};

// Undoes the identity header's encryption. Each pair of hex digits becomes a byte, then the bytes
// are decrypted with AES in ECB mode with PKCS7 padding under a key made of the first 32 hex
// characters of SHA-1 over the API key and salt.
std::string decrypt(const std::string& hex, const std::string& apiKey, const std::string& bundleId) {
    NSData cipher;
    // i + 1 < size drops a trailing odd character instead of reading past the end.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const auto byte = static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
        cipher.appendBytes(&byte, 1);
    }
    const std::string salt = bundleId;  // no "." in the test's identifier
    // SHA-1 text is 40 hex characters, and the first 32 of them serve as the 32-byte AES key.
    const std::string key = CWSHA1Text(apiKey + salt).substr(0, 32);
    NSData plain;
    CCCrypt(kCCDecrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding | kCCOptionECBMode, key.data(), key.size(), nullptr,
            cipher.bytes(), cipher.length(), plain);
    return std::string(reinterpret_cast<const char*>(plain.bytes()), plain.length());
}

// The most memory this process has held at once.
long peakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes and never falls, so the difference of two readings is how
    // far the peak grew in between.
    return usage.ru_maxrss;
}

}  // namespace

TEST_F(ClientFixture, SettingsRequestCarriesQueryHeadersAndEncryptedIdentity) {
    Value settings;
    // A successful settings load also removes the install-event key once.
    EXPECT_EQ(loadSettings(&settings), nullptr);
    EXPECT_EQ(settings["app"]["status"].stringValue(), "activated");
    EXPECT_EQ(delegate_->removals.load(), 1);

    const auto requests = service_.settingsRequests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    // build_version "1 0/x" is escaped to 1%200%2Fx, display_version carries the short version,
    // and instance is the SHA-1 of the slice uuids joined in key order.
    EXPECT_EQ(request.target, CrashService::settingsPath() + "?build_version=1%200%2Fx&display_version=1.2&instance=" +
                                  CWSHA1Text("aaaabbbb"));
    EXPECT_EQ(request.headers.value("X-CRASHWATCH-API-KEY"), "api-key");
    EXPECT_EQ(request.headers.value("X-CRASHWATCH-DEVICE-STATE"), "5");
    EXPECT_EQ(request.headers.value("Accept"), "application/x-plist");
    EXPECT_EQ(request.headers.value("User-Agent"), "Crashwatch iOS SDK/2.1.6");
    // The built-in token now comes from the bundle's settings, with the same value.
    EXPECT_EQ(request.headers.value("X-CRASHWATCH-DEVELOPER-TOKEN"), "5c1e9a07d3b84f62a0e7c4d91b3f58a26e0d7c15");
    EXPECT_FALSE(request.headers.contains("X-CRASHWATCH-E"));
    auto identity = request.headers.value("X-CRASHWATCH-D");
    ASSERT_TRUE(identity);
    // The bundle id is unset here, and the decrypted identity is the delegate's identification
    // dictionary as compact JSON.
    EXPECT_EQ(decrypt(*identity, "api-key", ""), "{\"model\":\"box\"}");
}

TEST_F(ClientFixture, SettingsRepliesThatAreNotDictionariesAreErrors) {
    struct Case {
        const char* name;
        int status;
        const char* contentType;
        std::string body;
        bool succeeds;
    };
    // A dictionary counts as settings in either format, while an array, an undecodable body, a 500
    // or an unrecognised content type each give an error.
    const std::array cases{
        Case{"JSON dictionary", 200, "application/json", R"({"app":{"status":"new"}})", true},
        Case{"property-list array", 200, "application/x-plist",
             R"(<?xml version="1.0"?><plist version="1.0"><array><string>x</string></array></plist>)", false},
        Case{"JSON array", 200, "application/json", "[1,2]", false},
        Case{"undecodable property list", 200, "application/x-plist", "not a plist", false},
        Case{"server error", 500, "application/x-plist", "", false},
        Case{"unknown content type", 200, "text/html", "<html></html>", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedReply reply;
        reply.status = row.status;
        reply.headers = {{"Content-Type", row.contentType}};
        reply.body = row.body;
        // Each row replaces the service's scripted settings reply before the call.
        service_.server().reply(CrashService::settingsPath(), reply);
        auto error = loadSettings();
        EXPECT_EQ(error == nullptr, row.succeeds);
    }
}

TEST_F(ClientFixture, ConfigureSendsTheApplicationAsAMultipartForm) {
    // A set bundle id fills the identifier part of the form.
    delegate_->bundleId = std::string("app");
    delegate_->shortVersion.reset();
    EXPECT_EQ(configure(true), nullptr);
    // 76.9 by 76.2 is sent as width 76, so a width of 76.9 becomes 76 rather than being rounded up
    // to 77.
    delegate_->icon = CWIcon::initWithData(NSData::fromString("png bytes"), CWIconSize{76.9f, 76.2f}, false);
    EXPECT_EQ(configure(false), nullptr);

    const auto requests = service_.requestsTo("/app");
    ASSERT_EQ(requests.size(), 2u);
    // The first configure call was made as new and the second was not, which gives POST and then
    // PUT.
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[1].method, "PUT");
    // The boundary is fixed, so the form's framing can be checked exactly.
    EXPECT_EQ(requests[0].headers.value("Content-Type"), "multipart/form-data; boundary=AaB03x");
    std::vector<std::string> names;
    for (const auto& part : parseMultipart(requests[0].body)) names.push_back(part.name);
    // No short version: no display version part.
    EXPECT_EQ(names, (std::vector<std::string>{"app[identifier]", "app[instance_identifier]", "app[name]",
                                               "app[build_version]", "app[minimum_sdk_version]",
                                               "app[built_sdk_version]", "app[slices][][arch]", "app[slices][][uuid]",
                                               "app[slices][][arch]", "app[slices][][uuid]"}));
    const auto parts = parseMultipart(requests[1].body);
    ASSERT_NE(findPart(parts, "app[icon][width]"), nullptr);
    EXPECT_EQ(findPart(parts, "app[icon][width]")->body, "76");
    EXPECT_EQ(findPart(parts, "app[icon][prerendered]")->body, "false");
    EXPECT_EQ(findPart(parts, "app[icon][data]")->fileName, "icon.png");
    EXPECT_EQ(findPart(parts, "app[icon][data]")->body, "png bytes");

    // A 500 from the configure endpoint maps to kCWClientConfigureFailed.
    service_.setConfigureStatus(500);
    auto error = configure(true);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), kCWClientConfigureFailed);
}

TEST_F(ClientFixture, UploadAnswersMapToTheClientErrors) {
    // The file name minus .cls becomes the report identifier sent in the form.
    const std::string report = home_.path() + "/0123abcd.cls";
    std::ofstream(report) << "packed";
    struct Case {
        const char* name;
        int status;
        bool invalid;
        std::optional<long> code;
    };
    // 201 is success, 404 is a rejection and 500 is a submission failure, and the invalid flag
    // only adds the invalid-session header.
    const std::array cases{
        Case{"accepted", 201, false, std::nullopt},
        Case{"not found is a rejection", 404, false, kCWClientRejected},
        Case{"server error", 500, true, kCWClientSubmissionFailed},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        service_.setReportStatus(row.status);
        auto error = submit(report, service_.server().URL("/reports"), row.invalid);
        EXPECT_EQ(error ? std::optional<long>(error->code()) : std::nullopt, row.code);
        // uploads().back() is the upload just made, since each row adds one.
        const auto upload = service_.uploads().back();
        EXPECT_EQ(upload.headers.contains("X-CRASHWATCH-INVALID-SESSION"), row.invalid);
        const auto parts = parseMultipart(upload.body);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0].name, "report[identifier]");
        EXPECT_EQ(parts[0].body, "0123abcd");
        EXPECT_EQ(parts[1].name, "report[file]");
        EXPECT_EQ(parts[1].fileName, "0123abcd.cls");
        EXPECT_EQ(parts[1].contentType, "application/octet-stream");
        EXPECT_EQ(parts[1].body, "packed");
    }
    // A missing URL and a missing file each fail with their own code.
    EXPECT_EQ(submit(report, "", false)->code(), kCWClientMissingURL);
    EXPECT_EQ(submit(home_.path() + "/missing.cls", service_.server().URL("/reports"), false)->code(),
              kCWClientUnreadableFile);
}

TEST_F(ClientFixture, PlainHTTPLeavesOnlyForLoopback) {
    const std::string report = home_.path() + "/0123abcd.cls";
    std::ofstream(report) << "packed";
    auto error = submit(report, "http://reports.example.com/reports", false);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), kCWWebClientErrorDomain);
    EXPECT_EQ(error->code(), kCWWebClientInsecureURL);

    struct Case {
        const char* URL;
        bool loopback;
    };
    for (const Case& row : {Case{"http://127.0.0.1:80/", true}, Case{"http://127.8.9.10/", true},
                            Case{"http://[::1]:8080/", true}, Case{"http://localhost/", true},
                            Case{"http://128.0.0.1/", false}, Case{"http://localhost.example.com/", false}}) {
        SCOPED_TRACE(row.URL);
        EXPECT_EQ(CWWebClient::isLoopbackURL(*NSURL::URLWithString(row.URL)), row.loopback);
    }
}

TEST(CWWebClient, RedirectsStayOnTheirOriginAndNeverDropToPlainHTTP) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        bool allowed;
    };
    // In these rows a redirect passes when scheme, host and port match, with hosts compared
    // regardless of case and default ports filled in, or when it moves from http on 80 to https on
    // 443. Another port, host or scheme, or a move down to plain HTTP, is refused.
    const std::array cases{
        Case{"same origin, other path", "https://crash.example.com/a", "https://crash.example.com/b", true},
        Case{"host case differs", "https://Crash.Example.com/a", "https://crash.example.com/a", true},
        Case{"default port written out", "https://crash.example.com/a", "https://crash.example.com:443/b", true},
        Case{"same port on loopback", "http://127.0.0.1:9/a", "http://127.0.0.1:9/b", true},
        Case{"up to https on the default ports", "http://crash.example.com/a", "https://crash.example.com/a", true},
        Case{"up to https, ports written out", "http://crash.example.com:80/a", "https://crash.example.com:443/a", true},
        Case{"same host, other port", "https://crash.example.com/a", "https://crash.example.com:8443/a", false},
        Case{"plain http to another port", "http://127.0.0.1:9/a", "http://127.0.0.1:10/a", false},
        Case{"up to https keeping another port", "http://127.0.0.1:9/a", "https://127.0.0.1:9/a", false},
        Case{"up to https on another port", "http://crash.example.com/a", "https://crash.example.com:8443/a", false},
        Case{"another host", "https://crash.example.com/a", "https://collector.example.net/a", false},
        Case{"a subdomain is another host", "https://crash.example.com/a", "https://evil.crash.example.com/a", false},
        Case{"down to plain HTTP", "https://crash.example.com/a", "http://crash.example.com/a", false},
        Case{"down to plain HTTP on port 443", "https://crash.example.com/a", "http://crash.example.com:443/a", false},
        Case{"another loopback name", "http://127.0.0.1:9/a", "http://localhost:9/a", false},
        Case{"not HTTP at all", "https://crash.example.com/a", "ftp://crash.example.com/a", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CWWebClient::isAllowedRedirect(*NSURL::URLWithString(row.from), *NSURL::URLWithString(row.to)),
                  row.allowed);
    }
}

// A crash service that redirects elsewhere must not get the report or the key
// carried there: the call fails, the other host hears nothing and the report
// stays where it is for the next try.
TEST_F(ClientFixture, ARedirectToAnotherHostCarriesNothingThere) {
    // The other server scripts success for both reports and settings, so a redirect followed there
    // would show up as a success or as "hijacked" settings.
    LoopbackHTTPServer elsewhere;
    elsewhere.reply("/reports", ScriptedReply{.status = 201});
    elsewhere.reply("/settings", ScriptedReply{.headers = {{"Content-Type", "application/json"}},
                                               .body = R"({"app":{"status":"hijacked"}})"});
    // The same server under another name: another host as far as the client can tell.
    const std::string otherHost = "http://localhost:" + std::to_string(elsewhere.port());
    const std::string report = home_.path() + "/0123abcd.cls";
    std::ofstream(report) << "packed";

    struct Case {
        const char* name;
        int status;
        std::string location;
        bool followed;
    };
    // 307 and 302 to the other host are both refused, while a redirect back to the service itself
    // is followed and the upload succeeds.
    const std::array cases{
        Case{"307 keeps the body", 307, otherHost + "/reports", false},
        Case{"302 turns it into a GET", 302, otherHost + "/reports", false},
        Case{"same host is followed", 307, service_.server().URL("/reports"), true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        service_.server().reply("/moved", ScriptedReply{.status = row.status, .headers = {{"Location", row.location}}});
        auto error = submit(report, service_.server().URL("/moved"), false);
        if (row.followed) {
            EXPECT_EQ(error, nullptr);
            continue;
        }
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), kCWWebClientErrorDomain);
        EXPECT_EQ(error->code(), kCWWebClientRefusedRedirect);
        EXPECT_TRUE(std::filesystem::exists(report));
    }

    // The settings call, with its key headers, does not follow either, and
    // nothing from the other host becomes the settings.
    service_.server().reply(CrashService::settingsPath(),
                            ScriptedReply{.status = 302, .headers = {{"Location", otherHost + "/settings"}}});
    Value settings;
    auto error = loadSettings(&settings);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), kCWWebClientRefusedRedirect);
    // A refused settings redirect leaves the settings null and does not remove the install-event
    // key, and the other server saw no request at all.
    EXPECT_TRUE(settings.isNull());
    EXPECT_EQ(delegate_->removals.load(), 0);
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

// A hostile or broken service may send an endless reply: the client keeps at
// most its limit in memory and fails as soon as the reply passes it, whether
// its length was announced or not.
TEST_F(ClientFixture, RepliesLongerThanTheLimitFailEarly) {
    // The limit is 1048576 bytes, and the 100 MiB bodies are about a hundred times that.
    constexpr uint64_t kLimit = 1 << 20;
    constexpr std::size_t kHundredMegabytes = 100 << 20;
    struct Case {
        const char* name;
        std::size_t length;
        bool chunked;
        bool fails;
    };
    // The edge rows show that exactly 1048576 bytes arrive whole, while 1048577 bytes fail.
    const std::array cases{
        Case{"announced past the limit", kHundredMegabytes, false, true},
        Case{"unannounced past the limit", kHundredMegabytes, true, true},
        Case{"one byte past the limit, unannounced", kLimit + 1, true, true},
        Case{"exactly the limit", kLimit, true, false},
    };
    const auto& web = client_->webClient();
    // 32 << 20 bytes is 32 MiB.
    EXPECT_EQ(web->maximumResponseLength(), 32u << 20) << "the default";
    web->setMaximumResponseLength(kLimit);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A non-zero chunkSize sends the body in 64 KiB chunks without an announced length, so the
        // client learns the length only as bytes arrive.
        service_.server().reply("/endless", ScriptedReply{.chunkSize = row.chunked ? std::size_t(64) << 10 : 0,
                                                          .fillerBodyLength = row.length});
        // Peak memory is read before each request, and growth of under 32 << 10 kilobytes, or 32
        // MiB, shows the 100 MiB body was never held.
        const long peakBefore = peakResidentKilobytes();
        Outcome<std::shared_ptr<CWWebResponse>> outcome;
        web->getURL(NSURL::URLWithString(service_.server().URL("/endless")),
                    [&](const auto& response) { outcome.set(response); });
        ASSERT_TRUE(outcome.wait());
        auto response = outcome.value();
        EXPECT_LE(response->responseData.length(), kLimit);
        if (!row.fails) {
            EXPECT_EQ(response->error, nullptr);
            EXPECT_EQ(response->responseData.length(), kLimit);
            continue;
        }
        ASSERT_NE(response->error, nullptr);
        EXPECT_EQ(response->error->domain(), NSURLErrorDomain);
        EXPECT_EQ(response->error->code(), NSURLErrorDataLengthExceedsMaximum);
        EXPECT_EQ(response->responseData.length(), 0u) << "what arrived is let go";
        // Nowhere near the hundred megabytes: the transfer stopped at the limit.
        EXPECT_LT(peakResidentKilobytes() - peakBefore, 32 << 10);
    }
}

// A JSON or property-list reply is parsed whole and expands many times over
// as values: the settings call fails as too long past the lower cap for such
// replies, while a body kept as bytes may still be as long as the general limit.
TEST_F(ClientFixture, ParsedRepliesAreHeldToTheLowerCap) {
    const auto& web = client_->webClient();
    // The parsed cap must sit below the general limit, or the byte reply below could not both pass
    // and be past the parsed cap.
    ASSERT_LT(kURLParsedResponseMaximumLength, web->maximumResponseLength());
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "unannounced" : "announced");
        // The announced and the chunked reply are each one byte past the parsed cap.
        service_.server().reply(CrashService::settingsPath(),
                                ScriptedReply{.headers = {{"Content-Type", "application/json"}},
                                              .chunkSize = chunked ? std::size_t(64) << 10 : 0,
                                              .fillerBodyLength = kURLParsedResponseMaximumLength + 1});
        Value settings;
        auto error = loadSettings(&settings);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), NSURLErrorDomain);
        EXPECT_EQ(error->code(), NSURLErrorDataLengthExceedsMaximum);
        EXPECT_TRUE(settings.isNull());
    }
    // The same length sent as octet-stream is kept as bytes, so only the general limit applies and
    // every byte arrives.
    service_.server().reply("/bytes", ScriptedReply{.headers = {{"Content-Type", "application/octet-stream"}},
                                                    .fillerBodyLength = kURLParsedResponseMaximumLength + 1});
    Outcome<std::shared_ptr<CWWebResponse>> outcome;
    web->getURL(NSURL::URLWithString(service_.server().URL("/bytes")), [&](const auto& response) { outcome.set(response); });
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.value()->error, nullptr);
    EXPECT_EQ(outcome.value()->responseData.length(), kURLParsedResponseMaximumLength + 1);
}

TEST(CWWebRequest, ExplicitURLAndOwnHeadersWin) {
    auto request = CWWebRequest::requestWithMethod("GET", "/ignored");
    // An explicit URL replaces the path given when the request was created.
    request->setURL(NSURL::URLWithString("https://example.com/a"));
    // Parameters go into the query in the order they were set, with space as %20 and & as %26.
    request->setParameters(Value::dictionary({{"q", Value("a b&c")}, {"n", Value(1)}}));
    request->addValue("text/plain", "Accept");
    // addHeaders leaves alone the Accept value already added with addValue, so text/plain stays,
    // while X-Other is added.
    request->addHeaders({{"Accept", "application/x-plist"}, {"X-Other", "1"}});
    EXPECT_EQ(request->fullURL(), "https://example.com/a?q=a%20b%26c&n=1");
    auto URLRequest = request->URLRequest();
    EXPECT_EQ(URLRequest->valueForHTTPHeaderField("Accept"), "text/plain");
    EXPECT_EQ(URLRequest->valueForHTTPHeaderField("X-Other"), "1");
    // The default timeout is 15 seconds.
    EXPECT_EQ(URLRequest->timeoutInterval(), 15.0);
    // escapeURLString also encodes reserved characters such as / ? = " and !, leaving letters and
    // digits as they are.
    EXPECT_EQ(CWWebClient::escapeURLString("a/b?c=d e\"!"), "a%2Fb%3Fc%3Dd%20e%22%21");
}
