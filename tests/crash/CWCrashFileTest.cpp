/*
 * Tests that CWCrashFile turns a crash record into a report, checking how the decoded report maps
 * the record's fields, the fallbacks it takes, what happens to an incomplete record and how frames
 * get symbol names. RecordFixture gives each test its own temporary folder and a JSON copy of the
 * sample record's lines. A test first edits those lines with replaceLine, then calls writeRecord
 * to put them on disk as abcdef01.clsrecord. reportBytes then writes the report beside the record
 * and reads it back for UnpackedSession to decode.
 */
#include "crash/CWCrashFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "crash/CWBinaryImages.h"
#include "crash/CWCrashHelpers.h"
#include "tests/crash/CrashService.h"
#include "tests/crash/SampleRecord.h"

// noinline and used keep this a real function at a fixed address, so the symbol test can point a
// frame four bytes into it; extern "C" keeps its name unmangled, which is the exact text symbol()
// is expected to return.
extern "C" __attribute__((noinline, used)) int crashFileTestKnownFunction(int value) {
    return value * 3 + 1;
}

namespace {

using json = nlohmann::json;

// A complete record (21 lines) whose lines the test may replace.
class RecordFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX of the pattern in place, so it needs a writable buffer,
        // hence the std::string and data().
        std::string pattern = std::filesystem::temp_directory_path() / "crash-file-XXXXXX";
        folder_ = ::mkdtemp(pattern.data());
        lines_ = sampleRecordLines();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void replaceLine(const std::string& name, json value) {
        // A line is matched by holding a member with the given name; a name that no line holds
        // leaves the record unchanged.
        for (auto& line : lines_)
            if (line.contains(name)) line[name] = std::move(value);
    }
    std::string writeRecord() const {
        const std::string path = folder_ + "/abcdef01.clsrecord";
        writeRecordLines(path, lines_);
        return path;
    }
    // EXPECT rather than ASSERT, so a failed write is reported and the test goes on to the ASSERT
    // on the decoded session.
    std::string reportBytes(const std::shared_ptr<CWCrashFile>& file) const {
        const std::string report = folder_ + "/abcdef01.cls";
        EXPECT_TRUE(file->writeCWFileToPath(report));
        std::ifstream in(report, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder_;
    json lines_;
};

}  // namespace

TEST_F(RecordFixture, ReportCarriesTheRecordUnescapedAndSixtyFourBitAddresses) {
    // A .clslog file with the record's stem supplies the event's log content; the six bytes come
    // back reordered, as checked below.
    std::ofstream(folder_ + "/abcdef01.clslog") << "abcdef";
    auto file = CWCrashFile::initWithPath(writeRecord());
    ASSERT_TRUE(file->isValid());
    // An empty map gives symbolication no image to match, so this test looks only at the fields
    // copied from the record.
    file->symbolicateWithUUIDMap(Value::dictionary());
    UnpackedSession session(reportBytes(file));
    ASSERT_NE(session.get(), nullptr);

    EXPECT_STREQ(session->generator, "Crashwatch iOS SDK/2.1.6");
    EXPECT_EQ(session->generator_type, CRASHWATCH__GENERATOR_TYPE__IOS_SDK);
    // Equals the stem of the record's file name written by writeRecord.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session->identifier.data), session->identifier.len), "abcdef01");
    EXPECT_EQ(session->started_at, 1700000000u);
    EXPECT_TRUE(session->crashed);
    // The record holds "(null)" for an identifier never set.
    EXPECT_STREQ(session->user->identifier, "(null)");
    EXPECT_STREQ(session->user->name, "ann smith");
    EXPECT_STREQ(session->user->email, "a@b.c");
    EXPECT_STREQ(session->app->installation_uuid, "install 1");
    EXPECT_EQ(session->app->process->pid, 77u);
    EXPECT_EQ(session->os->platform, CRASHWATCH__PLATFORM__LINUX);
    EXPECT_EQ(session->device->arch, CRASHWATCH__ARCHITECTURE__ARMV7);
    EXPECT_EQ(session->device->ram, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session->device->identifier.data), session->device->identifier.len),
              CWSHA1Text("keydevice-1"));

    ASSERT_EQ(session->n_events, 1u);
    const auto* event = session->events[0];
    EXPECT_STREQ(event->type, "crash");
    EXPECT_EQ(event->device->disk_used, 3000000000u);
    EXPECT_TRUE(event->app->background);
    // The log is a ring: the bytes after the last write come first.
    EXPECT_STREQ(event->log->content, "cdefab");
    ASSERT_EQ(event->app->n_custom_attributes, 1u);  // the value that does not unescape is dropped
    EXPECT_STREQ(event->app->custom_attributes[0]->value, "a b");

    const auto* execution = event->app->execution;
    EXPECT_STREQ(execution->signal->name, "SIGSEGV");
    // 0x7fff12345678 needs 47 bits, so a 32-bit path would cut it.
    EXPECT_EQ(execution->signal->address, 0x7fff12345678u);
    ASSERT_EQ(execution->n_binaries, 1u);
    EXPECT_EQ(execution->binaries[0]->base_address, 0x7f0000000000u);
    // 0x100000000 is 2^32, one past the 32-bit maximum; cutting it to 32 bits would give 0.
    EXPECT_EQ(execution->binaries[0]->size, 0x100000000u);
    EXPECT_EQ(execution->binaries[0]->arch, CRASHWATCH__ARCHITECTURE__ARMV7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(execution->binaries[0]->uuid.data), execution->binaries[0]->uuid.len),
              "00112233445566778899aabbccddeeff");
    ASSERT_EQ(execution->n_threads, 2u);
    EXPECT_EQ(execution->threads[0]->importance, 0u);
    EXPECT_EQ(execution->threads[1]->importance, 4u);
    EXPECT_STREQ(execution->threads[1]->name, "worker");
    EXPECT_STREQ(execution->threads[1]->alternate_name, "com.example.queue");
    EXPECT_EQ(execution->threads[1]->frames[0]->pc, 0x7f0000000020u);
    EXPECT_EQ(execution->threads[1]->frames[0]->importance, 4u);
    // No exception recorded: the message is still there, empty.
    ASSERT_NE(execution->exception, nullptr);
    EXPECT_EQ(execution->exception->type, nullptr);
}

