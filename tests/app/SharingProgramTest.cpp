// Sharing end to end: the built `quindara` runs headless with a script
// against the test program's demo site, which also serves the sharing
// service's pages; what the program shared is read from the requests the
// site saw, and its screenshots are kept for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/app/AppTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"

namespace fs = std::filesystem;

namespace {

// The requests the site saw since they were last forgotten, as "METHOD target".
std::vector<std::string> siteRequestTargets() {
    std::vector<std::string> targets;
    for (const auto& request : RunningDemoSite::shared().requestsSeen()) targets.push_back(request.value("target", ""));
    return targets;
}

std::vector<std::string> targetsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& target : siteRequestTargets())
        if (target.rfind(prefix, 0) == 0) found.push_back(target);
    return found;
}

class SharingProgram : public ::testing::Test {
protected:
    void SetUp() override {
        assembleBundle(folder.path() + "/bundle");
        writeHomeDefaults(home());
        RunningDemoSite::shared().forgetRequests();
    }

    std::string home() const { return folder.path() + "/home"; }
    std::string file(const std::string& name) const { return folder.path() + "/" + name; }
    // Kept after the run, for looking at.
    static std::string screenshot(const std::string& name) {
        const fs::path shots = fs::temp_directory_path() / "app-screenshots";
        fs::create_directories(shots);
        return (shots / name).string();
    }

    ProgramRun runScript(const std::string& script) { return runProgramScript(folder.path(), home(), script); }

    TemporaryFolder folder;
};

// The header's share button shows only in landscape, at the header's right end.
constexpr const char* kOpenSharePopover = "rotate landscape-left\nwait\ntap 1002 42\nwait\n";

}  // namespace

TEST_F(SharingProgram, TheSharePopoverListsItsRowsAndEmailOpensTheSharingPageForThePage) {
    const std::string script = std::string("wait\n") + kOpenSharePopover +
                               "expect \"stumbleupon\"\nexpect \"facebook\"\nexpect \"twitter\"\n"
                               "expect \"email\"\nexpect \"see more options\"\n"
                               "screenshot \"" + screenshot("share-popover.png") + "\"\n"
                               "tap \"email\"\nwait 3\nwait\n"
                               "screenshot \"" + screenshot("sharing-page.png") + "\"\n"
                               "tap \"Close\"\nwait\n";
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    const auto pages = targetsStartingWith("/sharely/oexchange/0.8/forward/email/offer?");
    ASSERT_FALSE(pages.empty());
    // The first page of the home list on the site, as its address.
    const std::string site = "http:%2F%2F127.0.0.1:" + std::to_string(RunningDemoSite::shared().port());
    EXPECT_EQ(pages.front().find("?url=" + site), pages.front().find('?')) << pages.front();
    EXPECT_NE(pages.front().find("&pco=ios-0.3.0&username=quindara"), std::string::npos) << pages.front();
}

TEST_F(SharingProgram, SeeMoreOptionsOpensTheKitsMenuAndItsListOfAllServices) {
    const std::string script = std::string("wait\n") + kOpenSharePopover +
                               "tap \"see more options\"\nwait-for \"More . . .\"\nexpect \"Share\"\n"
                               "screenshot \"" + screenshot("share-menu.png") + "\"\n"
                               "tap \"More . . .\"\nwait-for \"StumbleUpon\"\n"
                               "expect \"Email\"\nexpect \"StumbleUpon\"\nexpect \"Twitter\"\n"
                               "screenshot \"" + screenshot("all-services.png") + "\"\n"
                               "tap \"StumbleUpon\"\nwait 3\nwait\n";
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    EXPECT_FALSE(targetsStartingWith("/sharely/oexchange/0.8/forward/stumbleupon/offer?").empty());
}

TEST_F(SharingProgram, ACardsShareButtonHandsTheCardsPageToTheKit) {
    // Double-tapping the first card's picture turns it to its description,
    // whose fourth share button opens the kit's menu for the card.
    const std::string script = "wait\ndouble-tap 150 180\nwait\ntap 168 280\nwait-for \"More . . .\"\n"
                               "tap \"More . . .\"\nwait-for \"StumbleUpon\"\n"
                               "tap \"StumbleUpon\"\nwait 3\nwait\n"
                               "screenshot \"" + screenshot("card-shared.png") + "\"\n";
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    const auto pages = targetsStartingWith("/sharely/oexchange/0.8/forward/stumbleupon/offer?");
    ASSERT_FALSE(pages.empty());
    EXPECT_NE(pages.front().find("%2Fcards%2F"), std::string::npos) << pages.front();
}
