#pragma once
// What the tests of the login, the card list, the favourites and the stores
// share: an analytics tracker that records what it is sent, and a fixture
// that gives each test a fresh home folder, user defaults, in-memory
// keychain, URL cache and shared API client (pointed where the test says),
// with the crash reporter started. Main thread.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/MTTracker.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "tests/support/TemporaryHome.h"

// Records event actions and exception descriptions; every other call is accepted and ignored.
class RecordingTracker final : public MTTracker {
public:
    std::vector<std::string> events() const;
    std::vector<std::string> exceptions() const;

    bool sendView() override { return true; }
    bool sendView(const MTValue&) override { return true; }
    bool sendEventWithCategory(const MTValue& category, const MTValue& action, const MTValue& label,
                               const Value& value) override;
    bool sendTransaction(const MTTransaction&) override { return true; }
    bool sendExceptionWithDescription(bool, const std::string& description) override;
    bool sendExceptionWithNSException(bool, const NSException& exception) override;
    bool sendExceptionWithNSError(bool isFatal, const std::shared_ptr<NSError>& error) override;
    bool sendTimingWithCategory(const MTValue&, double, const MTValue&, const MTValue&) override { return true; }
    bool sendSocial(const MTValue&, const MTValue&, const MTValue&) override { return true; }
    bool send(const std::string&, const ValueDictionary&) override { return true; }
    bool set(const std::string&, const Value&) override { return true; }
    MTValue get(const std::string&) override { return std::nullopt; }
    bool setCustomDimension(int, const Value&) override { return true; }
    bool setCustomMetric(int, const Value&) override { return true; }
    void close() override {}
    std::string trackingId() override { return "test"; }
    MTValue appName() override { return std::nullopt; }
    void setAppName(const MTValue&) override {}
    MTValue appId() override { return std::nullopt; }
    void setAppId(const MTValue&) override {}
    MTValue appVersion() override { return std::nullopt; }
    void setAppVersion(const MTValue&) override {}
    bool anonymize() override { return false; }
    void setAnonymize(bool) override {}
    bool useHttps() override { return false; }
    void setUseHttps(bool) override {}
    double sampleRate() override { return 100; }
    void setSampleRate(double) override {}
    std::string clientId() override { return "client"; }
    MTValue appScreen() override { return std::nullopt; }
    void setAppScreen(const MTValue&) override {}
    std::optional<std::string> referrerUrl() override { return std::nullopt; }
    void setReferrerUrl(const std::optional<std::string>&) override {}
    std::optional<std::string> campaignUrl() override { return std::nullopt; }
    void setCampaignUrl(const std::optional<std::string>&) override {}
    bool sessionStart() override { return false; }
    void setSessionStart(bool) override {}
    double sessionTimeout() override { return 30; }
    void setSessionTimeout(double) override {}
    std::string httpDispatchUrl() override { return {}; }
    void setHttpDispatchUrl(const std::string&) override {}
    std::string httpsDispatchUrl() override { return {}; }
    void setHttpsDispatchUrl(const std::string&) override {}

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::string> exceptions_;
};

// Counts the notifications of one name and keeps the last one's object and user info.
class NotificationCounter {
public:
    explicit NotificationCounter(const std::string& name);
    int count() const { return count_; }
    const std::shared_ptr<NSObject>& lastObject() const { return lastObject_; }
    const Value& lastUserInfo() const { return lastUserInfo_; }

private:
    int count_ = 0;
    std::shared_ptr<NSObject> lastObject_;
    Value lastUserInfo_;
    NSNotificationToken token_;
};

// The requests the shared API client has in flight when this is made.
// wait() turns the main run loop until each has ended and whatever its
// handler queued for the main queue has run, so a test can see that a reply
// arrived and changed nothing.
class RepliesInFlight {
public:
    RepliesInFlight();
    std::size_t count() const { return count_; }
    bool wait(double seconds = 20);

private:
    dispatch_group_t group_;
    std::size_t count_ = 0;
};

class ContentModelTest : public ::testing::Test {
protected:
    // The shared API client talks to `apiUrl`; requests sealed with
    // credentials use the public key at `publicKeyPath` (a test key when empty).
    void setUpModel(const std::string& apiUrl, const std::string& publicKeyPath = {});
    void TearDown() override;

    // As after a restart: user defaults read again from the home folder and
    // a new shared API client; the keychain keeps its items.
    void restart();

    const std::string& apiUrl() const { return apiUrl_; }
    std::shared_ptr<QDQuindaraAPIClient> client() const { return QDQuindaraAPIClient::sharedClient(); }
    RecordingTracker& tracker() { return *tracker_; }

private:
    std::optional<TemporaryHome> home_;
    std::string apiUrl_;
    std::shared_ptr<RecordingTracker> tracker_;
};

// What the demo site of the test program has seen: the API paths (without
// the prefix and the query) of its recorded requests, oldest first, with
// their statuses, and a way to forget them.
struct SiteRequest {
    std::string method;
    std::string path;
    int status = 0;
};
std::vector<SiteRequest> siteRequests();
// How many recorded requests had this method and path.
int siteRequestCount(const std::string& method, const std::string& path);
void forgetSiteRequests();
// Turns the main run loop until the site has answered `count` such requests.
bool waitForSiteRequests(const std::string& method, const std::string& path, int count = 1);
