// Saved pages end to end: the built `quindara` runs headless with a script
// against the test program's demo site, logged in by a login kept from an
// earlier run. A search saved from the search popover shows in "my saved
// pages", becomes the homepage there, and after a restart "my homepage"
// loads it. The submissions form shows the user's submissions by tab.

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/app/AppTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"

namespace fs = std::filesystem;

namespace {

// The portrait header's menu and search buttons, and the search popover's
// keyword field under the 64-point header.
constexpr const char* kMenuButton = "22 42";
constexpr const char* kSearchButton = "645 42";
constexpr const char* kIncludeField = "130 140";

// With a login kept by an earlier run (the user name in the user defaults,
// the password in the keychain, which needs the Secret Service: CTest runs
// this inside scripts/with-keyring).
class SavedPagesProgramLoggedIn : public ::testing::Test {
protected:
    void SetUp() override {
        user = account();
        assembleBundle(folder.path() + "/bundle");
        fs::create_directories(home());
        writeHomeDefaults(home(), user.username);
        RunningDemoSite::shared().forgetRequests();
        const std::string reason = keepPasswordAsAnEarlierRunDid(user.username, user.password);
        if (!reason.empty()) {
            if (std::getenv("QUINDARA_KEYRING_REQUIRED")) FAIL() << reason;
            GTEST_SKIP() << reason;
        }
    }
    void TearDown() override { forgetKeptPassword(user.username); }
    // A new user without saved pages.
    virtual Credentials account() { return RunningDemoSite::shared().registerUser("saved-pages-program"); }

    std::string home() const { return folder.path() + "/home"; }
    std::string file(const std::string& name) const { return folder.path() + "/" + name; }
    std::string shot(const std::string& name) const { return fmt::format("screenshot \"{}\"\n", file(name)); }

    // Runs the script in the same home each time; the screenshots are copied
    // where a person can look at them.
    ProgramRun runScript(const std::string& script) {
        return runProgramScript(folder.path(), home(), script, "saved-pages-screenshots");
    }

    Credentials user;
    TemporaryFolder folder;
};

}  // namespace

TEST_F(SavedPagesProgramLoggedIn, ASavedSearchMadeTheHomepageLoadsAsTheHomepageAfterARestart) {
    const std::string save =
        fmt::format("wait\ntap {}\nwait\ntap {}\ntype \"harbour\"\nwait\n", kSearchButton, kIncludeField) +
        "tap \"save this search\"\nwait\nexpect \"please enter page name\"\ntype \"my harbour\"\n"
        "tap \"ok\"\nwait\nwait-for \"my harbour\"\nwait\n" +
        fmt::format("tap {}\nwait\ntap \"my saved pages\"\nwait\nwait-for \"make homepage\"\nwait\n", kMenuButton) +
        "expect \"my harbour\"\nexpect \"edit\"\nexpect \"delete\"\n" + shot("saved-pages.png") +
        "tap \"make homepage\"\nwait\nwait-for \"undo homepage\"\nwait\nexpect no \"make homepage\"\n" +
        shot("saved-pages-homepage.png") + "rotate landscape-left\nwait\nexpect \"undo homepage\"\n" +
        shot("saved-pages-landscape.png");
    const ProgramRun first = runScript(save);
    ASSERT_EQ(first.exitStatus, 0) << first.standardError;

    const auto created = RunningDemoSite::shared().requestsSeen("POST", "saved_pages");
    ASSERT_EQ(created.size(), 1u);
    auto pages = RunningDemoSite::shared().get("saved_pages", &user);
    ASSERT_TRUE(pages);
    const std::string pageId = firstText(pages->body, "id");
    const auto homepage = RunningDemoSite::shared().requestsSeen("POST", "homepage");
    ASSERT_EQ(homepage.size(), 1u) << "one request makes the homepage";
    EXPECT_EQ(homepage[0]["form"].value("page_id", ""), pageId);
    EXPECT_EQ(firstText(RunningDemoSite::shared().get("homepage", &user)->body, "id"), pageId);

    // A new start shows the home list; "my homepage" brings the saved search back.
    RunningDemoSite::shared().forgetRequests();
    const std::string restart =
        "wait\nexpect no \"my harbour\"\n" +
        fmt::format("tap {}\nwait\ntap \"my homepage\"\nwait\nwait-for \"my harbour\"\nwait\n", kMenuButton) +
        shot("homepage-after-restart.png");
    const ProgramRun second = runScript(restart);
    ASSERT_EQ(second.exitStatus, 0) << second.standardError;
    EXPECT_EQ(RunningDemoSite::shared().requestsSeen("GET", "homepage").size(), 1u);
    bool searched = false;
    for (const auto& request : RunningDemoSite::shared().requestsSeen("GET", cardsPath(3, 1, 1)))
        searched = searched || request["query"].value("term_included", "") == "harbour";
    EXPECT_TRUE(searched) << "the homepage's search reached the site";
}

// The demo account, which has submissions of every outcome.
class SubmissionsProgramLoggedIn : public SavedPagesProgramLoggedIn {
protected:
    Credentials account() override { return RunningDemoSite::demoAccount(); }
};

TEST_F(SubmissionsProgramLoggedIn, TheSubmissionsFormShowsEachTab) {
    const std::string script =
        fmt::format("wait\ntap {}\nwait\ntap \"my submissions\"\nwait\nwait-for \"fox in the snow\"\nwait\n",
                    kMenuButton) +
        "expect \"night market\"\nexpect \"submitted\"\nexpect no \"harbour at dawn\"\n" +
        shot("submissions-pending.png") +
        "tap \"accepted\"\nwait\nexpect \"published\"\nexpect \"harbour at dawn\"\nexpect \"copper rooftops\"\n" +
        shot("submissions-accepted.png") + "tap \"declined\"\nwait\nexpect \"feedback\"\nexpect \"blurry heron\"\n" +
        shot("submissions-declined.png") + "rotate landscape-left\nwait\nexpect \"blurry heron\"\n" +
        shot("submissions-declined-landscape.png");
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(RunningDemoSite::shared().requestsSeen("GET", "submissions").size(), 1u);
}
