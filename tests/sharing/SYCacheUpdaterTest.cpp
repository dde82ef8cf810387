/*
 * Drives SYCacheUpdater refreshes against a loopback HTTP server that serves a JSON catalogue and
 * icon bytes, then checks the Service records left in the shared store. Each refresh is started
 * through the core controller and awaited by counting SYCacheUpdateNotification posts on the main
 * run loop; the updater should be released once the notification arrives. The tests cover merging
 * a catalogue into the seed, which keeps names and flags and sweeps vanished services with their
 * favourites. They also check that failed or cancelled refreshes leave the seed untouched, that
 * codes and icon URLs are handled as plain data, and that icon downloads respect a per-icon and a
 * per-refresh byte bound.
 */
#include "sharing/SYCacheUpdater.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sharing/JNJsonWriter.h"
#include "sharing/SYFavouriteListViewController.h"
#include "tests/sharing/SharingStoreFixture.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// The seed catalogue as "code:Name" strings, in the name order that storedServices returns.
const std::vector<std::string> kSeed{"mailto:Email", "facebook:Facebook", "stumbleupon:StumbleUpon",
                                     "tumblr:Tumblr", "twitter:Twitter"};
const char* kCataloguePath = "/services/v1/sharing.en.json";

Value entry(const std::string& code, const std::string& name, const std::string& icon) {
    return Value::dictionary({{"code", code}, {"name", name}, {"icon", icon}});
}

// Wraps the entries under "data" beside a "version" field, the shape a valid catalogue reply takes
// here.
std::string document(const Value& entries) {
    return JNJsonWriter().stringWithObject(Value::dictionary({{"data", entries}, {"version", 2}})).value();
}

// Serves a catalogue and icons on loopback and counts the refreshes that end.
class SYCacheUpdaterTest : public SharingStoreFixture {
protected:
    SYCacheUpdaterTest() {
        server_.reply("/icons/missing.png", {404, "Not Found", {}, "none"});
        for (const char* name : {"fb", "tw", "tb", "mail", "pin", "zeta", "dots", "quote", "long"}) {
            // Each icon's body is "icon-" plus its name, so stored bytes show which URL they came
            // from.
            server_.reply(std::string("/icons/") + name + ".png", {200, "OK", {}, std::string("icon-") + name});
        }
        core()->setCatalogueBaseURL(server_.URL("/services/v1/"));
        observer_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            SYCacheUpdateNotification, nullptr, nullptr, [this](const NSNotification&) { ++notifications_; });
    }

    std::string icon(const std::string& name) const { return server_.URL("/icons/" + name + ".png"); }

    // Starts a refresh and waits for its notification.
    void refresh(double seconds = 20.0) {
        // Counting from the current total means a notification from an earlier refresh cannot
        // satisfy the wait.
        const int before = notifications_;
        core()->updateDatabase();
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return notifications_ > before; }, seconds));
        EXPECT_FALSE(core()->updater());
    }

    // A refresh stamps the defaults with a date, even when it fails, as the later tests expect.
    bool stamped() const {
        return NSUserDefaults::standardUserDefaults()->objectForKey(SYDatabaseLastUpdateKey).isDate();
    }

    LoopbackHTTPServer server_;
    int notifications_ = 0;
    NSNotificationToken observer_;
};

}  // namespace

