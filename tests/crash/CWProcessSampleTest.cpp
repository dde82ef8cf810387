/*
 * Tests CWProcessSample, which builds a list of processes from a two-step kernel table query and
 * installs it in an atomic pointer. FakeTableQuery plays the kernel over the global gTable. A null
 * buffer asks for the size; a real buffer asks for the fill, and it answers ENOMEM with the needed
 * size when the buffer is too small. The tests cover which tables may replace the list, a table
 * that grows between the two questions, the real /proc table, and timed sampling through the crash
 * context once Crashwatch is started. Every test resets gTable before it queries, and frees each
 * list it takes out of an atomic with CWExternalProcessListFree.
 */
#include "crash/CWProcessSample.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "crash/CWCrashContext.h"
#include "crash/Crashwatch.h"
#include "platform/foundation/Dispatch.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/VirtualClock.h"

namespace {

CWKernelProcessEntry entry(int32_t pid, const char* name) {
    CWKernelProcessEntry made;
    made.pid = pid;
    // strncpy copies at most one byte fewer than the name field holds.
    std::strncpy(made.name, name, sizeof made.name - 1);
    return made;
}

// A kernel table of our own making, read through FakeTableQuery.
struct FakeTable {
    std::vector<CWKernelProcessEntry> entries;
    // Counted in the size answers but never copied, so the size is not a whole number of entries.
    std::size_t strayBytes = 0;      // table bytes that do not make a whole entry
    int sizeError = 0;               // answer to the size question
    int fillError = 0;               // answer to the buffer question
    std::size_t entriesAddedOnFirstFill = 0;  // processes started between the two questions
    // Counts fill calls, so that only the first one adds late entries.
    int fills = 0;
    // The size offered on each fill call, in order, for checking how a grown table is asked for
    // again.
    std::vector<std::size_t> offeredBuffers{};
};
FakeTable gTable;

// Returns 0 or an errno value. Bytes copied are whole entries; *size is set to the full needed
// size, including stray bytes.
int FakeTableQuery(void* buffer, std::size_t* size) {
    if (!buffer) {
        if (gTable.sizeError) return gTable.sizeError;
        *size = gTable.entries.size() * sizeof(CWKernelProcessEntry) + gTable.strayBytes;
        return 0;
    }
    gTable.offeredBuffers.push_back(*size);
    // Late entries get pids 900, 901, and so on. They are added before the size check, so the
    // buffer sized from the first answer is now too small.
    if (gTable.fills++ == 0)
        for (std::size_t i = 0; i < gTable.entriesAddedOnFirstFill; ++i)
            gTable.entries.push_back(entry(900 + static_cast<int32_t>(i), "late"));
    if (gTable.fillError) return gTable.fillError;
    const std::size_t needed = gTable.entries.size() * sizeof(CWKernelProcessEntry) + gTable.strayBytes;
    // Short buffer: report the needed size, so the caller can retry with that much.
    if (*size < needed) {
        *size = needed;
        return ENOMEM;
    }
    std::memcpy(buffer, gTable.entries.data(), gTable.entries.size() * sizeof(CWKernelProcessEntry));
    *size = needed;
    return 0;
}

std::vector<std::pair<int32_t, std::string>> contentsOf(const CWExternalProcessList* list) {
    std::vector<std::pair<int32_t, std::string>> contents;
    // A null list reads as empty, so tests can compare lists before any is installed.
    if (!list) return contents;
    for (std::size_t i = 0; i < list->count; ++i) contents.emplace_back(list->entries[i].pid, list->entries[i].name);
    return contents;
}

bool listsPid(const CWExternalProcessList* list, int32_t pid, std::string* name = nullptr) {
    for (const auto& [listed, listedName] : contentsOf(list)) {
        if (listed != pid) continue;
        if (name) *name = listedName;
        return true;
    }
    return false;
}

std::string commandNameOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    // /proc/<pid>/comm holds the command name and a newline; getline drops the newline.
    std::getline(file, name);
    return name;
}

}  // namespace

