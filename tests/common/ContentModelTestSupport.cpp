/*
 * Backs the content-model fixture and its helpers. setUpModel swaps each shared service for a new
 * one, restart rebuilds only the defaults and the API client, and TearDown waits out replies in
 * flight before undoing the rest. RepliesInFlight hooks the client's unfinished operations into a
 * dispatch group so a wait ends after their handlers. The site helpers read the demo site's
 * request log so a test can count or wait for requests.
 */
#include "tests/common/ContentModelTestSupport.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "analytics/MTMetrics.h"
#include "common/QDEncrypter.h"
#include "common/QDLoginState.h"
#include "crash/Crashwatch.h"
#include "networking/http/NKHTTPRequestOperation.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "tests/common/TestServerKey.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/support/RunLoopSpinning.h"

NotificationCounter::NotificationCounter(const std::string& name)
    : token_(NSNotificationCenter::defaultCenter()->addObserverForName(
          name, nullptr, nullptr, [this](const NSNotification& notification) {
              ++count_;
              lastObject_ = notification.object();
              lastUserInfo_ = notification.userInfo();
          })) {}

RepliesInFlight::RepliesInFlight() : group_(dispatch_group_create()) {
    for (const auto& queued : QDQuindaraAPIClient::sharedClient()->operationQueue()->operations()) {
        // Only unfinished NKHTTPRequestOperation entries are hooked. Other operations add nothing
        // to the group, and with none hooked, wait() ends as soon as the main queue runs the
        // notify block.
        auto operation = std::dynamic_pointer_cast<NKHTTPRequestOperation>(queued);
        if (!operation || operation->isFinished())
            continue;
        // The operation's own completion work runs inside the group; the extra
        // entry covers the moment before that work starts.
        operation->setCompletionGroup(group_);
        dispatch_group_enter(group_);
        auto original = operation->completionBlock();
        // The wrapper runs the original block first and leaves the group only after it. The group
        // empties once the last hooked handler has returned.
        operation->setCompletionBlock([original, group = group_] {
            if (original)
                original();
            dispatch_group_leave(group);
        });
        ++count_;
    }
}

bool RepliesInFlight::wait(double seconds) {
    auto handled = std::make_shared<bool>(false);
    // The notify block is queued on the main queue once the group is empty. The spin ends only
    // after the run loop has run it, or it fails after `seconds`.
    dispatch_group_notify(group_, dispatch_get_main_queue(), [handled] { *handled = true; });
    return spinMainRunLoopUntil([handled] { return *handled; }, seconds);
}

void ContentModelTest::setUpModel(const std::string& apiUrl, const std::string& publicKeyPath) {
    home_.emplace();
    apiUrl_ = apiUrl;
    NSUserDefaults::resetStandardUserDefaults();
    SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());
    // A 1 << 20 byte memory cache with zero disk capacity, made new for each test.
    NSURLCache::setSharedURLCache(std::make_shared<NSURLCache>(1 << 20, 0, ""));
    QDEncrypter::resetSharedInstanceForTesting();
    // With no path given, a test key is written into this test's new home folder.
    QDEncrypter::sharedInstanceWithPublicKeyPath(publicKeyPath.empty() ? TestServerKey::writePublicKey(home_->path())
                                                                       : publicKeyPath);
    QDQuindaraAPIClient::resetSharedClientForTesting();
    QDQuindaraAPIClient::sharedClientWithBaseUrl(apiUrl_);
    if (!Crashwatch::sharedInstance()->isStarted()) {
        // Content-model tests never talk to the crash-reporting service.
        ::setenv("CrashSubmission", "0", 0);
        Crashwatch::startWithAPIKey("test-api-key");
    }
    tracker_ = std::make_shared<RecordingTracker>();
    MTMetrics::sharedInstance()->setDefaultTracker(tracker_);
}

std::vector<std::string> ContentModelTest::eventActions() const {
    std::vector<std::string> actions;
    for (const TrackedEvent& event : tracker_->events()) {
        const bool plain = event.category == "events" && !event.label && event.value.isNull();
        actions.push_back(plain ? event.action : "unexpected event");
    }
    return actions;
}

void ContentModelTest::restart() {
    NSUserDefaults::resetStandardUserDefaults();
    // The keychain backend and the encrypter are left as they are, so credentials stored before
    // the restart stay readable to the new client.
    QDQuindaraAPIClient::resetSharedClientForTesting();
    QDQuindaraAPIClient::sharedClientWithBaseUrl(apiUrl_);
}

void ContentModelTest::TearDown() {
    // Calls still on their way would land in the next test.
    RepliesInFlight().wait();
    MTMetrics::sharedInstance()->setDefaultTracker(nullptr);
    QDLoginState::setSource({});
    QDQuindaraAPIClient::resetSharedClientForTesting();
    QDEncrypter::resetSharedInstanceForTesting();
    NSUserDefaults::resetStandardUserDefaults();
    // The home folder goes last, after everything that may read it has been reset.
    home_.reset();
}

std::vector<SiteRequest> siteRequests() {
    std::vector<SiteRequest> requests;
    for (const auto& record : RunningDemoSite::shared().requestsSeen()) {
        std::string path = record.value("path", "");
        // The "/api/" prefix is stripped, so "/api/saved_pages" becomes "saved_pages"; other paths
        // stay whole. A record without a status reads 0.
        if (path.starts_with("/api/"))
            path = path.substr(5);
        requests.push_back({record.value("method", ""), path, record.value("status", 0)});
    }
    return requests;
}

int siteRequestCount(const std::string& method, const std::string& path) {
    int count = 0;
    for (const SiteRequest& request : siteRequests())
        if (request.method == method && request.path == path)
            ++count;
    return count;
}

void forgetSiteRequests() { RunningDemoSite::shared().forgetRequests(); }

bool waitForSiteRequests(const std::string& method, const std::string& path, int count) {
    // The whole log is read again on each turn of the run loop. With >=, matching requests already
    // seen count too, and the wait gives up after 20 seconds.
    return spinMainRunLoopUntil([&] { return siteRequestCount(method, path) >= count; }, 20);
}