TEST_F(SYCacheUpdaterTest, RefreshInsertsKeepsAndSweeps) {
    const auto& context = core()->managedObjectContext();
    // Both services become favourites; stumbleupon is absent from the catalogue, so the sweep
    // should remove its favourite.
    SYFavouriteListViewController::addService("stumbleupon", context);
    SYFavouriteListViewController::addService("facebook", context);
    // Tumblr is blacklisted before the refresh, to show that the flag survives it.
    core()->setBlackListedServices({"tumblr"});
    const std::string longCode(10000, 'a');
    const std::string quoteCode = "q'\"; DROP TABLE Service; --";
    Value entries = Value::array({
        entry("facebook", "Renamed", icon("fb")),
        entry("twitter", "Twitter", icon("tw")),
        entry("tumblr", "Tumblr", icon("tb")),
        entry("mailto", "Mail", icon("mail")),
        entry("pinterest", "Pins", icon("pin")),
        entry("zeta", "Zeta News", icon("zeta")),
        entry("../x", "Dots", icon("dots")),
        entry(quoteCode, "Quote \"'", icon("quote")),
        entry(longCode, "Long", icon("long")),
        Value::dictionary({{"code", "noicon"}, {"name", "No icon"}}),
        entry("badicon", "Bad icon", "file:///etc/passwd"),
        entry("lost", "Lost icon", icon("missing")),
    });
    server_.reply(kCataloguePath, {200, "OK", {{"Content-Type", "application/json"}}, document(entries)});

    refresh();

    // The expectations encode the merge rules: existing records keep their names ("Facebook",
    // "Email") despite the catalogue's renames. Pinterest is refused by name, and the entries with
    // no icon or a file icon URL are dropped. Stumbleupon is swept, and new codes are added.
    EXPECT_EQ(storedServices(),
              (std::vector<std::string>{"../x:Dots", "mailto:Email", "facebook:Facebook", longCode + ":Long",
                                        "lost:Lost icon", quoteCode + ":Quote \"'", "tumblr:Tumblr",
                                        "twitter:Twitter", "zeta:Zeta News"}));
    EXPECT_TRUE(stamped());
    EXPECT_EQ(notifications_, 1);
    // The sweep took the vanished service's favourite with it.
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              std::vector<std::string>{"facebook"});
    // Existing records keep their name and flags; icons are the new bytes.
    EXPECT_EQ(service("facebook")->valueForKey("Image"), Value(NSData::fromString("icon-fb")));
    EXPECT_NE(service("tumblr")->valueForKey("IsBlackListed").integerValue(), 0);
    EXPECT_EQ(service("facebook")->valueForKey("SupportsImageSharing").integerValue(), 1);
    auto zeta = service("zeta");
    ASSERT_TRUE(zeta);
    EXPECT_EQ(zeta->valueForKey("ImageURL"), Value(icon("zeta")));
    EXPECT_EQ(zeta->valueForKey("SupportsImageSharing").integerValue(), 0);
    EXPECT_EQ(zeta->valueForKey("IsBlackListed").integerValue(), 0);
    // A newly inserted service starts with all three flags at zero.
    EXPECT_EQ(zeta->valueForKey("DirtyBit").integerValue(), 0);
    // A 404 still stores the record, with whatever bytes arrived.
    EXPECT_EQ(service("lost")->valueForKey("Image"), Value(NSData::fromString("none")));
    // "mailto" carries the kit's own icon and no URL.
    auto mail = service("mailto");
    // The mailto record takes its icon from email.png in the main bundle's SYResources.bundle
    // rather than from the catalogue's URL.
    EXPECT_TRUE(mail->valueForKey("ImageURL").isNull());
    EXPECT_EQ(mail->valueForKey("Image"),
              Value(*NSData::dataWithContentsOfFile(NSBundle::mainBundle()->resourcePath() +
                                                    "/SYResources.bundle/images/email.png")));
    // Hostile codes are plain data: found by value, and nothing else touched.
    EXPECT_TRUE(service("../x"));
    EXPECT_TRUE(service(quoteCode));
    EXPECT_TRUE(service(longCode));
    // Pinterest, noicon and badicon have no record, unlike the three unusual codes above, which
    // are stored under their exact text.
    EXPECT_FALSE(service("pinterest"));
    EXPECT_FALSE(service("noicon"));
    EXPECT_FALSE(service("badicon"));
    // No file named "x" may appear anywhere under the fixture's home, so the code "../x" was never
    // used as a path.
    for (const auto& item : std::filesystem::recursive_directory_iterator(home_.path())) {
        EXPECT_NE(item.path().filename(), "x") << item.path();
    }
    // The catalogue entries without a usable icon were never fetched.
    for (const auto& request : server_.requests()) EXPECT_EQ(request.path.find("passwd"), std::string::npos);
}

