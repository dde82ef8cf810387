// The header's popovers end to end: the built `quindara` runs headless with
// a script against the test program's demo site; each popover opens from
// its button, and a choice in it shows in the requests the site saw and on
// the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/NSNumberFormatter.h"
#include "tests/app/AppTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"

namespace fs = std::filesystem;

namespace {

// Where the portrait header's buttons without a title sit (the search and
// categories buttons show only their icons in portrait).
constexpr const char* kMenuButton = "22 42";
constexpr const char* kSearchButton = "645 42";
constexpr const char* kPageButton = "696 42";
constexpr const char* kCategoriesButton = "746 42";
// The search popover's fields and main button, under the 64-point header.
constexpr const char* kIncludeField = "130 140";
constexpr const char* kExcludeField = "130 248";
constexpr const char* kSearchMainButton = "384 490";

std::string formattedCount(long long count) {
    NSNumberFormatter formatter;
    formatter.setNumberStyle(NSNumberFormatterDecimalStyle);
    return formatter.stringFromNumber(Value(count)).value_or("");
}

// Script lines expecting the counts of the reply's cards [first, first + 12),
// once the first of them shows (a reply is read off the main thread, which
// "wait" does not see).
std::string expectCounts(const CardsReply& reply, std::size_t first) {
    std::string lines;
    if (first < reply.cards.size())
        lines += fmt::format("wait-for \"{}\"\nwait\n", formattedCount(reply.cards[first].vantled));
    for (std::size_t i = first; i < first + 12 && i < reply.cards.size(); ++i)
        lines += fmt::format("expect \"{}\"\nexpect \"{}\"\n", formattedCount(reply.cards[i].vantled),
                             formattedCount(reply.cards[i].favorited));
    return lines;
}

std::vector<std::string> siteCategories() {
    std::vector<std::string> names;
    auto reply = RunningDemoSite::shared().get("categories");
    if (!reply) return names;
    const std::string& xml = reply->body;
    for (std::size_t at = xml.find("<item>"); at != std::string::npos; at = xml.find("<item>", at + 1)) {
        const std::size_t end = xml.find("</item>", at);
        if (end != std::string::npos) names.push_back(xml.substr(at + 6, end - at - 6));
    }
    return names;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

using Picture = PngPicture;

bool near(uint32_t rgb, uint32_t expected) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((rgb >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 6) return false;
    return true;
}

class PopoversProgram : public ::testing::Test {
protected:
    std::string username;

    void SetUp() override {
        assembleBundle(folder.path() + "/bundle");
        fs::create_directories(home());
        writeHomeDefaults(home(), username);
        RunningDemoSite::shared().forgetRequests();
    }

    std::string home() const { return folder.path() + "/home"; }
    std::string file(const std::string& name) const { return folder.path() + "/" + name; }
    std::string shot(const std::string& name) const { return fmt::format("screenshot \"{}\"\n", file(name)); }

    // Runs the script; the screenshots are copied where a person can look at them.
    ProgramRun runScript(const std::string& script) {
        return runProgramScript(folder.path(), home(), script, "popover-screenshots");
    }

    TemporaryFolder folder;
};

}  // namespace

TEST_F(PopoversProgram, EachPopoverOpensFromItsButtonInBothOrientations) {
    const auto categories = siteCategories();
    ASSERT_FALSE(categories.empty());
    const std::string script =
        "wait\n"
        "tap \"latest\"\nwait\nexpect \"most vantled\"\n" + shot("sort.png") + "tap \"latest\"\nwait\nexpect no \"most vantled\"\n"
        "tap \"all time\"\nwait\nexpect \"last week\"\n" + shot("period.png") + "tap \"all time\"\nwait\n" +
        fmt::format("tap {}\nwait\nexpect \"search by keyword\"\nexpect \"filter by category\"\n", kSearchButton) +
        shot("search.png") + fmt::format("tap {}\nwait\n", kSearchButton) +
        fmt::format("tap {}\nwait\nexpect \"go to page\"\n", kPageButton) + shot("page.png") +
        fmt::format("tap {}\nwait\nexpect no \"go to page\"\n", kPageButton) +
        fmt::format("tap {}\nwait\nwait-for \"{}\"\n", kCategoriesButton, lowerCase(categories.front())) +
        shot("categories.png") + fmt::format("tap {}\nwait\n", kCategoriesButton) +
        fmt::format("tap {}\nwait\nexpect \"login\"\nexpect \"register\"\nexpect \"forgot login?\"\n", kMenuButton) +
        "expect no \"logout\"\nexpect \"about us\"\nexpect \"gestures guide\"\n" + shot("menu.png") +
        fmt::format("tap {}\nwait\n", kMenuButton) +
        // Turned with the sort popover open, it comes back under its button.
        "tap \"latest\"\nwait\nrotate landscape-left\nwait\nexpect \"most vantled\"\n" + shot("sort-landscape.png") +
        "tap \"latest\"\nwait\n"
        "tap \"search\"\nwait\nexpect \"search by keyword\"\n" + shot("search-landscape.png") + "tap \"categories\"\nwait\n" +
        fmt::format("expect no \"search by keyword\"\nexpect \"{}\"\n", lowerCase(categories.front())) +
        shot("categories-landscape.png");
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;

    // The popovers' own colours where the grid showed cards: the dark list
    // rows, the go-to-page row, the search form's panel and the menu's rows.
    struct Row {
        const char* picture;
        int x, y;
        uint32_t rgb;
    };
    const std::array<Row, 6> rows{{
        {"sort.png", 500, 145, 0x2F3A44},
        {"period.png", 580, 145, 0x2F3A44},
        {"categories.png", 340, 145, 0x2F3A44},
        {"page.png", 420, 100, 0x2F3A44},
        {"search.png", 100, 420, 0x3A4651},
        {"menu.png", 100, 300, 0x5B6A77},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.picture);
        const Picture picture = readPngPicture(file(row.picture));
        ASSERT_EQ(picture.width, 768);
        EXPECT_TRUE(near(picture.at(row.x, row.y), row.rgb)) << std::hex << picture.at(row.x, row.y);
    }
}

TEST_F(PopoversProgram, ChoosingASortOrATimePeriodReloadsWithItsWord) {
    const std::string script = "wait\ntap \"latest\"\nwait\ntap \"most favorited\"\nwait\nexpect no \"random\"\n"
                               "tap \"all time\"\nwait\ntap \"last week\"\nwait\n"
                               "expect \"most favorited\"\nexpect \"last week\"\n" + shot("sorted.png");
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_FALSE(RunningDemoSite::shared().requestsSeen("GET", cardsPath(3, 2, 1)).empty())
        << "all time, most favorited";
    EXPECT_FALSE(RunningDemoSite::shared().requestsSeen("GET", cardsPath(1, 2, 1)).empty())
        << "last week, most favorited";
}

TEST_F(PopoversProgram, GoingToPageThreeShowsScreenPageThree) {
    auto reply = RunningDemoSite::shared().get(cardsPath(3, 1, 2));
    ASSERT_TRUE(reply);
    const CardsReply second = readCardsReply(reply->body);
    ASSERT_GE(second.cards.size(), 12u);
    const std::string script = fmt::format("wait\ntap {}\nwait\ntype \"3\"\nreturn\nwait\nexpect no \"go to page\"\n",
                                           kPageButton) +
                               expectCounts(second, 0) + shot("page3.png");
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_FALSE(RunningDemoSite::shared().requestsSeen("GET", cardsPath(3, 1, 2)).empty());
}

TEST_F(PopoversProgram, ACategoryReloadsTheGridFiltered) {
    const auto categories = siteCategories();
    ASSERT_GE(categories.size(), 2u);
    const std::string& category = categories[1];
    // The category's name becomes the header's title.
    const std::string script = fmt::format("wait\ntap {}\nwait\nwait-for \"{}\"\ntap \"{}\"\nwait\nexpect \"{}\"\n",
                                           kCategoriesButton, lowerCase(category), lowerCase(category),
                                           lowerCase(category)) +
                               shot("category.png");
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    const auto requests = RunningDemoSite::shared().requestsSeen("GET", cardsPath(3, 1, 1));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["query"].value("cats_included", ""), category);
}

