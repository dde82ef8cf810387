/*
 * Tests NCCache, a named key-value and image cache that keeps values in memory and also writes
 * each one to its own file under the home's caches folder. Writes are queued, so reads right after
 * a write are answered from memory, and drain waits for the queue by queuing a harmless existence
 * check behind pending jobs. The tests cover persistence across a relaunch and how keys become
 * file names. They also cover emptying the cache while writes are in flight, and writes that are
 * cut short by a simulated failure or a process exit. Image tests name files by screen scale,
 * which ScreenScale sets and restores, using squares drawn by redSquare.
 */
#include "networking/storage/NCCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSFileWriting.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/TemporaryHome.h"

namespace fs = std::filesystem;

namespace {

// Every cache named N keeps its files in this folder joined with N; the shared cache uses its own
// name as the folder name.
fs::path cachesRoot(const TemporaryHome& home) {
    return fs::path(home.path()) / "Library" / "Caches" / "com.tarnquill.sscache";
}

// Waits until every file job queued so far has run: an existence test of a
// key held nowhere takes a turn on the cache's queue.
void drain(NCCache& cache) {
    cache.objectExistsForKey("nothing is stored under this key");
}

// Names are sorted so that comparisons against an expected list do not depend on directory order.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A value large enough that writing it takes a while.
Value bulkyValue(int seed, int count = 20000) {
    // Each element holds its own index offset by the seed, so values built from different seeds
    // never compare equal.
    Value items = Value::array();
    for (int i = 0; i < count; ++i) items.append(Value::dictionary({{"n", seed + i}, {"text", "card title"}}));
    return items;
}

// Restores the main screen's scale when the test ends.
struct ScreenScale {
    // Saves the current scale before replacing it, so the destructor can restore it even when the
    // test fails.
    explicit ScreenScale(CGFloat scale) : previous(UIGraphicsGetMainScreenScale()) {
        UIGraphicsSetMainScreenScale(scale);
    }
    ~ScreenScale() { UIGraphicsSetMainScreenScale(previous); }
    CGFloat previous;
};

// Draws a square of the given size in points, filled opaque red. Its bitmap is points × scale
// pixels wide, so 10 points at scale 2 gives 20 pixels.
std::shared_ptr<UIImage> redSquare(CGFloat points, CGFloat scale) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(points, points), false, scale);
    UIColor::colorWithRed(1, 0, 0, 1)->setFill();
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, points, points));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace

TEST(NCCache, FilesSurviveARelaunch) {
    TemporaryHome home;
    const Value page = Value::array({Value::dictionary({{"id", 7}, {"title", "Dawn"}}), "second", 2.5});
    {
        NCCache cache("pages");
        cache.setObject(page, "page/1");
        cache.setObject("plain", "note");
        drain(cache);
    }
    const fs::path folder = cachesRoot(home) / "pages";
    // The slash in "page/1" is dropped from the file name, giving "page1"; "note" is used
    // unchanged.
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"note", "page1"}));

    NCCache relaunched("pages");
    EXPECT_TRUE(relaunched.objectExistsForKey("page/1"));
    // pathForKey reports the path of the existing file, so it must match the folder plus the
    // stripped name.
    EXPECT_EQ(relaunched.pathForKey("page/1"), (folder / "page1").string());
    EXPECT_EQ(relaunched.objectForKey("page/1"), page);
    EXPECT_EQ(relaunched.objectForKey("note"), Value("plain"));
    // A key that was never stored reads as an empty Value and has no path, rather than raising an
    // error.
    EXPECT_EQ(relaunched.objectForKey("never stored"), Value());
    EXPECT_EQ(relaunched.pathForKey("never stored"), std::nullopt);

    Value seen;
    bool called = false;
    // The callback must already have run once the temporary cache in this statement has been
    // destroyed, which is why called is checked on the very next line.
    NCCache(std::string("pages")).objectForKey("page/1", [&](const Value& object) {
        seen = object;
        called = true;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(seen, page);
}

TEST(NCCache, ReadRightAfterAWriteReturnsTheWrittenValue) {
    TemporaryHome home;
    NCCache cache("pages");
    for (int i = 0; i < 50; ++i) {
        cache.setObject(i, "counter");
        // Each read comes right after its write, before the queued file job can have run, so it
        // must be answered from memory.
        ASSERT_EQ(cache.objectForKey("counter"), Value(i));
    }
    drain(cache);
    // After draining, a fresh instance reads the last value, 49, from disk: later writes replaced
    // earlier ones in order.
    EXPECT_EQ(NCCache("pages").objectForKey("counter"), Value(49));
}

TEST(NCCache, ClearThenReadFindsNothingEvenWithWritesInFlight) {
    TemporaryHome home;
    NCCache cache("pages");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        cache.setObject(bulkyValue(round), "page/1");
        cache.setObject(bulkyValue(round + 1), "page/2");
        // Emptying comes right after two large writes are queued. Both keys must read as gone at
        // once, and stay gone after those writes run.
        cache.removeAllObjects();
        EXPECT_FALSE(cache.objectExistsForKey("page/1"));
        EXPECT_EQ(cache.objectForKey("page/2"), Value());
        drain(cache);
        // Nothing comes back once the queued work has run, in memory or on disk.
        EXPECT_EQ(cache.objectForKey("page/1"), Value());
        // No queued write may recreate a file after the emptying.
        EXPECT_TRUE(filesIn(cachesRoot(home) / "pages").empty());
    }
}

