/*
 * Tests the crash context inside the test process rather than in a crashing child. It covers the
 * fixed facts after start, the bounded custom attribute table, the frame-pointer walker's stopping
 * rules, and the warnings for signal and terminate handlers that replaced the reporter's own.
 */
#include "crash/CWCrashContext.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include <csignal>
#include <exception>
#include <vector>

#include "crash/CWHandlerCheck.h"
#include "crash/CWMachineContext.h"
#include "crash/Crashwatch.h"
#include "platform/foundation/NSLog.h"

extern "C" {
// Stand-ins for handlers another library might install over the capture's.
void crashTestReplacementSignalHandler(int) {}
void crashTestReplacementTerminate() { std::abort(); }
}

namespace {

// The context is process-wide: every test here shares one started reporter.
void startOnce() { Crashwatch::startWithAPIKey("context-test-key"); }

}  // namespace

// Checks facts filled in at start: the key passed to start, the generator string, process and host
// details, the executable's UUID and the record path.
TEST(CWCrashContext, IsReadyAfterStartWithItsFacts) {
    startOnce();
    ASSERT_TRUE(CWCrashContextIsReady());
    const CWCrashContext* context = CWCrashContextFixed();
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->apiKey, "context-test-key");
    EXPECT_STREQ(context->generator, "Crashwatch iOS SDK/2.1.6");
    EXPECT_GT(context->process.pid, 0);
    EXPECT_STRNE(context->process.name, "unknown");
    EXPECT_GT(context->host.cores, 0);
    EXPECT_EQ(context->host.platformCode, 5);
    EXPECT_TRUE(context->executable.image.uuidValid);
    EXPECT_STREQ(context->build.config, "unknown");
    EXPECT_NE(std::string(context->recordPath).find(".clsrecord"), std::string::npos);
}

// Fills the table to capacity, which the size check shows is 64, and updates key3 in place. key64
// and key65 then evict key0 and key1, the oldest entries, and take their slots, while key2 keeps
// slot 2.
TEST(CWCrashContext, CustomAttributesReplaceSameKeyThenTheOldest) {
    startOnce();
    for (int i = 0; i < kCWCustomAttributeCapacity; ++i)
        CWCrashContextSetCustomAttribute(("key" + std::to_string(i)).c_str(), "v");
    CWCrashContextSetCustomAttribute("key3", "replaced");
    auto entries = CWCrashContextCustomAttributes();
    ASSERT_EQ(entries.size(), 64u);
    EXPECT_EQ(entries[3], std::make_pair(std::string("key3"), std::string("replaced")));

    CWCrashContextSetCustomAttribute("key64", "65th");
    CWCrashContextSetCustomAttribute("key65", "66th");
    entries = CWCrashContextCustomAttributes();
    ASSERT_EQ(entries.size(), 64u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("key64"), std::string("65th")));
    EXPECT_EQ(entries[1], std::make_pair(std::string("key65"), std::string("66th")));
    EXPECT_EQ(entries[2].first, "key2");

    const std::string long2000(2000, 'z');
    CWCrashContextSetCustomAttribute("key2", long2000.c_str());
    entries = CWCrashContextCustomAttributes();
    // A 2000-character value is cut to 1024 characters.
    EXPECT_EQ(entries[2].second, std::string(1024, 'z'));

    // A null key or a null value is ignored, leaving the table unchanged.
    CWCrashContextSetCustomAttribute(nullptr, "v");
    CWCrashContextSetCustomAttribute("key2", nullptr);
    EXPECT_EQ(CWCrashContextCustomAttributes(), entries);
}

namespace {
// The callback counts its calls through the context pointer.
void countFrame(uint64_t, void* count) { ++*static_cast<int*>(count); }
}  // namespace

// Each frame is a pair: the saved frame pointer, then the return address.
TEST(CWWalkFrames, StopsAtTheLimitOnALoopAndAtTheEndOfAChain) {
    // A frame whose saved frame pointer is itself: the chain never ends.
    uint64_t looping[2];
    looping[0] = reinterpret_cast<uint64_t>(&looping);
    looping[1] = 0x1234;
    int frames = 0;
    EXPECT_EQ(CWWalkFrames(0x1000, reinterpret_cast<uint64_t>(&looping), countFrame, &frames), kCWMostFrames);
    // The loop never ends by itself, so only the frame limit stops the walk, after 511 callbacks.
    EXPECT_EQ(frames, 511);

    // Two frames and a chain that ends with a zero frame pointer.
    uint64_t outer[2] = {0, 0x3000};
    uint64_t inner[2] = {reinterpret_cast<uint64_t>(&outer), 0x2000};
    frames = 0;
    // Program counter 0x1000, inner's return 0x2000 and outer's return 0x3000 make three frames;
    // outer's zero frame pointer ends the chain.
    EXPECT_EQ(CWWalkFrames(0x1000, reinterpret_cast<uint64_t>(&inner), countFrame, &frames), 3);

    // An unmapped frame pointer ends the walk after the program counter.
    frames = 0;
    // The address 16 cannot be read, so only the program counter is reported.
    EXPECT_EQ(CWWalkFrames(0x1000, 16, countFrame, &frames), 1);
}

// With the reporter's own handlers in place no warning is logged; after SIGSYS and terminate are
// replaced, one warning names each replacement and its image.
TEST(CWHandlerCheck, WarnsAboutEachReplacedCatcher) {
    startOnce();
    std::vector<std::string> lines;
    NSLogSink previousSink = NSLogSetSink([&](std::string_view line) { lines.emplace_back(line); });
    CWRunHandlerCheck();
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);

    struct sigaction replacement {};
    replacement.sa_handler = crashTestReplacementSignalHandler;
    sigemptyset(&replacement.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGSYS, &replacement, &ours);
    std::terminate_handler ourTerminate = std::set_terminate(crashTestReplacementTerminate);
    // Both handlers and the log sink are restored before any assertion, so a failure does not
    // leave the process with them replaced.
    CWRunHandlerCheck();
    std::set_terminate(ourTerminate);
    ::sigaction(SIGSYS, &ours, nullptr);
    NSLogSetSink(previousSink);

    // The image is named as the loader knows the test program.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with(
        "[Crashwatch] Warning: NSUncaughtExceptionHandler is 'crashTestReplacementTerminate' in '"))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with("crash_tests'")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("[Crashwatch] Warning: sigsys handler is 'crashTestReplacementSignalHandler' in '"))
        << lines[1];
}
