// The account forms end to end: the built `quindara` runs headless with a
// script against the test program's demo site, starting logged out. A heart
// asks for the login; the login form logs the demo user in and the grid
// shows the user's hearts; notes typed on a card reach the site; the profile
// form changes the e-mail address on the site; logging out of the
// favourites goes home. The login is kept in the keychain, which needs the
// Secret Service: CTest runs this inside scripts/with-keyring.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/QDCardSource.h"
#include "common/QDSort.h"
#include "common/QDTimePeriod.h"
#include "platform/graphics/CGGeometry.h"
#include "tests/app/AppTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"

namespace fs = std::filesystem;

namespace {

// Portrait: the card cells are 234 points apart across and 233 down; a
// card's heart sits at its lower left corner.
CGPoint heartOfCard(int index) { return CGPointMake(60 + 234 * (index % 3), 284 + 233 * (index / 3)); }

std::string tapAt(CGPoint point) { return fmt::format("tap {} {}\n", int(point.x), int(point.y)); }

std::string cardsPath(int source, int page) {
    return fmt::format("cards/{}/{}/{}/{}", QDCardSource::apiStringForCardSourceType(source),
                       QDTimePeriod::apiStringForTimePeriodType(3), QDSort::apiStringForSortType(1), page);
}

// Whether the pictures differ somewhere in the square of `radius` around `point`.
bool differsAround(const PngPicture& a, const PngPicture& b, CGPoint point, int radius = 8) {
    for (int y = int(point.y) - radius; y <= int(point.y) + radius; ++y)
        for (int x = int(point.x) - radius; x <= int(point.x) + radius; ++x)
            if (a.at(x, y) != b.at(x, y)) return true;
    return false;
}

class AccountFormsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            const char* reason = "no D-Bus session bus for the keychain (run through scripts/with-keyring)";
            if (std::getenv("QUINDARA_KEYRING_REQUIRED")) FAIL() << reason;
            GTEST_SKIP() << reason;
        }
        assembleBundle(folder.path() + "/bundle");
        fs::create_directories(home());
        writeHomeDefaults(home());
    }

    std::string home() const { return folder.path() + "/home"; }
    std::string file(const std::string& name) const { return folder.path() + "/" + name; }
    std::string shot(const std::string& name) const { return fmt::format("screenshot \"{}\"\n", file(name)); }

    // Runs the script; the screenshots are copied where a person can look at them.
    ProgramRun runScript(const std::string& script) {
        return runProgramScript(folder.path(), home(), script, "account-forms-screenshots");
    }

    TemporaryFolder folder;
};

TEST_F(AccountFormsProgram, LoginFavouriteNotesProfileAndLogout) {
    auto& site = RunningDemoSite::shared();
    const Credentials& demo = RunningDemoSite::demoAccount();
    auto first = site.get(cardsPath(0, 1), &demo);
    ASSERT_TRUE(first);
    const CardsReply page = readCardsReply(first->body);
    ASSERT_GE(page.cards.size(), 2u);
    // The first card is not yet one of the demo user's favourites, the second one is.
    const int plainCard = page.cards[0].id, favouriteCard = page.cards[1].id;
    ASSERT_TRUE(site.post(fmt::format("card/{}/favorite", plainCard), {{"favorited", "0"}}, &demo));
    ASSERT_TRUE(site.post(fmt::format("card/{}/favorite", favouriteCard), {{"favorited", "1"}}, &demo));
    auto original = site.get("profile", &demo);
    ASSERT_TRUE(original);
    const std::string oldEmail = firstText(original->body, "email");
    const std::string newEmail = oldEmail + ".org";

    const std::string script =
        "wait\n" + shot("logged-out.png") +
        // Logged out, a heart asks for the login; the user name has the focus.
        tapAt(heartOfCard(0)) + "wait\nexpect \"forgot your password or username?\"\n" + shot("login.png") +
        fmt::format("type \"{}\"\nreturn\ntype \"{}\"\nreturn\nwait\n", demo.username, demo.password) +
        "expect no \"forgot your password or username?\"\nwait\n" + shot("logged-in.png") +
        // Now the heart makes a favourite and turns the card to its notes.
        tapAt(heartOfCard(0)) + "wait\ntap 150 130\ntype \"noted through the login form\"\ntap 150 230\nwait\n" +
        // The site menu's profile row: the form shows the name; the e-mail grows a domain.
        "tap 22 42\nwait\ntap \"my profile\"\nwait-for \"username: " + demo.username + "\"\n" +
        "tap \"email address\"\ntype \".org\"\n" + shot("profile.png") + "tap \"update\"\nwait\n" +
        "expect no \"allow my favorites to be viewed by the public\"\n" +
        // Favourites, then logging out from the menu goes home.
        "tap 22 42\nwait\ntap \"my favorites\"\nwait\nexpect \"date added\"\n" + shot("favourites.png") +
        "tap 22 42\nwait\ntap \"logout\"\nwait\nexpect \"latest\"\nexpect no \"date added\"\n" + shot("home.png");
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;

    // The heart of the user's favourite turned with the login; the other did not.
    const PngPicture before = readPngPicture(file("logged-out.png")), after = readPngPicture(file("logged-in.png"));
    ASSERT_EQ(before.width, 768);
    ASSERT_EQ(after.width, 768);
    EXPECT_TRUE(differsAround(before, after, heartOfCard(1)));
    EXPECT_FALSE(differsAround(before, after, heartOfCard(0)));

    // The notes, the favourite and the new address are on the site.
    auto favourites = site.get(cardsPath(1, 1), &demo);
    ASSERT_TRUE(favourites);
    const CardsReply mine = readCardsReply(favourites->body);
    const CardsReply::Favorite* noted = mine.favorite(plainCard);
    ASSERT_NE(noted, nullptr) << favourites->body;
    EXPECT_EQ(noted->notes, "noted through the login form");
    auto profile = site.get("profile", &demo);
    ASSERT_TRUE(profile);
    EXPECT_EQ(firstText(profile->body, "email"), newEmail);

    // The favourites were asked for with the login; the script saw the home list after the logout.
    int favouriteLists = 0;
    for (const auto& request : site.requestsSeen())
        if (request.value("path", "").starts_with("/api/cards/favorites/") && request.value("status", 0) == 200)
            ++favouriteLists;
    EXPECT_GT(favouriteLists, 0);

    // The demo user's address as the other tests know it.
    site.post("profile",
              {{"public_favorites", firstText(original->body, "public_favorites")},
               {"email_me", firstText(original->body, "email_me")},
               {"email", oldEmail}},
              &demo);
}

}  // namespace