TEST(NCCache, RemovingAKeyDeletesItsFile) {
    TemporaryHome home;
    NCCache cache("pages");
    cache.setObject("kept", "a");
    cache.setObject("gone", "b");
    cache.removeObjectForKey("b");
    EXPECT_EQ(cache.objectForKey("b"), Value());
    drain(cache);
    // The removal is queued behind the writes, so only file "a" may remain once the queue has
    // drained.
    EXPECT_EQ(filesIn(cachesRoot(home) / "pages"), std::vector<std::string>{"a"});
}

TEST(NCCache, HostileKeysAreRefusedAndReachNothingOutsideTheFolder) {
    TemporaryHome home;
    NCCache cache("pages");
    NCCache neighbour("other");
    neighbour.setObject("neighbour's", "kept");
    drain(neighbour);
    const fs::path sentinel = cachesRoot(home) / "sentinel";
    std::ofstream(sentinel) << "must survive";

    // The strings with embedded NUL bytes are built with an explicit length; without it,
    // construction would stop at the first NUL. ":.:" shows why removing characters is not enough:
    // ':' is dropped, as "C:\\name?" becoming "Cname" below shows, which leaves ".".
    const std::array hostile{
        std::string(""),     std::string("."),     std::string(".."),     std::string("/"),
        std::string("/.."),  std::string("../"),   std::string("..\\"),   std::string(":.:"),
        std::string("?*|<>"), std::string("..\0/etc", 7), std::string("a\0b", 3),
    };
    for (const auto& key : hostile) {
        SCOPED_TRACE(testing::PrintToString(key));
        cache.setObject("payload", key);
        EXPECT_EQ(cache.objectForKey(key), Value());
        EXPECT_FALSE(cache.objectExistsForKey(key));
        EXPECT_EQ(cache.pathForKey(key), std::nullopt);
        // Preset so the check below proves that the callback ran and was handed an empty Value.
        Value seen = "untouched";
        cache.objectForKey(key, [&](const Value& object) { seen = object; });
        EXPECT_EQ(seen, Value());
        cache.removeObjectForKey(key);
        drain(cache);
        EXPECT_TRUE(fs::is_directory(cachesRoot(home) / "pages"));
        // The sentinel file lives in the caches root next to the cache folders, so a key that
        // climbed one level could have deleted it.
        EXPECT_TRUE(fs::exists(sentinel));
        EXPECT_EQ(NCCache("other").objectForKey("kept"), Value("neighbour's"));
    }
    EXPECT_TRUE(filesIn(cachesRoot(home) / "pages").empty());
}

TEST(NCCache, KeysWithPathCharactersStayInsideTheFolder) {
    TemporaryHome home;
    NCCache cache("pages");
    struct Case {
        const char* key;
        const char* file;
    };
    // Separators, '%', ':' and '?' are dropped while dots stay. "../../escape" thus becomes
    // "....escape", a plain name inside the folder.
    const std::array cases{
        Case{"../../escape", "....escape"},
        Case{"/abs/path", "abspath"},
        Case{"a%2F..%2F..", "a2F..2F.."},
        Case{"C:\\name?", "Cname"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.key);
        cache.setObject(row.key, row.key);
        drain(cache);
        EXPECT_TRUE(fs::exists(cachesRoot(home) / "pages" / row.file));
        EXPECT_EQ(NCCache("pages").objectForKey(row.key), Value(row.key));
    }
}

TEST(NCCache, KeysThatDifferOnlyInRemovedCharactersShareAFileNotAMemoryEntry) {
    TemporaryHome home;
    NCCache cache("pages");
    cache.setObject("slashed", "a/b");
    cache.setObject("plain", "ab");
    drain(cache);
    // In memory the two keys stay separate, because memory is keyed by the full key.
    EXPECT_EQ(cache.objectForKey("a/b"), Value("slashed"));
    EXPECT_EQ(cache.objectForKey("ab"), Value("plain"));
    EXPECT_EQ(filesIn(cachesRoot(home) / "pages"), std::vector<std::string>{"ab"});
    // On disk both keys map to file "ab", and the later write wins. A fresh instance reading "a/b"
    // therefore gets "plain".
    EXPECT_EQ(NCCache("pages").objectForKey("a/b"), Value("plain"));
}

