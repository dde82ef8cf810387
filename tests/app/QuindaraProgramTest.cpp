// The program end to end: the built `quindara` runs headless with a script
// against the test program's demo site, and what it showed is checked through
// the script's expectations, its screenshots and the requests the site saw.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/QDCardSource.h"
#include "common/QDSort.h"
#include "common/QDTimePeriod.h"
#include "platform/foundation/NSNumberFormatter.h"
#include "tests/app/AppTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"

namespace fs = std::filesystem;

namespace {

// The API path of the home list's server page (1-based): all cards (or the
// user's favourites), all time, latest first.
std::string homeListPath(int page, int source = 0) {
    return fmt::format("cards/{}/{}/{}/{}", QDCardSource::apiStringForCardSourceType(source),
                       QDTimePeriod::apiStringForTimePeriodType(3), QDSort::apiStringForSortType(1), page);
}

// The cards of a server page as the site serves them now.
CardsReply serverPage(int page) {
    auto reply = RunningDemoSite::shared().get(homeListPath(page));
    return reply ? readCardsReply(reply->body) : CardsReply{};
}

// A count as the cards show it: a decimal number in the user's locale.
std::string formattedCount(long long count) {
    NSNumberFormatter formatter;
    formatter.setNumberStyle(NSNumberFormatterDecimalStyle);
    return formatter.stringFromNumber(Value(count)).value_or("");
}

// Script lines expecting the counts of the cards [first, first + 12) of a reply.
std::string expectCounts(const CardsReply& reply, std::size_t first) {
    std::string lines;
    for (std::size_t i = first; i < first + 12 && i < reply.cards.size(); ++i) {
        lines += fmt::format("expect \"{}\"\n", formattedCount(reply.cards[i].vantled));
        lines += fmt::format("expect \"{}\"\n", formattedCount(reply.cards[i].favorited));
    }
    return lines;
}

using Picture = PngPicture;

std::array<int, 3> channels(uint32_t rgb) { return {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)}; }

bool isWhite(uint32_t pixel) {
    const auto rgb = channels(pixel);
    return rgb[0] > 245 && rgb[1] > 245 && rgb[2] > 245;
}
bool isDark(uint32_t pixel) {
    const auto rgb = channels(pixel);
    return rgb[0] < 90 && rgb[1] < 90 && rgb[2] < 90;
}

// Whether some pixel of the rectangle (sampled every 10 points) has a clear
// colour: the drawn pictures do, an empty picture view does not.
bool hasColour(const Picture& picture, int x, int y, int width, int height) {
    for (int py = y; py < y + height; py += 10)
        for (int px = x; px < x + width; px += 10) {
            const auto rgb = channels(picture.at(px, py));
            if (std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]}) > 40) return true;
        }
    return false;
}

// A home whose user has already seen the gestures guide, as on any later
// start; with a user name, that user's login is kept there too.
void writeDefaults(const std::string& home, const std::string& username = {}) {
    const fs::path folder = fs::path(home) / "Library" / "Preferences";
    fs::create_directories(folder);
    std::ofstream file(folder / "local.quindara.gallery.plist");
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         << "\t<key>GestureGuideShown</key>\n\t<true/>\n";
    if (!username.empty()) file << "\t<key>vantlerUsername</key>\n\t<string>" << username << "</string>\n";
    file << "</dict>\n</plist>\n";
}

class QuindaraProgram : public ::testing::Test {
protected:
    // The user whose login the home keeps (none by default).
    std::string username;

    void SetUp() override {
        assembleBundle(folder.path() + "/bundle");
        fs::create_directories(home());
        writeDefaults(home(), username);
        RunningDemoSite::shared().forgetRequests();
    }

    std::string home() const { return folder.path() + "/home"; }
    std::string file(const std::string& name) const { return folder.path() + "/" + name; }

    ProgramRun runScript(const std::string& script) { return runProgramScript(folder.path(), home(), script); }

    TemporaryFolder folder;
};

}  // namespace