TEST_F(SYCacheUpdaterTest, FailedRefreshLeavesTheCatalogueAndStillStamps) {
    struct Row {
        const char* name;
        ScriptedReply reply;
        bool offline;
    };
    ScriptedReply truncated{200, "OK", {}, document(Value::array({entry("zeta", "Zeta", "http://127.0.0.1:1/z")}))};
    // The reply closes the connection after 20 body bytes, so the catalogue arrives incomplete.
    truncated.closeAfterBodyBytes = 20;
    // 64 << 20 is 67,108,864 bytes, the filler length used to exceed the bound on a parsed reply.
    const std::size_t pastTheBound = std::size_t(64) << 20;
    const std::array<Row, 9> rows{{
        {"server error page", {500, "Server Error", {}, "<html>down</html>"}, false},
        {"not JSON", {200, "OK", {}, "{\"data\": [oops"}, false},
        {"empty data", {200, "OK", {}, document(Value::array())}, false},
        {"no data key", {200, "OK", {}, "{\"other\": 1}"}, false},
        {"top-level array", {200, "OK", {}, "[{\"code\":\"zeta\",\"name\":\"Zeta\",\"icon\":\"x\"}]"}, false},
        {"cut off mid-reply", truncated, false},
        {"offline", {200, "OK", {}, document(Value::array({entry("zeta", "Zeta", "http://127.0.0.1:1/z")}))}, true},
        {"announced past the parsed-reply bound", {.fillerBodyLength = pastTheBound}, false},
        {"unannounced past the parsed-reply bound, in chunks",
         {.chunkSize = std::size_t(64) << 10, .fillerBodyLength = pastTheBound}, false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The stamp is removed before each row, so stamped() proves that this row's refresh wrote
        // it.
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(SYDatabaseLastUpdateKey);
        // Only the offline row reports the network as unreachable; the others mark it reachable.
        reachability_.setFlags(row.offline ? 0 : kSCNetworkReachabilityFlagsReachable);
        server_.reply(kCataloguePath, row.reply);
        refresh();
        // Every failure mode must leave exactly the seed.
        EXPECT_EQ(storedServices(), kSeed);
        EXPECT_TRUE(stamped());
    }
}

TEST_F(SYCacheUpdaterTest, AnUnloadableCatalogueURLEndsTheRefresh) {
    // A base URL that cannot be parsed must still end the refresh with a notification, which
    // refresh() asserts, and a stamp.
    core()->setCatalogueBaseURL("not a URL at all ");
    refresh();
    EXPECT_TRUE(stamped());
    // The next refresh is not shut out.
    core()->setCatalogueBaseURL(server_.URL("/services/v1/"));
    server_.reply(kCataloguePath, {200, "OK", {}, document(Value::array({entry("zeta", "Zeta", icon("zeta"))}))});
    refresh();
    // Only zeta remains, so a successful refresh replaces the seed rather than adding to it.
    EXPECT_EQ(storedServices(), std::vector<std::string>{"zeta:Zeta"});
}

TEST_F(SYCacheUpdaterTest, CancelledRefreshStoresNothingAndCanRunAgain) {
    SYFavouriteListViewController::addService("stumbleupon", core()->managedObjectContext());
    ScriptedReply hold;
    // A held reply never answers, so the refresh stalls on zeta's icon after facebook's icon is
    // fetched.
    hold.hold = true;
    server_.reply("/icons/slow.png", hold);
    server_.reply(kCataloguePath,
                  {200, "OK", {}, document(Value::array({entry("facebook", "Facebook", icon("fb")),
                                                         entry("zeta", "Zeta", server_.URL("/icons/slow.png"))}))});
    core()->updateDatabase();
    // Waiting until the slow icon is requested puts the refresh at a known midpoint.
    ASSERT_TRUE(spinMainRunLoopUntil([&] {
        for (const auto& request : server_.requests())
            if (request.path == "/icons/slow.png") return true;
        return false;
    }));
    // Half way: the first icon is in the private context, nothing in the store.
    EXPECT_EQ(storedServices(), kSeed);
    ASSERT_TRUE(core()->updater());
    // Cancelling stops the update at once, with no notification, no change to the store and the
    // stumbleupon favourite still in place.
    core()->updater()->cancelCacheUpdate();
    EXPECT_FALSE(core()->updater()->isUpdating());
    EXPECT_EQ(storedServices(), kSeed);
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              std::vector<std::string>{"stumbleupon"});
    EXPECT_EQ(notifications_, 0);

    server_.reply(kCataloguePath, {200, "OK", {}, document(Value::array({entry("zeta", "Zeta", icon("zeta"))}))});
    // A refresh after a cancel is not blocked; this time it completes and sweeps stumbleupon
    // together with its favourite.
    refresh();
    EXPECT_EQ(storedServices(), std::vector<std::string>{"zeta:Zeta"});
    EXPECT_TRUE(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()).empty());
}

