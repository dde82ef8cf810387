/*
 * Checks how parseDemoSiteOptions reads --message and --message-id from command-line words into
 * DemoSiteOptions. Each row gives the words and the expected outcome; on Run the message and id
 * are compared, otherwise only a non-empty error is required.
 */
#include "tools/demo-site/DemoSiteOptions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace demosite {
namespace {

TEST(DemoSiteOptions, BroadcastMessageAndItsId) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        ParseOutcome outcome;
        std::string message;
        std::int64_t messageId;
    };
    // Without --message-id the id is 1. The option may come before or after --message, and only a
    // positive whole number is accepted.
    const std::array rows = {
        Row{"no message", {"--data", "d"}, ParseOutcome::Run, "", 1},
        Row{"a message takes id 1", {"--data", "d", "--message", "back at six"}, ParseOutcome::Run, "back at six", 1},
        Row{"an id given", {"--data", "d", "--message", "hi", "--message-id", "42"}, ParseOutcome::Run, "hi", 42},
        Row{"the id before the message", {"--message-id", "8", "--data", "d", "--message", "hi"}, ParseOutcome::Run,
            "hi", 8},
        Row{"id 0 is refused", {"--data", "d", "--message-id", "0"}, ParseOutcome::Error, "", 1},
        Row{"a negative id is refused", {"--data", "d", "--message-id", "-3"}, ParseOutcome::Error, "", 1},
        Row{"a word is refused", {"--data", "d", "--message-id", "seven"}, ParseOutcome::Error, "", 1},
        Row{"the id needs a value", {"--data", "d", "--message-id"}, ParseOutcome::Error, "", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DemoSiteOptions options;
        std::string error;
        EXPECT_EQ(parseDemoSiteOptions(row.arguments, &options, &error), row.outcome);
        // After an error the options are not checked, so the message and id columns of failing
        // rows play no part.
        if (row.outcome != ParseOutcome::Run) {
            EXPECT_NE(error, "");
            continue;
        }
        EXPECT_EQ(options.message, row.message);
        EXPECT_EQ(options.messageId, row.messageId);
    }
    // The usage text must name the option together with its argument.
    EXPECT_NE(demoSiteUsage().find("--message-id N"), std::string::npos);
}

}  // namespace
}  // namespace demosite
