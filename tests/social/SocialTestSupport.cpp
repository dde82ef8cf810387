/*
 * Gives each social test an isolated environment. SetUp creates a temporary home and a log
 * capture, swaps in an in-memory keychain and resets the client's shared singletons. TearDown
 * first waits for loads still running, then resets those singletons again, drains the disk cache
 * queues, and releases the log capture and the home last. FakeGraphServer wraps a loopback HTTP
 * server and points the client's domain at it. It also offers static readers for query strings and
 * multipart bodies, plus a JSON reply builder. The scoped helpers swap the main bundle or the URL
 * opener for their lifetime and undo the swap in their destructors.
 */
#include "tests/social/SocialTestSupport.h"

#include <cstdlib>
#include <fstream>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "platform/ui/UIApplication.h"
#include "social/SNAlertPresenter.h"
#include "social/SNAppEvents.h"
#include "social/SNDataDiskCache.h"
#include "social/SNDynamicFrameworkLoader.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNSystemAccountStore.h"
#include "social/SNTestSession.h"
#include "social/SNUtility.h"
#include "tests/support/LoadsInFlight.h"

SocialLogCapture::SocialLogCapture() {
    // The sink can be called from any thread, hence the lock; it captures this, so the destructor
    // removes it before the members go.
    NSLogSetSink([this](std::string_view line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(line);
    });
}

SocialLogCapture::~SocialLogCapture() { NSLogSetSink(nullptr); }

std::vector<std::string> SocialLogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so callers can iterate without holding the lock.
    return lines_;
}

bool SocialLogCapture::mentions(const std::string& text) const { return count(text) > 0; }

// Counts lines, not occurrences: a line containing the text twice counts once.
int SocialLogCapture::count(const std::string& text) const {
    int n = 0;
    for (const auto& line : lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

void SocialLogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

void SocialTest::SetUp() {
    // The home and the log capture come first, so every reset below already works inside this
    // test's home with its log captured.
    home_ = std::make_unique<TemporaryHome>();
    log_ = std::make_unique<SocialLogCapture>();
    SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());
    NSUserDefaults::resetStandardUserDefaults();
    SNSettings::resetForTesting();
    // Keeps an install event from sending a request that the tests did not script.
    SNSettings::setShouldAutoPublishInstall(false);
    SNSession::resetForTesting();
    SNDataDiskCache::resetSharedCacheForTesting();
    SNDynamicFrameworkLoader::resetForTesting();
    SNUtility::resetFetchedAppSettingsForTesting();
    SNAlertPresenter::setSharedPresenter(nullptr);
    SNSystemAccountStore::setSharedStore(nullptr);
    SNAppEvents::resetForTesting();
    SNTestSession::resetForTesting();
}

void SocialTest::TearDown() {
    // Requests still on their way end against this test's state and servers,
    // not in the next test.
    EXPECT_TRUE(spinMainRunLoopUntilLoadsEnd()) << "loads still on their way";
    SNAppEvents::resetForTesting();
    SNSession::resetForTesting();
    if (auto cache = SNDataDiskCache::sharedCache()) {
        // Each empty dispatch_sync returns only once the queue reaches it, so cache work queued
        // earlier has run before the cache is reset.
        if (cache->cacheIndex()) dispatch_sync(cache->cacheIndex()->databaseQueue(), [] {});
        dispatch_sync(cache->fileQueue(), [] {});
    }
    SNDataDiskCache::resetSharedCacheForTesting();
    SNSettings::resetForTesting();
    NSUserDefaults::resetStandardUserDefaults();
    SecKeychainSetBackend(nullptr);
    // Released in the reverse order of SetUp; the home goes last, after everything that might
    // write into it.
    log_.reset();
    home_.reset();
}

FakeGraphServer::FakeGraphServer() = default;

// The system picks the port when the server starts, so the domain is known only after
// construction.
void FakeGraphServer::install() { SNSettings::setFacebookDomain("localhost:" + std::to_string(server_.port())); }

Value FakeGraphServer::queryOf(const std::string& target) {
    auto at = target.find('?');
    // A target without '?' yields an empty dictionary, not null.
    if (at == std::string::npos) return Value::dictionary();
    return SNUtility::dictionaryByParsingURLQueryPart(target.substr(at + 1));
}

std::vector<FormPart> FakeGraphServer::formParts(const RecordedRequest& request) {
    std::vector<FormPart> parts;
    auto type = request.headers.value("Content-Type").value_or("");
    auto at = type.find("boundary=");
    if (at == std::string::npos) return parts;
    // 9 is the length of "boundary="; the rest of the header after it is taken as the boundary.
    std::string delimiter = "--" + type.substr(at + 9);
    const std::string& body = request.body;
    std::size_t position = body.find(delimiter);
    while (position != std::string::npos) {
        std::size_t start = position + delimiter.size();
        if (body.compare(start, 2, "--") == 0) break;  // a closing delimiter, should one ever come
        start = body.find("\r\n", start);
        if (start == std::string::npos) break;
        start += 2;
        // A part ends at CRLF plus the next delimiter. Tracing "--B\r\nh\r\n\r\nv\r\n--B--" gives
        // one part with value "v" and name "", after which the "--" following the next delimiter
        // stops the loop.
        std::size_t next = body.find("\r\n" + delimiter, start);
        if (next == std::string::npos) break;
        std::string part = body.substr(start, next - start);
        std::size_t headerEnd = part.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            FormPart parsed;
            std::string headers = part.substr(0, headerEnd);
            parsed.value = part.substr(headerEnd + 4);
            // Reads key="value" from the part's headers, stopping at the next quote.
            auto field = [&](const std::string& key) -> std::optional<std::string> {
                auto found = headers.find(key + "=\"");
                if (found == std::string::npos) return std::nullopt;
                found += key.size() + 2;
                return headers.substr(found, headers.find('"', found) - found);
            };
            parsed.name = field("name").value_or("");
            parsed.filename = field("filename");
            if (auto ct = headers.find("Content-Type: "); ct != std::string::npos)
                parsed.contentType = headers.substr(ct + 14, headers.find("\r\n", ct) - ct - 14);
            parts.push_back(parsed);
        }
        // Skips the CRLF, so the next round starts at the delimiter itself.
        position = next + 2;
    }
    return parts;
}