TEST(SYCacheUpdater, ExclusionAndImageSharingRules) {
    for (const char* code : {"email", "pinterest", "zootool", "7live7", "facebook_like", "buzz_uk"}) {
        EXPECT_FALSE(SYCacheUpdater::shouldSaveService(code)) << code;
    }
    for (const char* code : {"facebook", "mailto", "twitter", "Pinterest", "pinterest ", ""}) {
        EXPECT_TRUE(SYCacheUpdater::shouldSaveService(code)) << code;
    }
    // Of the codes checked, facebook and twitter support image sharing and tumblr does not.
    EXPECT_TRUE(SYCacheUpdater::doesSupportImageSharing("facebook"));
    EXPECT_TRUE(SYCacheUpdater::doesSupportImageSharing("twitter"));
    EXPECT_FALSE(SYCacheUpdater::doesSupportImageSharing("tumblr"));
}

// Every service of a catalogue may name an icon of any length: one past its
// bound, announced or not, is cancelled and its service stored without it (a
// service already stored keeps the icon it had), and the refresh goes on.
TEST_F(SYCacheUpdaterTest, AnIconPastItsBoundIsDroppedAndItsServiceStoredWithoutIt) {
    // kBound is the per-icon limit; kChunk, 64 << 10 = 65,536 bytes, is the chunk size for the
    // replies with no announced length.
    constexpr std::size_t kBound = SYCacheUpdater::kMaximumIconLength;
    constexpr std::size_t kChunk = std::size_t(64) << 10;
    struct Row {
        const char* name;
        ScriptedReply reply;
        bool kept;
    };
    const std::array<Row, 4> rows{{
        {"announced far past the bound", {.fillerBodyLength = std::size_t(64) << 20}, false},
        {"unannounced far past the bound, in chunks", {.chunkSize = kChunk, .fillerBodyLength = std::size_t(64) << 20},
         false},
        {"unannounced one byte past the bound", {.chunkSize = kChunk, .fillerBodyLength = kBound + 1}, false},
        {"exactly the bound, in chunks", {.chunkSize = kChunk, .fillerBodyLength = kBound}, true},
    }};
    // Twitter's seed icon is captured to show that an oversized replacement leaves it in place.
    const Value twitterIcon = service("twitter")->valueForKey("Image");
    ASSERT_TRUE(twitterIcon.isData());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        // A fresh code per row (huge0 to huge3) keeps each row's new record apart from earlier
        // ones.
        const std::string code = "huge" + std::to_string(i);
        // The new service and twitter both name the same icon, so each row tests the new-record
        // case and the existing-record case at once.
        server_.reply("/icons/huge.png", row.reply);
        server_.reply(kCataloguePath, {200, "OK", {}, document(Value::array({
                                                          entry(code, "Huge", server_.URL("/icons/huge.png")),
                                                          entry("twitter", "Twitter", server_.URL("/icons/huge.png")),
                                                          entry("facebook", "Facebook", icon("fb")),
                                                      }))});
        // Large transfers get the longer kBulkTransferSeconds wait.
        refresh(kBulkTransferSeconds);
        EXPECT_EQ(storedServices(),
                  (std::vector<std::string>{"facebook:Facebook", code + ":Huge", "twitter:Twitter"}));
        auto huge = service(code);
        ASSERT_TRUE(huge);
        const Value image = huge->valueForKey("Image");
        // An icon of exactly kBound bytes is kept whole; one byte more, as in the third row, is
        // dropped.
        if (row.kept) {
            ASSERT_TRUE(image.isData());
            EXPECT_EQ(image.ifData()->length(), kBound);
        } else {
            EXPECT_TRUE(image.isNull());
            EXPECT_EQ(service("twitter")->valueForKey("Image"), twitterIcon);
        }
        // The icons after it still came.
        EXPECT_EQ(service("facebook")->valueForKey("Image"), Value(NSData::fromString("icon-fb")));
    }
}

