// The embedded browser and the broadcast messages end to end: the built
// `quindara` runs headless with a script against the test program's demo
// site; what it showed is checked through the script's expectations, its
// screenshots and the requests the site saw.

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/QDCardSource.h"
#include "common/QDSort.h"
#include "common/QDTimePeriod.h"
#include "tests/app/AppTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"

namespace fs = std::filesystem;

namespace {

std::string firstPagePath() {
    return fmt::format("cards/{}/{}/{}/{}", QDCardSource::apiStringForCardSourceType(0),
                       QDTimePeriod::apiStringForTimePeriodType(3), QDSort::apiStringForSortType(1), 1);
}

std::vector<nlohmann::json> requestsFor(const std::string& target) {
    std::vector<nlohmann::json> found;
    for (const auto& request : RunningDemoSite::shared().requestsSeen())
        if (request.value("target", "") == target) found.push_back(request);
    return found;
}

// The <title> of a page of the site, as the browser's bar will show it.
std::string pageTitle(const std::string& path) {
    auto reply = RunningDemoSite::shared().getSite(path);
    if (!reply) return {};
    std::smatch match;
    return std::regex_search(reply->body, match, std::regex("<title>([^<]*)</title>")) ? match[1].str() : "";
}

std::string bundleSetting(const std::string& bundle, const std::string& key) {
    std::ifstream file(bundle + "/Quindara.plist");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::smatch match;
    return std::regex_search(text, match, std::regex("<key>" + key + "</key>\\s*<string>([^<]*)</string>"))
               ? match[1].str()
               : "";
}

std::array<int, 3> pixelOf(const std::string& path, int x, int y) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {-1, -1, -1};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {-1, -1, -1};
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// A home whose user has seen the gestures guide, with these defaults besides.
void writeDefaults(const std::string& home, const std::string& extraEntries = {}) {
    const fs::path folder = fs::path(home) / "Library" / "Preferences";
    fs::create_directories(folder);
    std::ofstream(folder / "local.quindara.gallery.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "\t<key>GestureGuideShown</key>\n\t<true/>\n"
        << extraEntries << "</dict>\n</plist>\n";
}

class QuindaraBrowserProgram : public ::testing::Test {
protected:
    void SetUp() override {
        assembleBundle(bundle());
        fs::create_directories(home());
        writeDefaults(home());
        RunningDemoSite::shared().forgetRequests();
    }
    void TearDown() override { RunningDemoSite::shared().site().clearMessage(); }

    std::string bundle() const { return folder.path() + "/bundle"; }
    std::string home() const { return folder.path() + "/home"; }
    std::string file(const std::string& name) const { return folder.path() + "/" + name; }

    ProgramRun runScript(const std::string& script) {
        std::ofstream(file("script.txt")) << script;
        return runProgram({"--bundle", bundle(), "--script", file("script.txt")}, home());
    }

    TemporaryFolder folder;
};

}  // namespace

TEST_F(QuindaraBrowserProgram, TappingACardOpensItsPostAndTheBrowserGoesBackForwardReloadsAndCloses) {
    auto first = RunningDemoSite::shared().get(firstPagePath());
    ASSERT_TRUE(first);
    const CardsReply cards = readCardsReply(first->body);
    ASSERT_FALSE(cards.cards.empty());
    const int id = cards.cards[0].id;
    const std::string postTitle = pageTitle(fmt::format("/posts/{}/", id));
    const std::string cardTitle = pageTitle(fmt::format("/cards/{}/", id));
    ASSERT_FALSE(postTitle.empty());
    ASSERT_FALSE(cardTitle.empty());
    RunningDemoSite::shared().forgetRequests();

    // The first card's picture (its cell spans 40..260 x 84..304).
    const std::string script = fmt::format(
        "wait\n"
        "tap 150 170\nwait\n"
        "wait-for \"{0}\"\nwait\nscreenshot \"{2}\"\n"
        "click \"card-link\"\nwait-for \"{1}\"\n"
        "tap \"back\"\nwait-for \"{0}\"\n"
        "tap \"forward\"\nwait-for \"{1}\"\n"
        "tap \"reload\"\nwait\nwait-for \"{1}\"\n"
        "rotate landscape-left\nwait\nscreenshot \"{3}\"\nrotate portrait\nwait\n"
        "tap \"done\"\nwait\nscreenshot \"{4}\"\n",
        postTitle, cardTitle, file("post.png"), file("card-landscape.png"), file("closed.png"));
    const ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;

    // The post's first request carried the pad's referrer.
    const auto posts = requestsFor(fmt::format("/posts/{}/", id));
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.front()["headers"].value("Referer", ""), bundleSetting(bundle(), "padReferer") + "/") << posts.front().dump();
    // The card page: by the link, by forward (or from the history) and by reload.
    EXPECT_GE(requestsFor(fmt::format("/cards/{}/", id)).size(), 2u);

    // The browser's bar over the page, then the grid again once closed.
    const auto bar = pixelOf(file("post.png"), 400, 40), page = pixelOf(file("post.png"), 400, 600);
    EXPECT_LT(bar[0] + bar[1] + bar[2], 3 * 90) << "the dark bar";
    EXPECT_GT(page[0] + page[1] + page[2], 3 * 245) << "the white page";
    const auto gridFrame = pixelOf(file("closed.png"), 44, 200);
    EXPECT_GT(gridFrame[0] + gridFrame[1] + gridFrame[2], 3 * 245) << "a card's white frame";
}

TEST_F(QuindaraBrowserProgram, ABroadcastMessageAppearsOnceAsTheApplicationsAlert) {
    auto& site = RunningDemoSite::shared();
    site.site().setMessage("the site is back at six", 41);
    // A page that fails with 503 makes the application ask at once.
    site.site().failNextRequests(firstPagePath(), 1, 503);
    const std::string script = fmt::format(
        "wait\nwait-for \"the site is back at six\"\nscreenshot \"{}\"\n"
        "tap \"ok\"\nwait\n"
        "tap \"tap to try again\"\nwait\nscreenshot \"{}\"\n",
        file("message.png"), file("after.png"));
    ProgramRun run = runScript(script);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    const auto asked = requestsFor("/control/local.quindara.gallery");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value("status", 0), 200);
    // The panel's light background beside its button, in the middle of the dimmed screen.
    const auto panel = pixelOf(file("message.png"), 260, 530);
    EXPECT_GT(panel[0] + panel[1] + panel[2], 3 * 200);

    // Next start: the same message is asked for again but not shown; the
    // overlay's link is free to tap (an alert would catch the tap).
    RunningDemoSite::shared().forgetRequests();
    writeDefaults(home(), "\t<key>LastMessageId</key>\n\t<string>41</string>\n");
    site.site().failNextRequests(firstPagePath(), 1, 503);
    run = runScript(fmt::format("wait\nwait-for \"tap to try again\"\nwait 1\nscreenshot \"{}\"\n"
                                "tap \"tap to try again\"\nwait\nscreenshot \"{}\"\n",
                                file("again.png"), file("reloaded.png")));
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    ASSERT_EQ(requestsFor("/control/local.quindara.gallery").size(), 1u);
    const auto frame = pixelOf(file("reloaded.png"), 44, 200);
    EXPECT_GT(frame[0] + frame[1] + frame[2], 3 * 245) << "the grid loaded: the tap reached the overlay's link";
}