TEST(NCCache, EqualObjectWhoseFileExistsIsNotWrittenAgain) {
    TemporaryHome home;
    NCCache cache("pages");
    cache.setObject("first", "key");
    drain(cache);
    // Someone else replaced the file; storing the value memory already holds
    // must not touch it.
    const auto path = *cache.pathForKey("key");
    // Replaces the file behind the cache's back with another archive.
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObject("outside", path));
    // The value is equal to the one already held in memory and the file exists, so no write is
    // queued; the file written outside the cache survives.
    cache.setObject("first", "key");
    drain(cache);
    EXPECT_EQ(NCCache("pages").objectForKey("key"), Value("outside"));
    cache.setObject("second", "key");
    drain(cache);
    EXPECT_EQ(NCCache("pages").objectForKey("key"), Value("second"));
}

TEST(NCCache, AWriteCutShortLeavesThePreviousFileWhole) {
    TemporaryHome home;
    NCCache cache("pages");
    cache.setObject(bulkyValue(1), "page");
    drain(cache);
    // Writes fail after 64 bytes until -1 switches the simulation off again. The large value
    // guarantees that the failure hits partway through the write.
    NSFileWritingSimulateFailureAfterBytes(64);
    cache.setObject(bulkyValue(2), "page");
    drain(cache);
    NSFileWritingSimulateFailureAfterBytes(-1);
    // The failed write must leave the first complete file in place, not a truncated one.
    EXPECT_EQ(NCCache("pages").objectForKey("page"), bulkyValue(1));
}

TEST(NCCache, TwoCachesOfOneNameKeepTheLatestEmptying) {
    TemporaryHome home;
    // Each card list makes its own "pages" cache; the older one's writes must
    // not land after the newer one has emptied it.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The older cache's two large writes are still queued when the newer cache of the same
        // name empties the folder.
        NCCache older("pages");
        older.setObject(bulkyValue(round), "1");
        older.setObject(bulkyValue(round + 1), "2");
        NCCache newer("pages");
        newer.removeAllObjects();
        drain(newer);
        EXPECT_EQ(newer.objectForKey("1"), Value());
        EXPECT_EQ(newer.objectForKey("2"), Value());
        drain(older);
        // Once both queues have run, the folder must be empty, so the older cache's writes do not
        // survive the newer cache's emptying.
        EXPECT_TRUE(filesIn(cachesRoot(home) / "pages").empty());
    }
}

TEST(NCCache, TemporaryFilesOfAnEarlierRunGoWhenTheCacheOpens) {
    TemporaryHome home;
    {
        NCCache cache("pages");
        cache.setObject(bulkyValue(1), "1");
        drain(cache);
        // The process dies in the middle of the next write.
        NSFileWritingSimulateFailureAfterBytes(64);
        cache.setObject(bulkyValue(2), "1");
        cache.setObject(bulkyValue(3), "2");
        drain(cache);
        NSFileWritingSimulateFailureAfterBytes(-1);
    }
    // Both cut-short writes leave a temporary file behind, while "1" keeps its first complete
    // contents.
    ASSERT_EQ(filesIn(cachesRoot(home) / "pages").size(), 3u);  // "1" and two cut-short temporaries

    NCCache relaunched("pages");
    drain(relaunched);
    // Opening a cache removes the leftover temporaries and leaves only the complete file.
    EXPECT_EQ(filesIn(cachesRoot(home) / "pages"), std::vector<std::string>{"1"});
    EXPECT_EQ(relaunched.objectForKey("1"), bulkyValue(1));
    EXPECT_EQ(relaunched.objectForKey("2"), Value());
}