// The icons of one refresh are bounded together: once what they hold reaches
// the sum, each further icon is cancelled, announced or not, and its service
// stored without it. Nothing past the sum reaches the store.
TEST_F(SYCacheUpdaterTest, TheIconsOfOneRefreshShareOneBound) {
    constexpr std::size_t kIcon = SYCacheUpdater::kMaximumIconLength;
    constexpr std::size_t kFitting = SYCacheUpdater::kMaximumIconsLength / kIcon;
    ASSERT_EQ(kFitting * kIcon, SYCacheUpdater::kMaximumIconsLength);
    server_.reply("/icons/full.png", {.fillerBodyLength = kIcon});
    server_.reply("/icons/full-chunked.png", {.chunkSize = std::size_t(64) << 10, .fillerBodyLength = kIcon});
    Value entries = Value::array();
    std::vector<std::string> codes;
    // kFitting + 1 full-size icons, alternating chunked and announced replies, so the last one is
    // past the sum whichever way it is sent.
    for (std::size_t i = 0; i < kFitting + 1; ++i) {
        // Indices below 10 get a leading zero, for example 3 becomes "s03" and 12 becomes "s12",
        // so as text the codes sort in index order up to 99.
        codes.push_back((i < 10 ? "s0" : "s") + std::to_string(i));
        entries.append(
            entry(codes.back(), codes.back(), server_.URL(i % 2 ? "/icons/full.png" : "/icons/full-chunked.png")));
    }
    codes.push_back("tiny");
    // The tiny icon comes after the sum is reached, so despite its small size it is expected to be
    // dropped.
    entries.append(entry("tiny", "tiny", icon("tb")));
    server_.reply(kCataloguePath, {200, "OK", {}, document(entries)});

    refresh(kBulkTransferSeconds);

    std::size_t stored = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes[i]);
        auto found = service(codes[i]);
        ASSERT_TRUE(found);
        const Value image = found->valueForKey("Image");
        // Only the first kFitting services hold icons; every later one, including "tiny", is null.
        if (i < kFitting) {
            ASSERT_TRUE(image.isData());
            EXPECT_EQ(image.ifData()->length(), kIcon);
            stored += image.ifData()->length();
        } else {
            EXPECT_TRUE(image.isNull());
        }
    }
    // The stored total equals the sum exactly, so nothing beyond it reached the store.
    EXPECT_EQ(stored, SYCacheUpdater::kMaximumIconsLength);
}
