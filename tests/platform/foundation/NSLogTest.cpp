/*
 * Checks NSLog's two outputs. One is a sink installed with NSLogSetSink, which receives each
 * message as a line. The other is standard error, used when the sink is null and written with a
 * timestamp and process prefix. Each test restores the sink that NSLogSetSink returned, so later
 * tests see the previous output again.
 */
#include "platform/foundation/NSLog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

TEST(NSLog, ASinkReceivesEveryMessageAndCanBeUndone) {
    std::vector<std::string> lines;
    NSLogSink previous = NSLogSetSink([&](std::string_view line) {
        lines.emplace_back(line);
        if (line == "outer") NSLog("inner");  // logging from a sink must not deadlock
    });
    NSLog("[NCCache] You must initalize NCCache using `initWithName:`.");
    NSLog("outer");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i) NSLog("from a thread");
        });
    for (auto& thread : threads) thread.join();
    NSLogSetSink(previous);
    // 103 = the first message + "outer" + the "inner" it triggers + 4 threads × 25 messages.
    ASSERT_EQ(lines.size(), 103u);
    // Only the first three lines have a fixed order; the threads' 100 lines may interleave in any
    // order.
    EXPECT_EQ(lines[0], "[NCCache] You must initalize NCCache using `initWithName:`.");
    EXPECT_EQ(lines[1], "outer");
    EXPECT_EQ(lines[2], "inner");
}

namespace {

// "2001-01-01 00:00:00.000 name[pid:tid] message\n", digits where the pattern has 9.
bool hasLogPrefix(const std::string& line, const std::string& message) {
    // Each '9' accepts any digit and every other character must match exactly, which fixes the
    // width of the date and time and the space after them.
    const std::string stamp = "9999-99-99 99:99:99.999 ";
    if (line.size() < stamp.size()) return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(line[i]));
        if (stamp[i] == '9' ? !digit : line[i] != stamp[i]) return false;
    }
    std::size_t open = line.find('[', stamp.size());
    std::size_t colon = line.find(':', open);
    std::size_t close = line.find("] ", colon);
    if (open == std::string::npos || colon == std::string::npos || close == std::string::npos) return false;
    // The name, the process part and the thread part must each be non-empty, and the message must
    // be followed by exactly one newline.
    return open > stamp.size() && colon > open + 1 && close > colon + 1 &&
           line.substr(close + 2) == message + "\n";
}

}  // namespace

TEST(NSLog, WritesToStandardErrorWithTheTimeAndProcess) {
    NSLogSink previous = NSLogSetSink(nullptr);
    testing::internal::CaptureStderr();
    NSLog("hello");
    std::string written = testing::internal::GetCapturedStderr();
    NSLogSetSink(previous);
    EXPECT_TRUE(hasLogPrefix(written, "hello")) << written;
}
