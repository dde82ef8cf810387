/*
 * Checks SNLogger. A logger decides at construction whether it is active, from the behaviours
 * enabled in settings. Active loggers take consecutive serial numbers and write lines with the
 * "SNSDKLog: " prefix. The tests also cover truncation of long messages, masking of registered
 * texts, and entries timed from a registered start.
 */
#include "social/SNLogger.h"

#include "social/SNSettings.h"
#include "tests/social/SocialTestSupport.h"

class SNLoggerTest : public SocialTest {};

TEST_F(SNLoggerTest, ALoggerMadeWhileItsBehaviourIsOffStaysSilent) {
    SNSettings::setLoggingBehavior({});
    // The behaviour is off when this logger is made, so it stays inactive, without serial number
    // or contents, even after the behaviour is turned on.
    SNLogger logger(SNLoggingBehaviorFBRequests);
    SNSettings::setLoggingBehavior({SNLoggingBehaviorFBRequests});
    logger.appendString("hidden");
    logger.emitToNSLog();
    EXPECT_FALSE(logger.isActive());
    EXPECT_EQ(logger.loggerSerialNumber(), 0u);
    EXPECT_EQ(logger.contents(), std::nullopt);
    EXPECT_TRUE(log_->lines().empty());
}

TEST_F(SNLoggerTest, ActiveLoggersTakeConsecutiveSerialNumbersAndWriteWithThePrefix) {
    SNSettings::setLoggingBehavior({SNLoggingBehaviorInformational});
    SNLogger first(SNLoggingBehaviorInformational);
    SNLogger second(SNLoggingBehaviorInformational);
    // Serial numbers start at 1111 or above and rise by one per active logger.
    EXPECT_GE(first.loggerSerialNumber(), 1111u);
    EXPECT_EQ(second.loggerSerialNumber(), first.loggerSerialNumber() + 1);
    // A key with an empty value is dropped, while the other key is written indented and
    // tab-separated, followed by the formatted text on a new line.
    first.appendKeyValue("empty", "");
    first.appendKeyValue("key", "value");
    first.appendFormat("{}-{}", 1, "x");
    first.emitToNSLog();
    ASSERT_EQ(log_->lines().size(), 1u);
    EXPECT_EQ(log_->lines()[0], "SNSDKLog:   key:\tvalue\n1-x");
    EXPECT_EQ(first.contents(), std::string());  // emptied, may be filled again
}

TEST_F(SNLoggerTest, DefaultBehaviourIsDeveloperErrorsOnly) {
    EXPECT_EQ(SNSettings::loggingBehavior(), std::set<std::string>{SNLoggingBehaviorDeveloperErrors});
    SNLogger::singleShotLogEntry(SNLoggingBehaviorFBRequests, "quiet");
    SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors, "loud");
    EXPECT_EQ(log_->lines(), std::vector<std::string>{"SNSDKLog: loud"});
}

TEST_F(SNLoggerTest, TruncatesAfterTenThousandCharacters) {
    SNSettings::setLoggingBehavior({SNLoggingBehaviorInformational});
    // Exactly 10000 characters pass unchanged; one more gets the "TRUNCATED: " mark and loses the
    // final character.
    SNLogger::singleShotLogEntry(SNLoggingBehaviorInformational, std::string(10000, 'a'));
    SNLogger::singleShotLogEntry(SNLoggingBehaviorInformational, std::string(10000, 'b') + "c");
    auto lines = log_->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SNSDKLog: " + std::string(10000, 'a'));
    EXPECT_EQ(lines[1], "SNSDKLog: TRUNCATED: " + std::string(10000, 'b'));
}

// Registered replacements last for the process, so each test masks a text
// no other test of this program registers or writes.
TEST_F(SNLoggerTest, MasksRegisteredTextsInEveryLine) {
    SNSettings::setLoggingBehavior({SNLoggingBehaviorInformational});
    SNLogger::registerStringToReplace("s3cr3t-k3y", "ACCESS_TOKEN_REMOVED");
    SNLogger::singleShotLogEntry(SNLoggingBehaviorInformational, "a s3cr3t-k3y b s3cr3t-k3y");
    EXPECT_EQ(log_->lines().back(), "SNSDKLog: a ACCESS_TOKEN_REMOVED b ACCESS_TOKEN_REMOVED");
}

TEST_F(SNLoggerTest, ReplacementsRegisteredWithNoBehaviourOnAreLost) {
    SNSettings::setLoggingBehavior({});
    // No behaviour is on at registration, so the replacement is dropped and the text later appears
    // unmasked.
    SNLogger::registerStringToReplace("l0st-k3y", "X");
    SNSettings::setLoggingBehavior({SNLoggingBehaviorInformational});
    SNLogger::singleShotLogEntry(SNLoggingBehaviorInformational, "l0st-k3y");
    EXPECT_EQ(log_->lines().back(), "SNSDKLog: l0st-k3y");
}

TEST_F(SNLoggerTest, TimestampEntriesNeedARegisteredStartAndUseItOnce) {
    SNSettings::setLoggingBehavior({SNLoggingBehaviorPerformanceCharacteristics});
    // No start has been registered for key 77 yet, so this entry writes nothing.
    SNLogger::singleShotLogEntryWithTimestamp(SNLoggingBehaviorPerformanceCharacteristics, 77, "never ");
    EXPECT_TRUE(log_->lines().empty());
    SNLogger::registerCurrentTime(SNLoggingBehaviorPerformanceCharacteristics, 77);
    SNLogger::registerCurrentTime(SNLoggingBehaviorPerformanceCharacteristics, 77);
    // The entry uses the registered start and consumes it, so the next entry with the same key
    // writes nothing.
    SNLogger::singleShotLogEntryWithTimestamp(SNLoggingBehaviorPerformanceCharacteristics, 77, "took ");
    SNLogger::singleShotLogEntryWithTimestamp(SNLoggingBehaviorPerformanceCharacteristics, 77, "again ");
    auto lines = log_->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("SNSDKLog: took ", 0), 0u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 5), " msec");
}
