/*
 * Tests the persistent user-defaults store. Each test gets a temporary home and a bundle whose
 * Info.plist sets the identifier that names the defaults file under Library/Preferences. SetUp
 * points QUINDARA_BUNDLE at that bundle and resets the cached main bundle and the shared defaults
 * so the new identifier is used. TearDown undoes each of these steps, including the simulated
 * write failure and the log sink. restart() drops the shared instance so the next
 * standardUserDefaults() reloads from disk, which lets tests tell what stayed in memory from what
 * was written; log lines are captured in log_.
 */
#include "platform/foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSFileWriting.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSURL.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Each test runs in a fresh home with a bundle of its own, whose identifier
// names the defaults file.
class NSUserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps the outer value so TearDown can put it back for later tests in the same process.
        if (const char* bundle = std::getenv("QUINDARA_BUNDLE")) previousBundle_ = bundle;
        std::string bundle = home_.path() + "/bundle";
        std::filesystem::create_directories(bundle);
        NSPropertyListSerialization::dataWithPropertyList(
            Value::dictionary({{"CFBundleIdentifier", "com.example.gallery"}}), NSPropertyListXMLFormat_v1_0)
            ->writeToFile(bundle + "/Info.plist", true);
        ::setenv("QUINDARA_BUNDLE", bundle.c_str(), 1);
        // The main bundle is cached, so without this reset an earlier test's identifier would name
        // the defaults file.
        NSBundle::resetMainBundleForTesting();
        // Drops any shared instance so the next standardUserDefaults() opens the file for this
        // test's identifier.
        NSUserDefaults::resetStandardUserDefaults();
        // The sink captures this; TearDown sets it to nullptr before the fixture and log_ are
        // destroyed.
        NSLogSetSink([this](std::string_view line) { log_.emplace_back(line); });
    }
    void TearDown() override {
        NSLogSetSink(nullptr);
        // -1 turns off the simulated failure that the interrupted-write test turns on, so later
        // tests write whole files.
        NSFileWritingSimulateFailureAfterBytes(-1);
        // Runs before the bundle is restored so no shared instance keeps this test's file path.
        NSUserDefaults::resetStandardUserDefaults();
        if (previousBundle_)
            ::setenv("QUINDARA_BUNDLE", previousBundle_->c_str(), 1);
        else
            ::unsetenv("QUINDARA_BUNDLE");
        NSBundle::resetMainBundleForTesting();
    }

    // A new process over the same home: only what reached the file is left.
    static std::shared_ptr<NSUserDefaults> restart() {
        NSUserDefaults::resetStandardUserDefaults();
        return NSUserDefaults::standardUserDefaults();
    }

    TemporaryHome home_;
    std::optional<std::string> previousBundle_;
    std::vector<std::string> log_;
};

}  // namespace

TEST_F(NSUserDefaultsTest, ValuesSurviveARestart) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject("ann", "vantlerUsername");
    defaults->setObject(NSDate(12345.5), "LastCheck");
    // 2^40 = 1099511627776 does not fit in 32 bits, so this checks that integers keep all 64 bits
    // through the file.
    defaults->setInteger(int64_t(1) << 40, "big");
    defaults->setBool(true, "GestureGuideShown");
    defaults->setDouble(2.5, "ratio");
    defaults->setObject(Value::dictionary({{"token", "t"}, {"expires", NSDate(99)}}), "SNAccessTokenInformationKey");
    defaults->setObject("gone soon", "temporary");
    defaults->removeObjectForKey("temporary");
    // The path is built from the home, Library/Preferences, the identifier from Info.plist, and
    // ".plist".
    EXPECT_EQ(defaults->filePath(), home_.path() + "/Library/Preferences/com.example.gallery.plist");

    auto after = restart();
    EXPECT_NE(after, defaults);
    EXPECT_EQ(after->stringForKey("vantlerUsername"), "ann");
    EXPECT_EQ(after->objectForKey("LastCheck"), Value(NSDate(12345.5)));
    EXPECT_EQ(after->integerForKey("big"), int64_t(1) << 40);
    EXPECT_TRUE(after->boolForKey("GestureGuideShown"));
    EXPECT_DOUBLE_EQ(after->doubleForKey("ratio"), 2.5);
    EXPECT_EQ(after->dictionaryForKey("SNAccessTokenInformationKey")["token"], Value("t"));
    EXPECT_TRUE(after->objectForKey("temporary").isNull());
}