TEST(NCCache, WhatWasWrittenBeforeExitIsWholeOrAbsent) {
    TemporaryHome home;
    // The child runs this test again from the start in a new process: it
    // finds the parent's home through the environment.
    constexpr const char* kParentHome = "NCCACHE_TEST_PARENT_HOME";
    // Set only when absent. The death-test child reruns this test from the start and inherits the
    // variable, so it must not overwrite it with the child's own temporary home.
    if (!std::getenv(kParentHome)) ::setenv(kParentHome, home.path().c_str(), 1);
    // The threadsafe style re-executes the test binary for the child, which is why the parent's
    // home has to travel through the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child writes and leaves at once, with most writes still queued.
    EXPECT_EXIT(
        {
            fs::remove_all(home.path());
            ::setenv("QUINDARA_HOME", std::getenv(kParentHome), 1);
            NCCache cache("pages");
            for (int i = 0; i < 50; ++i) cache.setObject(bulkyValue(i, 2000), std::to_string(i));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv(kParentHome);
    NCCache relaunched("pages");
    drain(relaunched);
    for (const auto& name : filesIn(cachesRoot(home) / "pages")) {
        SCOPED_TRACE(name);
        // Any subset of the 50 files may exist, but each must have an all-digit name, with no
        // temporary left behind. Each one must hold the complete value for its number.
        ASSERT_EQ(name.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_EQ(relaunched.objectForKey(name), bulkyValue(std::stoi(name), 2000));
    }
}

TEST(NCCache, UnreadableFileReadsAsNothing) {
    TemporaryHome home;
    NCCache cache("pages");
    std::ofstream(cachesRoot(home) / "pages" / "broken") << "not an archive";
    // The file exists, so the existence check is true, but content that cannot be unarchived reads
    // as an empty Value.
    EXPECT_TRUE(cache.objectExistsForKey("broken"));
    EXPECT_EQ(cache.objectForKey("broken"), Value());
}

TEST(NCCache, ImagesRoundTripAsPNGFilesUnderTheScaleRule) {
    TemporaryHome home;
    struct Case {
        const char* name;
        CGFloat scale;
        const char* file;
        CGFloat readBackPoints;  // a file without "@2x" reads back at scale 1
    };
    // Only scale 2 writes "@2x" files. A scale-3 image is stored as "photo.png", so it reads back
    // at scale 1, and its 30-pixel width becomes 30 points.
    const std::array cases{
        Case{"scale 2 screen", 2.0, "photo@2x.png", 10},
        Case{"scale 1 screen", 1.0, "photo.png", 10},
        Case{"scale 3 screen", 3.0, "photo.png", 30},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScreenScale screen(row.scale);
        NCCache cache("images");
        // All rows share the "images" folder, so it is emptied first to leave exactly one file to
        // check.
        cache.removeAllObjects();
        cache.setImage(redSquare(10, row.scale), "photo");
        ASSERT_NE(cache.imageForKey("photo"), nullptr);
        drain(cache);
        EXPECT_EQ(filesIn(cachesRoot(home) / "images"), std::vector<std::string>{row.file});

        std::ifstream file(cachesRoot(home) / "images" / row.file, std::ios::binary);
        std::string signature(8, '\0');
        file.read(signature.data(), 8);
        // The file must start with the standard eight-byte PNG signature.
        EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");

        NCCache relaunched("images");
        auto image = relaunched.imageForKey("photo");
        ASSERT_NE(image, nullptr);
        // Pixel width is always 10 × scale, whatever point size the file name implies.
        EXPECT_EQ(image->size(), CGSizeMake(row.readBackPoints, row.readBackPoints));
        EXPECT_EQ(image->CGImage()->width(), static_cast<std::size_t>(10 * row.scale));
        auto pixel = image->CGImage()->pixelAt(1, 1);
        EXPECT_EQ(pixel.red, 255);
        EXPECT_EQ(pixel.green, 0);
        EXPECT_EQ(pixel.alpha, 255);

        std::shared_ptr<UIImage> seen;
        NCCache("images").imageForKey("photo", [&](const std::shared_ptr<UIImage>& found) { seen = found; });
        EXPECT_NE(seen, nullptr);
    }
}

TEST(NCCache, ImageStoredOnOneScaleIsNotFoundOnAnother) {
    TemporaryHome home;
    {
        ScreenScale screen(2.0);
        NCCache cache("images");
        cache.setImage(redSquare(4, 2.0), "icon");
        drain(cache);
    }
    ScreenScale screen(1.0);
    EXPECT_EQ(NCCache("images").imageForKey("icon"), nullptr);
}

TEST(NCCache, SharedCacheHasItsOwnFolder) {
    TemporaryHome home;
    auto shared = NCCache::sharedCache();
    // Repeated calls return the same instance.
    ASSERT_EQ(shared, NCCache::sharedCache());
    EXPECT_EQ(shared->name(), "com.tarnquill.sscache.shared");
    EXPECT_TRUE(fs::is_directory(cachesRoot(home) / "com.tarnquill.sscache.shared"));
}

TEST(NCCache, ConcurrentWritersAndReadersSeeWholeValues) {
    TemporaryHome home;
    NCCache cache("pages");
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        // Each thread owns one key. Every read right after that thread's own write must return
        // exactly the pair it wrote, never a torn or foreign value.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const std::string key = "key" + std::to_string(t);
                cache.setObject(Value::array({t, i}), key);
                Value read = cache.objectForKey(key);
                if (read != Value::array({t, i})) ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
    // Waits for the queued writes before the test ends and its temporary home goes.
    drain(cache);
}