TEST_F(PopoversProgram, ASearchSendsItsQueryAndShowsTheResult) {
    const auto categories = siteCategories();
    ASSERT_FALSE(categories.empty());
    const std::string category = categories.back();
    // A word from the title of the category's newest card, so the search finds it.
    auto filtered = RunningDemoSite::shared().get(cardsPath(3, 1, 1) + "?cats_included=" + category);
    ASSERT_TRUE(filtered);
    const CardsReply inCategory = readCardsReply(filtered->body);
    ASSERT_FALSE(inCategory.cards.empty());
    const std::string title = inCategory.cards[0].title;
    const std::string word = lowerCase(title.substr(0, title.find(' ')));

    const std::string script =
        fmt::format("wait\ntap {}\nwait\ntap {}\ntype \"{}\"\ntap {}\ntype \"zzqx, Qqqv\"\ntap \"{}\"\ntap {}\nwait\n",
                    kSearchButton, kIncludeField, word, kExcludeField, lowerCase(category), kSearchMainButton) +
        "expect no \"search by keyword\"\n" + shot("searched.png");
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    const auto requests = RunningDemoSite::shared().requestsSeen("GET", cardsPath(3, 1, 1));
    ASSERT_FALSE(requests.empty());
    const auto& query = requests.back()["query"];
    EXPECT_EQ(query.value("term_included", ""), word);
    EXPECT_EQ(query.value("terms_excluded", ""), "qqqv, zzqx");
    EXPECT_EQ(query.value("cats_included", ""), category);

    // The grid shows what the site answers to the same query.
    auto same = RunningDemoSite::shared().get(cardsPath(3, 1, 1) + "?cats_included=" + category +
                                              "&term_included=" + word + "&terms_excluded=qqqv,%20zzqx");
    ASSERT_TRUE(same);
    const CardsReply result = readCardsReply(same->body);
    ASSERT_FALSE(result.cards.empty());
    const ProgramRun again = runScript(
        fmt::format("wait\ntap {}\nwait\ntap {}\ntype \"{}\"\ntap {}\ntype \"zzqx, Qqqv\"\ntap \"{}\"\ntap {}\nwait\n",
                    kSearchButton, kIncludeField, word, kExcludeField, lowerCase(category), kSearchMainButton) +
        expectCounts(result, 0));
    EXPECT_EQ(again.exitStatus, 0) << again.standardError;
}