TEST(CWProcessSample, OnlyAWholeNonEmptyTableReplacesTheList) {
    struct Row {
        const char* name;
        FakeTable table;
        bool replaces;
    };
    const std::vector<Row> rows{
        {"whole entries", {.entries = {entry(1, "init"), entry(42, "quindara")}}, true},
        {"a stray part of an entry", {.entries = {entry(1, "init")}, .strayBytes = 7}, false},
        {"an empty table", {}, false},
        {"the size question fails", {.entries = {entry(1, "init")}, .sizeError = EPERM}, false},
        {"the table cannot be read", {.entries = {entry(1, "init")}, .fillError = EIO}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<CWExternalProcessList*> list{nullptr};
        // Installs a known one-entry list first, so a rejected table can be seen to leave both the
        // pointer and its contents alone.
        gTable = {.entries = {entry(7, "before")}};
        ASSERT_TRUE(CWProcessSample(list, FakeTableQuery));
        CWExternalProcessList* before = list.load();

        gTable = row.table;
        EXPECT_EQ(CWProcessSample(list, FakeTableQuery), row.replaces);
        if (row.replaces) {
            EXPECT_NE(list.load(), before);
            EXPECT_EQ(contentsOf(list.load()), (std::vector<std::pair<int32_t, std::string>>{{1, "init"}, {42, "quindara"}}));
        } else {
            EXPECT_EQ(list.load(), before);
            EXPECT_EQ(contentsOf(list.load()), (std::vector<std::pair<int32_t, std::string>>{{7, "before"}}));
        }
        // Taking the list out and freeing it leaves the pointer null for the next row.
        CWExternalProcessListFree(list.exchange(nullptr));
    }
}

TEST(CWProcessSample, ATableThatGrewIsAskedAgainWithABiggerBuffer) {
    std::atomic<CWExternalProcessList*> list{nullptr};
    // The size question sees 2 entries; the first fill adds 3 more, making 5, so the 2-entry
    // buffer fails with ENOMEM and a second fill must offer room for at least 5.
    gTable = {.entries = {entry(1, "init"), entry(2, "kthreadd")}, .entriesAddedOnFirstFill = 3};
    ASSERT_TRUE(CWProcessSample(list, FakeTableQuery));
    ASSERT_EQ(gTable.offeredBuffers.size(), 2u);
    EXPECT_EQ(gTable.offeredBuffers[0], 2 * sizeof(CWKernelProcessEntry));
    EXPECT_GE(gTable.offeredBuffers[1], 5 * sizeof(CWKernelProcessEntry));
    ASSERT_EQ(list.load()->count, 5u);
    // Pid 902 is the third late entry, so it is present only if the second fill was read.
    EXPECT_TRUE(listsPid(list.load(), 902));
    CWExternalProcessListFree(list.exchange(nullptr));
}

TEST(CWProcessSample, TheProcTableListsThisProcessAndItsParentByCommandName) {
    std::atomic<CWExternalProcessList*> list{nullptr};
    // No query given: the real process table is read.
    ASSERT_TRUE(CWProcessSample(list));
    for (pid_t pid : {::getpid(), ::getppid()}) {
        SCOPED_TRACE(pid);
        std::string name;
        ASSERT_TRUE(listsPid(list.load(), pid, &name));
        EXPECT_EQ(name, commandNameOf(pid));
        EXPECT_FALSE(name.empty());
    }
    CWExternalProcessListFree(list.exchange(nullptr));
}

TEST(CWProcessSample, CollectingProcessesSamplesAtOnceThenEveryThirtySeconds) {
    TemporaryHome home;
    VirtualClock clock;
    // Sampling goes into the crash context, which does not exist until Crashwatch starts.
    EXPECT_FALSE(CWCrashContextSampleProcesses());  // nothing to sample into before start
    Crashwatch::startWithAPIKey("process-sample-test");
    ASSERT_TRUE(CWCrashContextIsReady());
    auto reporter = Crashwatch::sharedInstance();
    std::atomic<CWExternalProcessList*>& live = CWCrashContextLive()->externalProcesses;
    EXPECT_EQ(live.load(), nullptr);

    // Turning collection on takes a first sample straight away, before any timer tick.
    reporter->controllerCollectProcesses(*reporter->controller(), true);
    EXPECT_TRUE(reporter->collectsProcesses());
    EXPECT_TRUE(listsPid(live.load(), ::getpid()));

    // The timer is made on the main queue: once a block queued after it ran,
    // it stands, and its next tick takes a fresh sample.
    std::atomic<bool> queued{false};
    dispatch_async(dispatch_get_main_queue(), [&] { queued = true; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return queued.load(); }));
    // A fake table without this process swaps it out of the live list, so finding it again proves
    // a later sample came from the real query.
    gTable = {.entries = {entry(1, "placeholder")}};
    ASSERT_TRUE(CWCrashContextSampleProcesses(FakeTableQuery));
    EXPECT_FALSE(listsPid(live.load(), ::getpid()));
    // Moving the virtual clock one interval ahead fires the timer's next tick.
    clock.advance(Crashwatch::kProcessSampleInterval);
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return listsPid(live.load(), ::getpid()); }));
    reporter->controllerCollectProcesses(*reporter->controller(), false);
    EXPECT_FALSE(reporter->collectsProcesses());
}