TEST_F(RecordFixture, SignalFallsBackOnTheMachException) {
    // With an empty signal line the signal takes the mach exception's name, its code_name as code,
    // and its subcode 0x20 (32) as address.
    replaceLine("signal", json::object());
    replaceLine("mach_exception", {{"name", "EXC_BAD_ACCESS"}, {"code_name", "KERN_INVALID_ADDRESS"},
                                   {"code", 1}, {"subcode", 0x20}});
    // An empty user line gives an empty identifier and no name, unlike the "(null)" text the full
    // sample record carries.
    replaceLine("user", json::object());
    auto file = CWCrashFile::initWithPath(writeRecord());
    UnpackedSession session(reportBytes(file));
    ASSERT_NE(session.get(), nullptr);
    const auto* signal = session->events[0]->app->execution->signal;
    EXPECT_STREQ(signal->name, "EXC_BAD_ACCESS");
    EXPECT_STREQ(signal->code, "KERN_INVALID_ADDRESS");
    EXPECT_EQ(signal->address, 32u);
    EXPECT_STREQ(session->user->identifier, "");
    EXPECT_EQ(session->user->name, nullptr);
}

TEST_F(RecordFixture, InvalidRecordWritesNothing) {
    // Drops the last of the 21 lines; a record with any other line count is not valid.
    lines_.erase(lines_.size() - 1);
    auto file = CWCrashFile::initWithPath(writeRecord());
    EXPECT_FALSE(file->isValid());
    EXPECT_FALSE(file->writeCWFileToPath(folder_ + "/never.cls"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/never.cls"));
}

TEST_F(RecordFixture, FramesAreNamedThroughTheImageLoadedHere) {
    const CWImageFacts executable = CWExecutableImage();
    // "(invalid)" would mean the running executable's UUID could not be read, and nothing below
    // could then match.
    ASSERT_NE(executable.uuid, "(invalid)");
    // The crashed process had the same executable loaded at another address.
    const uint64_t recordedBase = 0x100000000ULL;
    const auto known = reinterpret_cast<uint64_t>(&crashFileTestKnownFunction) + 4;
    // Moves the function's offset in this executable onto the recorded base: with the executable
    // at 0x555500000000 and the function 0x1230 into it, known is 0x555500001234 and recordedPC is
    // 0x100001234.
    const uint64_t recordedPC = recordedBase + (known - executable.address);
    replaceLine("binary_images",
                json::array({{{"path", "/opt/app"}, {"address", recordedBase}, {"size", executable.size},
                              {"uuid", executable.uuid}},
                             {{"path", "/opt/other"}, {"address", 0x900000000000ULL}, {"size", 0x1000},
                              {"uuid", "ffffffffffffffffffffffffffffffff"}}}));
    // Three frames: one inside /opt/app, one inside /opt/other's 0x1000 bytes from 0x900000000000,
    // and 0x10, which lies in neither image.
    replaceLine("threads", {{"threads", json::array({json::array({{{"address", recordedPC}},
                                                                  {{"address", 0x900000000010ULL}},
                                                                  {{"address", 0x10}}})})},
                            {"crashed_thread", 0}});
    replaceLine("executable", {{"architecture", "x86_64"}, {"uuid", executable.uuid}});
    auto file = CWCrashFile::initWithPath(writeRecord());
    // Gives the same UUID as the record's executable line, which is what makes executablesMatch
    // true below.
    file->setProcessingExecutableUUID(executable.uuid);
    file->symbolicateWithUUIDMap(CWImageUUIDMap());
    EXPECT_TRUE(file->executablesMatch());
    ASSERT_EQ(file->threads().size(), 1u);
    const Value& frames = file->threads()[0]->frames();
    ASSERT_EQ(frames.count(), 3u);
    auto named = frames[0].objectAs<CWStackFrame>();
    EXPECT_EQ(named->symbol(), std::optional<std::string>("crashFileTestKnownFunction"));
    // The 4 added to the function's address above.
    EXPECT_EQ(named->offset(), 4u);
    // An image not loaded here, and an address in no image, keep the address only.
    EXPECT_EQ(frames[1].objectAs<CWStackFrame>()->symbol(), std::nullopt);
    EXPECT_EQ(frames[2].objectAs<CWStackFrame>()->symbol(), std::nullopt);
}

TEST(CWStackFrame, DescriptionWithAndWithoutFile) {
    // Without a file name the line number shows as an offset after the address; with one it
    // follows the symbol, after the file name.
    auto frame = CWStackFrame::stackFrameWithAddress(0x1f);
    frame->setSymbol(std::string("main"));
    frame->setLineNumber(7);
    EXPECT_EQ(frame->description(), "{[0x1f + 7] main}");
    frame->setFileName(std::string("a.cpp"));
    EXPECT_EQ(frame->description(), "{[0x1f] a.cpp - main:7}");
}
