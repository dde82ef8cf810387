/*
 * Tests the input stream's life cycle over in-memory data and over files. Reads fail before open
 * and succeed in pieces once the stream is open. A drained stream reports the at-end status, and
 * reads after close return zero. readAll drains a stream through a fixed-size buffer, and a
 * missing file leaves the stream in the error status with a POSIX-domain error.
 */
#include "platform/foundation/NSInputStream.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/NSError.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Reads piece bytes at a time and stops at the first count that is zero or negative, so both the
// end and an error end the loop; only positive counts are appended.
std::string readAll(NSInputStream& stream, std::size_t piece) {
    std::string result;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
        long count = stream.read(buffer.data(), buffer.size());
        if (count <= 0) break;
        result.append(reinterpret_cast<char*>(buffer.data()), static_cast<std::size_t>(count));
    }
    return result;
}

}  // namespace

TEST(NSInputStream, DataStreamReadsInPiecesThenReportsTheEnd) {
    auto stream = NSInputStream::inputStreamWithData(NSData::fromString("abcdefg"));
    uint8_t byte = 0;
    EXPECT_EQ(-1, stream->read(&byte, 1));  // not open yet
    stream->open();
    EXPECT_TRUE(stream->hasBytesAvailable());
    // A 3-byte buffer splits the seven bytes into reads of 3, 3 and 1, so a short final read must
    // be delivered.
    EXPECT_EQ("abcdefg", readAll(*stream, 3));
    EXPECT_EQ(NSStreamStatusAtEnd, stream->streamStatus());
    EXPECT_FALSE(stream->hasBytesAvailable());
    stream->close();
    // Once the stream is closed, read returns 0 rather than the -1 seen before open.
    EXPECT_EQ(0, stream->read(&byte, 1));
}

TEST(NSInputStream, EmptyDataIsAtItsEndOnceOpen) {
    // With nothing to read, opening moves straight to the at-end status without any read call.
    auto stream = NSInputStream::inputStreamWithData(NSData());
    stream->open();
    EXPECT_EQ(NSStreamStatusAtEnd, stream->streamStatus());
}

TEST(NSInputStream, FileStreamReadsTheFileOrFailsWithItsError) {
    TemporaryHome home;
    std::string path = home.path() + "/body.bin";
    // The temporary ofstream flushes and closes at the end of this statement, before the stream
    // opens the file.
    std::ofstream(path) << "file contents";
    auto stream = NSInputStream::inputStreamWithFileAtPath(path);
    stream->open();
    EXPECT_EQ("file contents", readAll(*stream, 4));
    EXPECT_EQ(NSStreamStatusAtEnd, stream->streamStatus());

    auto missing = NSInputStream::inputStreamWithFileAtPath(home.path() + "/missing");
    missing->open();
    EXPECT_EQ(NSStreamStatusError, missing->streamStatus());
    ASSERT_TRUE(missing->streamError());
    EXPECT_EQ(NSPOSIXErrorDomain, missing->streamError()->domain());
}
