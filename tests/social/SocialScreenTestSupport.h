#pragma once
// What the tests of the client's screens share: a fixture with a fake Graph
// server, an open session, a tablet window to show screens in and a
// recording of the implicit usage events; builders for graph objects and
// reply bodies; pictures served as PNG; and the folder screenshots go to.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/social/SocialTestSupport.h"

class SNGraphObject;
class SNSession;
class UIImage;
class UIWindow;

// One implicit usage event as the screens logged it.
struct LoggedUsageEvent {
    std::string name;
    Value parameters;
    std::shared_ptr<SNSession> session;
};

class SocialScreenTest : public SocialTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An open session of application 123 with token "TOKEN", made active when asked.
    std::shared_ptr<SNSession> openSession(bool makeActive = true);
    // A window of a tablet in portrait showing `controller` as its root.
    void showInWindow(const std::shared_ptr<class UIViewController>& controller);

    FakeGraphServer server_;
    std::shared_ptr<UIWindow> window_;
    std::vector<LoggedUsageEvent> usageEvents_;
};

// A graph object over the JSON text of a dictionary.
std::shared_ptr<SNGraphObject> graphObjectFromJSON(const std::string& json);
// {"data": [...], "paging": {"next": next}} (no paging without a next link).
std::string pageJSON(const std::vector<std::string>& objects, const std::string& next = "");
// A reply carrying a PNG of a plain colour.
ScriptedReply pngReply(int width, int height, double red, double green, double blue);
// Where this run's screenshots go (kept for inspection).
std::string socialScreenshotFolder();
