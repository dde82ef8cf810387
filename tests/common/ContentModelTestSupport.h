#pragma once
// What the tests of the login, the card list, the favourites and the stores
// share: a fixture that gives each test a fresh home folder, user defaults,
// in-memory keychain, URL cache and shared API client (pointed where the test
// says), a recording analytics tracker, and the crash reporter started.
// Main thread.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/analytics/RecordingTracker.h"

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
    // The actions of the events sent so far; one not of the content model's
    // shape (category "events", no label, no value) reads "unexpected event".
    std::vector<std::string> eventActions() const;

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
