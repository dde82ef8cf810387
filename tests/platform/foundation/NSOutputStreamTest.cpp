/*
 * Checks output streams to memory and to files: writes refused before open, data kept in memory
 * after close, the file offset property, and appending to an existing file.
 */
#include "platform/foundation/NSOutputStream.h"

#include <gtest/gtest.h>

#include "platform/foundation/NSData.h"
#include "tests/support/TemporaryHome.h"

TEST(NSOutputStream, MemoryStreamKeepsWhatWasWrittenAlsoAfterClosing) {
    auto stream = NSOutputStream::outputStreamToMemory();
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(-1, stream->write(bytes, 3));  // not open yet
    stream->open();
    EXPECT_TRUE(stream->hasSpaceAvailable());
    EXPECT_EQ(3, stream->write(bytes, 3));
    // Writes of 3 and 2 bytes accumulate to five: 1, 2, 3, 1, 2.
    EXPECT_EQ(2, stream->write(bytes, 2));
    stream->close();
    Value written = stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey);
    // The written data is still available after close, and only through this property.
    ASSERT_TRUE(written.ifData());
    EXPECT_EQ(NSData(std::vector<uint8_t>{1, 2, 3, 1, 2}), *written.ifData());
    EXPECT_FALSE(stream->hasSpaceAvailable());
}

TEST(NSOutputStream, FileStreamReportsItsOffset) {
    TemporaryHome home;
    std::string path = home.path() + "/out.bin";
    auto stream = NSOutputStream::outputStreamToFileAtPath(path, false);
    stream->open();
    const uint8_t bytes[] = {'a', 'b', 'c', 'd'};
    stream->write(bytes, 4);
    EXPECT_EQ(4, stream->propertyForKey(NSStreamFileCurrentOffsetKey).integerValue());
    // A file stream has no memory data, so the property reads as null.
    EXPECT_TRUE(stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey).isNull());
    stream->close();

    // true opens for appending: "abcd" from the first stream plus two more bytes gives "abcdab".
    auto appending = NSOutputStream::outputStreamToFileAtPath(path, true);
    appending->open();
    appending->write(bytes, 2);
    appending->close();
    EXPECT_EQ("abcdab", NSData::dataWithContentsOfFile(path)->toString());
}
