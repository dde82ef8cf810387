// The program ending while a page of cards is still on its way: the reply
// comes while the process runs its exit handlers, and the worker thread that
// reads it must still find the content model's shared objects whole.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "common/QDCardSource.h"
#include "common/QDFavoritesManager.h"
#include "common/QDQuindaraAPIClient.h"
#include "common/QDSort.h"
#include "common/QDTimePeriod.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "platform/ui/UIApplication.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

constexpr QDCardId kFavouriteOnThePage = 7;
constexpr int kExitHandlerGaveUp = 3;

// A page of one card that the site's user keeps among the favourites.
const char* const kPage = R"(<?xml version="1.0" encoding="UTF-8"?>
<quindara_response>
  <count>1</count>
  <cards>
    <item><id>7</id><title>Rhubarb Pie</title><number>0007</number><author>ann</author>
      <image>http://127.0.0.1:9/images/7.png</image></item>
  </cards>
  <favorites>
    <item><id>7</id><note>pie</note><tags>tarts</tags></item>
  </favorites>
</quindara_response>
)";

// What the site and the exit handler share. Made once and never destroyed:
// the site's threads use it until the process is gone.
struct HeldPage {
    std::mutex mutex;
    std::condition_variable changed;
    bool requested = false;
    bool released = false;
    std::string home;
    LoopbackHTTPServer* site = nullptr;
};

HeldPage& heldPage() {
    static auto* shared = new HeldPage;
    return *shared;
}

// Registered before anything else of the run, so it runs after every exit
// handler that the objects made later registered: the page is answered
// only once they have all run, and its reply is read on a worker thread.
void answerThePageDuringExit() {
    auto& held = heldPage();
    {
        std::lock_guard lock(held.mutex);
        held.released = true;
    }
    held.changed.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!QDFavoritesManager::sharedInstance()->isFavorited(kFavouriteOnThePage)) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fputs("the page's reply was never read\n", stderr);
            std::_Exit(kExitHandlerGaveUp);
        }
        std::this_thread::yield();
    }
    std::error_code ignored;
    std::filesystem::remove_all(held.home, ignored);
}

// The program's run, cut short: the grid's first page is asked for, and the
// application ends before the site answers, as `quindara` ends (terminate,
// then leave main).
[[noreturn]] void endWhileThePageLoads() {
    std::atexit(answerThePageDuringExit);
    auto& held = heldPage();
    std::string folder = (std::filesystem::temp_directory_path() / "quindara-exit-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::_Exit(2);
    held.home = folder;
    ::setenv("QUINDARA_HOME", folder.c_str(), 1);
    SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());
    NSURLCache::setSharedURLCache(std::make_shared<NSURLCache>(1 << 20, 0, ""));

    const std::string path = fmt::format("/api/cards/{}/{}/{}/1", QDCardSource::apiStringForCardSourceType(0),
                                         QDTimePeriod::apiStringForTimePeriodType(3), QDSort::apiStringForSortType(1));
    held.site = new LoopbackHTTPServer;
    held.site->route(path, [](const RecordedRequest&) {
        auto& held = heldPage();
        std::unique_lock lock(held.mutex);
        held.requested = true;
        held.changed.notify_all();
        held.changed.wait(lock, [&] { return held.released; });
        return ScriptedReply{.headers = {{"Content-Type", "application/xml"}}, .body = kPage};
    });
    auto client = QDQuindaraAPIClient::sharedClientWithBaseUrl(held.site->URL("/api/"));
    client->cardsFromSource(0, 3, 1, {}, 1, [](const auto&, int32_t) {}, [](const auto&) {});
    const bool asked = spinMainRunLoopUntil(
        [&] {
            std::lock_guard lock(held.mutex);
            return held.requested;
        },
        20);
    if (!asked) std::_Exit(2);

    UIApplication::sharedApplication()->terminate();
    std::exit(0);
}

}  // namespace

TEST(QDApplicationExit, EndingWhileAPageOfCardsLoadsEndsCleanly) {
    // A fresh process runs only this test, so that this run makes the shared objects.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWhileThePageLoads(), ::testing::ExitedWithCode(0), "");
}