TEST_F(NSUserDefaultsTest, TypedReadsConvertOrAnswerNothing) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(5, "number");
    defaults->setObject("12 apples", "text");
    defaults->setObject("YES", "yes");
    defaults->setObject(Value::array({1}), "list");
    defaults->setObject(NSData::fromString("x"), "bytes");
    struct Row {
        const char* key;
        std::optional<std::string> string;
        int64_t integer;
        bool boolean;
        bool isArray;
    };
    // In each row, "12 apples" reads as the integer 12 from its leading digits, and "YES" is true
    // as a bool but 0 as an integer. Arrays and data have no string form. An absent key answers
    // nullopt, 0 and false.
    const std::array<Row, 6> rows{{
        {"number", "5", 5, true, false},
        {"text", "12 apples", 12, true, false},
        {"yes", "YES", 0, true, false},
        {"list", std::nullopt, 0, false, true},
        {"bytes", std::nullopt, 0, false, false},
        {"absent", std::nullopt, 0, false, false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(defaults->stringForKey(row.key), row.string);
        EXPECT_EQ(defaults->integerForKey(row.key), row.integer);
        EXPECT_EQ(defaults->boolForKey(row.key), row.boolean);
        EXPECT_EQ(defaults->arrayForKey(row.key).isArray(), row.isArray);
    }
    EXPECT_EQ(defaults->dataForKey("bytes"), NSData::fromString("x"));
    EXPECT_EQ(defaults->dataForKey("text"), std::nullopt);
}

TEST_F(NSUserDefaultsTest, RegisteredDefaultsAnswerUntilSetAndAreNotStored) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Registered values form a layer beneath stored ones and answer only while no value is set.
    defaults->registerDefaults(Value::dictionary({{"collect_reports", true}, {"daysUntilPrompt", 3}}));
    EXPECT_TRUE(defaults->boolForKey("collect_reports"));
    defaults->setBool(false, "collect_reports");
    EXPECT_FALSE(defaults->boolForKey("collect_reports"));
    // The representation merges both layers: the stored false wins over the registered true, and
    // daysUntilPrompt comes only from registration.
    EXPECT_EQ(defaults->dictionaryRepresentation(),
              Value::dictionary({{"collect_reports", false}, {"daysUntilPrompt", 3}}));
    auto after = restart();
    EXPECT_FALSE(after->boolForKey("collect_reports"));
    // Registration is never written, so after the restart daysUntilPrompt is absent while the
    // explicitly set false survives.
    EXPECT_TRUE(after->objectForKey("daysUntilPrompt").isNull());
    // Storing null removes, and stays removed.
    after->setObject(Value(), "collect_reports");
    EXPECT_TRUE(restart()->objectForKey("collect_reports").isNull());
}

TEST_F(NSUserDefaultsTest, RefusesValuesThatAreNoPropertyLists) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // A URL, a set and an array holding null each raise an exception; registerDefaults also raises
    // for anything but a dictionary.
    EXPECT_THROW(defaults->setObject(Value(NSURL::URLWithString("http://a/")), "url"), NSException);
    EXPECT_THROW(defaults->setObject(Value::set({1}), "set"), NSException);
    EXPECT_THROW(defaults->setObject(Value::array({Value()}), "null inside"), NSException);
    EXPECT_THROW(defaults->registerDefaults(Value(1)), NSException);
    // A refused set leaves nothing behind under its key.
    EXPECT_TRUE(defaults->objectForKey("url").isNull());
}

TEST_F(NSUserDefaultsTest, AWriteInterruptedHalfWayLeavesTheOldFile) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject("first", "LastMessageId");
    // Writes stop after 8 bytes, so the save triggered by the next set fails partway.
    NSFileWritingSimulateFailureAfterBytes(8);
    defaults->setObject("second", "LastMessageId");
    EXPECT_EQ(defaults->stringForKey("LastMessageId"), "second");  // memory has it
    // synchronize answers false while the file still cannot be written.
    EXPECT_FALSE(defaults->synchronize());

    NSFileWritingSimulateFailureAfterBytes(-1);
    // A separate instance built from the identifier reads the file directly and still sees
    // "first", so the failed write never replaced it.
    EXPECT_EQ(NSUserDefaults(std::string("com.example.gallery")).stringForKey("LastMessageId"), "first");
    ASSERT_FALSE(log_.empty());
    EXPECT_NE(log_.front().find("could not write"), std::string::npos);
    // Once failures stop, synchronize writes the pending "second".
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_EQ(restart()->stringForKey("LastMessageId"), "second");
}

// A damaged file is kept aside for a look, with one line saying so, and the
// defaults start afresh (the user would otherwise see first-run screens again
// with no word why).
TEST_F(NSUserDefaultsTest, ADamagedFileIsMovedAsideWithOneLogLineAndReadsAsEmpty) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    // Four kinds of damage: a bad binary plist, an empty file, truncated XML, and a top level that
    // is not a dictionary.
    const std::array<Row, 4> rows{{
        {"damaged binary form", "bplist00 damaged"},
        {"empty file", ""},
        {"cut-off XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>"},
        {"an array, not a dictionary",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Restarting each round keeps state from the previous row from carrying over.
        auto defaults = restart();
        defaults->setObject("x", "key");
        const std::string path = defaults->filePath();
        // Overwrites the file behind the loaded instance, so only the next load sees the damage.
        ASSERT_TRUE(NSData::fromString(row.bytes).writeToFile(path, true));
        // Cleared so that only lines from the following load are counted.
        log_.clear();
        auto after = restart();
        EXPECT_TRUE(after->objectForKey("key").isNull());
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_NE(log_[0].find("damaged"), std::string::npos) << log_[0];
        // The line names where the file went: its path plus ".damaged".
        EXPECT_NE(log_[0].find(path + ".damaged"), std::string::npos) << log_[0];
        auto aside = NSData::dataWithContentsOfFile(path + ".damaged");
        ASSERT_TRUE(aside);
        // The damaged bytes are moved aside unchanged.
        EXPECT_EQ(aside->toString(), row.bytes);

        after->setObject("y", "key");
        EXPECT_EQ(restart()->stringForKey("key"), "y");
        // Loading a sound file after the rewrite adds no further line.
        EXPECT_EQ(log_.size(), 1u) << "a sound file says nothing";
    }
}

TEST_F(NSUserDefaultsTest, ThreadsMaySetKeysAtOnce) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    std::vector<std::thread> threads;
    // Four threads each set ten distinct keys, 40 in all, through the same shared instance.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([defaults, t] {
            for (int i = 0; i < 10; ++i) defaults->setInteger(i, "t" + std::to_string(t) + "k" + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();
    auto after = restart();
    // All 40 must reach the file; a lost update would show fewer.
    EXPECT_EQ(after->dictionaryRepresentation().count(), 40u);
    EXPECT_EQ(after->integerForKey("t3k9"), 9);
}