TEST_F(QuindaraProgram, ShowsTheFirstTwelveCardsThenPageThreeThenTurnsToLandscape) {
    const CardsReply first = serverPage(1), second = serverPage(2);
    ASSERT_EQ(first.cards.size(), 24u);
    ASSERT_GE(second.cards.size(), 12u);

    // Turning to landscape and back on the first page, then paging on.
    const std::string script = "wait\n" + expectCounts(first, 0) +
                               fmt::format("screenshot \"{}\"\n", file("page1.png")) +
                               "rotate landscape-left\nwait\n" +
                               fmt::format("screenshot \"{}\"\n", file("landscape.png")) +
                               "rotate portrait\nwait\nswipe to page 3\nwait\n" + expectCounts(second, 0) +
                               fmt::format("screenshot \"{}\"\n", file("page3.png"));
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;

    // Page 1 of the server, then page 2 once screen page 3 came into view.
    std::set<std::string> paths;
    for (const auto& request : RunningDemoSite::shared().requestsSeen()) paths.insert(request.value("path", ""));
    EXPECT_TRUE(paths.count("/api/" + homeListPath(1)));
    EXPECT_TRUE(paths.count("/api/" + homeListPath(2)));

    // Chosen pixels: portrait three columns of white card frames under the
    // dark header, each holding a picture (colour, not a blank placeholder).
    const Picture portrait = readPngPicture(file("page1.png")), page3 = readPngPicture(file("page3.png"));
    ASSERT_EQ(portrait.width, 768);
    ASSERT_EQ(portrait.height, 1024);
    for (const Picture* picture : {&portrait, &page3}) {
        EXPECT_TRUE(isDark(picture->at(400, 40)));
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 4; ++row) {
                SCOPED_TRACE(fmt::format("{} column {} row {}", picture == &portrait ? "page 1" : "page 3", column, row));
                EXPECT_TRUE(isWhite(picture->at(44 + column * 234, 200 + row * 233)));
                EXPECT_TRUE(hasColour(*picture, 48 + column * 233, 92 + row * 233, 200, 170));
            }
    }
    // Landscape (drawn in the device's portrait coordinates, header on the
    // right): four frames along the long side with the backdrop between them.
    const Picture landscape = readPngPicture(file("landscape.png"));
    ASSERT_EQ(landscape.width, 768);
    ASSERT_EQ(landscape.height, 1024);
    EXPECT_TRUE(isDark(landscape.at(726, 300)));
    for (int column = 0; column < 4; ++column)
        EXPECT_TRUE(isWhite(landscape.at(42, 162 + column * 233))) << "landscape column " << column;
    for (int gap = 0; gap < 3; ++gap)
        EXPECT_TRUE(isDark(landscape.at(42, 279 + gap * 233))) << "landscape gap " << gap;
}

// The site refusing the first page shows the overlay of an unavailable site;
// its link loads the grid once the site answers again.
TEST_F(QuindaraProgram, AFailingSiteShowsTheOverlayAndItsLinkRetries) {
    const CardsReply first = serverPage(1);
    httplib::Client control("127.0.0.1", RunningDemoSite::shared().port());
    auto armed = control.Post("/_demo/fail", httplib::Params{{"path", homeListPath(1)}, {"times", "1"}, {"status", "503"}});
    ASSERT_TRUE(armed && armed->status == 204);

    const std::string script = "wait\nexpect \"tap to try again\"\n" +
                               fmt::format("screenshot \"{}\"\n", file("overlay.png")) +
                               "tap \"tap to try again\"\nwait\n" + expectCounts(first, 0);
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;

    // The overlay's picture and texts lie over the grid's backdrop: no card frames.
    const Picture overlay = readPngPicture(file("overlay.png"));
    ASSERT_EQ(overlay.width, 768);
    EXPECT_FALSE(isWhite(overlay.at(44, 200)));
}

// A script that cannot run is refused before launch with its line number; a
// line that fails ends the run with a failing status and the same kind of message.
TEST_F(QuindaraProgram, ScriptFailuresNameTheirLine) {
    const struct {
        const char* name;
        const char* script;
        int exitStatus;
        const char* message;
    } rows[]{
        {"malformed line", "wait\nswipe sideways\n", 2, "script.txt:2: "},
        {"failing expectation", "wait\n# nothing shows this\nexpect \"no such text anywhere\"\n", 1,
         "script.txt:3: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramRun run = runScript(row.script);
        EXPECT_EQ(run.exitStatus, row.exitStatus);
        EXPECT_NE(run.standardError.find(row.message), std::string::npos) << run.standardError;
    }
    const ProgramRun missing = runProgram({"--bundle", folder.path() + "/bundle", "--script", file("absent.txt")});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_NE(missing.standardError.find("absent.txt"), std::string::npos) << missing.standardError;
}

// A login kept by an earlier run (the user name in the user defaults, the
// password in the keychain, which needs the Secret Service: CTest runs this
// once more inside scripts/with-keyring, where a missing service fails).
class QuindaraProgramLoggedIn : public QuindaraProgram {
protected:
    void SetUp() override {
        user = RunningDemoSite::shared().registerUser("grid");
        username = user.username;
        QuindaraProgram::SetUp();
        const std::string reason = keepPasswordAsAnEarlierRunDid(user.username, user.password);
        if (!reason.empty()) {
            if (std::getenv("QUINDARA_KEYRING_REQUIRED")) FAIL() << reason;
            GTEST_SKIP() << reason;
        }
    }
    void TearDown() override { forgetKeptPassword(user.username); }

    Credentials user;
};

TEST_F(QuindaraProgramLoggedIn, FavouritingACardAndWritingItsNotesReachTheSite) {
    const CardsReply first = serverPage(1);
    ASSERT_FALSE(first.cards.empty());
    const int cardId = first.cards[0].id;
    // The first card's heart (its cell spans 40..260 x 84..304), then its
    // notes on the side the favourite turned to, then the tags field, which
    // ends the notes' editing.
    const std::string script = "wait\n"
                               "tap 60 284\nwait\n"
                               "tap 150 130\ntype \"for the hall wall\"\n"
                               "tap 150 230\nwait\n" +
                               fmt::format("screenshot \"{}\"\n", file("notes.png"));
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;

    auto reply = RunningDemoSite::shared().get(homeListPath(1, 1), &user);
    ASSERT_TRUE(reply);
    const CardsReply favourites = readCardsReply(reply->body);
    const auto ids = favourites.ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), cardId), ids.end()) << reply->body;
    const CardsReply::Favorite* favourite = favourites.favorite(cardId);
    ASSERT_NE(favourite, nullptr) << reply->body;
    EXPECT_EQ(favourite->notes, "for the hall wall");
}