// With a login kept by an earlier run (the user name in the user defaults,
// the password in the keychain, which needs the Secret Service: CTest runs
// this inside scripts/with-keyring).
class PopoversProgramLoggedIn : public PopoversProgram {
protected:
    void SetUp() override {
        user = RunningDemoSite::shared().registerUser("popovers");
        username = user.username;
        PopoversProgram::SetUp();
        const std::string reason = keepPasswordAsAnEarlierRunDid(user.username, user.password);
        if (!reason.empty()) {
            if (std::getenv("QUINDARA_KEYRING_REQUIRED")) FAIL() << reason;
            GTEST_SKIP() << reason;
        }
    }
    void TearDown() override { forgetKeptPassword(user.username); }

    Credentials user;
};

TEST_F(PopoversProgramLoggedIn, TheMenuShowsTheUsersRowsAndASearchIsSavedByName) {
    const std::string script =
        fmt::format("wait\ntap {}\nwait\nexpect \"logout\"\nexpect \"my homepage\"\nexpect \"my saved pages\"\n",
                    kMenuButton) +
        "expect no \"forgot login?\"\n" + shot("menu-logged-in.png") + fmt::format("tap {}\nwait\n", kMenuButton) +
        fmt::format("tap {}\nwait\nexpect no \"save this search\"\ntap {}\ntype \"harbour\"\nwait\n", kSearchButton,
                    kIncludeField) +
        "expect \"save this search\"\n" + shot("search-to-save.png") +
        "tap \"save this search\"\nwait\nexpect \"please enter page name\"\ntype \"my harbour\"\n" + shot("prompt.png") +
        // The saved page's name becomes the header's title once the site
        // answered (a reply read off the main thread can outlast "wait").
        "tap \"ok\"\nwait\nexpect no \"please enter page name\"\nwait-for \"my harbour\"\nwait\n" + shot("saved.png") +
        // Over the favourites (none yet: their overlay greets the user once
        // they are loaded) the search can not be saved.
        fmt::format("tap {}\nwait\ntap \"my favorites\"\nwait-for \"welcome!\\ngo add some favorites!\"\nwait\n",
                    kMenuButton) +
        fmt::format("tap {}\nwait\ntap {}\ntype \"sea\"\nwait\n", kSearchButton, kIncludeField) +
        "expect \"search favorites\"\nexpect \"filter by tag\"\nexpect no \"save this search\"\n" +
        shot("search-favorites.png");
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;

    const auto saved = RunningDemoSite::shared().requestsSeen("POST", "saved_pages");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["form"].value("title", ""), "my harbour");
    EXPECT_NE(saved[0].dump().find("harbour"), std::string::npos);
    EXPECT_FALSE(RunningDemoSite::shared().requestsSeen("GET", cardsPath(3, 1, 1)).empty());
}
