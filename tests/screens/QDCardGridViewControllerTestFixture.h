#pragma once
// What the card grid's tests share: a fresh home folder, user defaults and
// in-memory keychain per test, the shared API client pointed at the demo
// site of the test program (or a loopback server the test scripts), an
// analytics tracker that records what the screen sends, and a key window
// with the grid screen as root. Virtual time: animations end when the test
// moves the clock; network replies arrive in real time.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/MTTracker.h"
#include "platform/host/HeadlessDriver.h"
#include "screens/QDCardGridViewController.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/support/TemporaryHome.h"

class QDGridViewCell;
class QDAlertView;
class UIAlertView;

// Records screen views and events (with their values); accepts everything else.
class GridRecordingTracker final : public MTTracker {
public:
    struct Event {
        std::string action;
        std::optional<long> value;
    };
    std::vector<Event> events() const;
    std::vector<std::string> views() const;
    int exceptions() const;

    bool sendView() override { return true; }
    bool sendView(const MTValue& screen) override;
    bool sendEventWithCategory(const MTValue& category, const MTValue& action, const MTValue& label,
                               const Value& value) override;
    bool sendTransaction(const MTTransaction&) override { return true; }
    bool sendExceptionWithDescription(bool, const std::string&) override;
    bool sendExceptionWithNSException(bool, const NSException&) override { return true; }
    bool sendExceptionWithNSError(bool, const std::shared_ptr<NSError>&) override;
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
    std::vector<Event> events_;
    std::vector<std::string> views_;
    int exceptions_ = 0;
};

class CardGridTest : public UITestFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Points the shared API client somewhere else than the demo site (before showGrid).
    void useApi(const std::string& apiUrl);
    // Shows the grid screen as the key window's root and waits for its first
    // screen page of cards.
    void showGrid(bool waitForCards = true);
    // Lets animations and queued blocks finish, then lays the window out
    // (as the host does before it draws).
    void settleGrid();
    // Turns the run loop and moves the clock until `done` holds (20 s of real time at most).
    bool waitFor(const std::function<bool()>& done, double seconds = 20);
    // The visible cells that show a card, by card index.
    std::vector<std::shared_ptr<QDGridViewCell>> visibleCells() const;
    std::shared_ptr<QDGridViewCell> visibleCellAt(long cardIndex) const;
    // True once every visible cell of the current screen page has its card.
    bool screenPageFilled() const;
    // The alerts on screen now, front-most last.
    static std::vector<std::shared_ptr<QDAlertView>> shownAlerts();
    static void dismissAlerts();
    // The platform's own alerts on screen now (what the system shows for the
    // social networks' missing accounts), and their dismissal.
    static std::vector<std::shared_ptr<UIAlertView>> shownSystemAlerts();
    static void dismissSystemAlerts();
    // Logs in through the shared manager (posting "AuthenticationChanged").
    void logIn(const std::string& username, const std::string& password);
    void logOut();

    std::optional<TemporaryHome> home;
    std::shared_ptr<GridRecordingTracker> tracker;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<QDCardGridViewController> screen;
    HeadlessDriver driver;
};

// The demo site's API path of the home list's page (1-based).
std::string homeListPath(int page);
// How often the demo site answered this method and API path (no prefix, no query) with status 200.
int siteAnswered(const std::string& method, const std::string& apiPath);
