#pragma once
// What the card grid's tests share: a fresh home folder, user defaults and
// in-memory keychain per test, the shared API client pointed at the demo
// site of the test program (or a loopback server the test scripts), an
// analytics tracker that records what the screen sends, and a key window
// with the grid screen as root. Virtual time: animations end when the test
// moves the clock; network replies arrive in real time.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/HeadlessDriver.h"
#include "screens/QDCardGridViewController.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/analytics/RecordingTracker.h"

class QDGridViewCell;
class QDAlertView;
class UIAlertView;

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
    std::shared_ptr<RecordingTracker> tracker;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<QDCardGridViewController> screen;
    HeadlessDriver driver;
};

// The demo site's API path of the home list's page (1-based).
std::string homeListPath(int page);
// How often the demo site answered this method and API path (no prefix, no query) with status 200.
int siteAnswered(const std::string& method, const std::string& apiPath);