std::optional<std::string> FakeGraphServer::formValue(const RecordedRequest& request, const std::string& name) {
    // The first part with that name wins, and later duplicates are ignored.
    for (const auto& part : formParts(request))
        if (part.name == name) return part.value;
    return std::nullopt;
}

ScriptedReply FakeGraphServer::json(const std::string& body, int status) {
    ScriptedReply reply;
    reply.status = status;
    // Any status other than 200 gets the reason "Error", other 2xx codes included.
    reply.reason = status == 200 ? "OK" : "Error";
    reply.headers = {{"Content-Type", "text/javascript; charset=UTF-8"}};
    reply.body = body;
    return reply;
}

void flushDiskCacheQueues() {
    auto cache = SNDataDiskCache::sharedCache();
    // Same draining as in TearDown, for tests that inspect the disk while the cache is still live.
    if (cache->cacheIndex()) dispatch_sync(cache->cacheIndex()->databaseQueue(), [] {});
    dispatch_sync(cache->fileQueue(), [] {});
}

InfoPlistBundle::InfoPlistBundle(const std::string& folder, const std::string& entries) {
    // The entries go verbatim inside the root dict, so they must already be property-list XML.
    std::ofstream(folder + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << entries << "</dict></plist>\n";
    ::setenv("QUINDARA_BUNDLE", folder.c_str(), 1);
    NSBundle::resetMainBundleForTesting();
}

InfoPlistBundle::~InfoPlistBundle() {
    ::unsetenv("QUINDARA_BUNDLE");
    NSBundle::resetMainBundleForTesting();
}

std::string urlSchemeEntries(const std::string& scheme) {
    return "<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key><array><string>" + scheme +
           "</string></array></dict></array>";
}

RecordingURLOpener::RecordingURLOpener() {
    // The closure holds its own reference to the shared vector, so the vector outlives this object
    // if the opener is called late.
    auto urls = urls_;
    UIApplication::sharedApplication()->setURLOpener([urls](const std::string& url) {
        urls->push_back(url);
        // Reporting success makes the application treat every URL as opened.
        return true;
    });
}

RecordingURLOpener::~RecordingURLOpener() { UIApplication::sharedApplication()->setURLOpener(nullptr); }

// Returns a copy, so later openings do not change what a caller already holds.
std::vector<std::string> RecordingURLOpener::urls() const { return *urls_; }
