/*
 * Tests a builder that collects multipart form parts for a request. When finalized, it sets the
 * Content-Type and Content-Length headers and gives the request a body stream that produces the
 * parts as they are read. Each test appends parts, finalizes, and reads the body back through
 * readBody in chunks of a chosen size, then compares it with text laid out by formPart and
 * kClosing. The stream's contract is checked too: a read returns the byte count, 0 at the end, and
 * -1 on error or before opening. A stream part must supply exactly its declared length, and header
 * values that could break out of their line are either encoded or refused.
 */
#include "networking/http/NKStreamingMultipartFormData.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "networking/http/NKHTTPBodyPart.h"
#include "networking/http/NKMultipartBodyStream.h"
#include "networking/http/NetkitErrors.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "tests/support/TemporaryHome.h"

namespace {

// The tests expect the builder to use this exact boundary, so every expected body is written with
// it.
const std::string kBoundary = "Boundary+0xAbCdEfGbOuNdArY";

std::shared_ptr<NKStreamingMultipartFormData> makeFormData() {
    auto request = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString("http://127.0.0.1/upload"));
    request->setHTTPMethod("POST");
    return std::make_shared<NKStreamingMultipartFormData>(request, NSUTF8StringEncoding);
}

// lastResult holds what the final read returned: 0 for a clean end, -1 for a failure. calls counts
// every read, including that last one.
struct ReadResult {
    std::string bytes;
    long lastResult = 0;
    int calls = 0;
};

// Reads the request's body stream `chunk` bytes at a time until it ends or fails.
ReadResult readBody(const std::shared_ptr<NSURLRequest>& request, std::size_t chunk) {
    ReadResult result;
    auto stream = request->HTTPBodyStream();
    stream->open();
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
        ++result.calls;
        result.lastResult = stream->read(buffer.data(), chunk);
        // Stops at the first read that returns 0 or less; the cap on calls only keeps a stream
        // that never ends from looping forever.
        if (result.lastResult <= 0 || result.calls > 100000) break;
        result.bytes.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(result.lastResult));
    }
    stream->close();
    return result;
}

// Every part but the first starts with CRLF, which ends the previous part's body before the next
// boundary line; form parts carry no Content-Type line.
std::string formPart(const std::string& name, const std::string& value, bool first) {
    return std::string(first ? "" : "\r\n") + "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
           "\"\r\n\r\n" + value;
}

// Ends the last part's body with the leading CRLF, then closes the boundary with two trailing
// dashes.
const std::string kClosing = "\r\n--" + kBoundary + "--\r\n";

}  // namespace

TEST(NKStreamingMultipartFormData, PartsAreLaidOutWithTheBoundaryWhateverTheReadSize) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> parts;
        std::size_t chunk;
    };
    // The same bytes must come out at any read size, so the layout cannot depend on where a read
    // happens to stop.
    const std::array rows{
        Row{"one part, one byte at a time", {{"a", "1"}}, 1},
        Row{"two parts, one byte at a time", {{"a", "1"}, {"b", "22"}}, 1},
        Row{"two parts, three bytes at a time", {{"a", "1"}, {"b", "22"}}, 3},
        Row{"two parts in one read", {{"a", "1"}, {"b", "22"}}, 4096},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto formData = makeFormData();
        std::string expected;
        for (std::size_t index = 0; index < row.parts.size(); ++index) {
            formData->appendPartWithFormData(NSData::fromString(row.parts[index].second), row.parts[index].first);
            expected += formPart(row.parts[index].first, row.parts[index].second, index == 0);
        }
        expected += kClosing;
        auto request = formData->requestByFinalizingMultipartFormData();
        EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "multipart/form-data; boundary=" + kBoundary);
        // Content-Length must equal the number of bytes the stream really produces.
        EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));
        const auto result = readBody(request, row.chunk);
        EXPECT_EQ(result.lastResult, 0);
        EXPECT_EQ(result.bytes, expected);
        if (row.chunk == 1) {
            // At one byte per read, a body of N bytes takes N one-byte reads plus one read that
            // returns 0, so N+1 calls.
            EXPECT_EQ(result.calls, static_cast<int>(expected.size()) + 1);
        }
    }
}

TEST(NKStreamingMultipartFormData, FilePartsCarryNameFileNameAndType) {
    TemporaryHome home;
    const std::string path = home.path() + "/photo.jpg";
    std::ofstream(path, std::ios::binary) << "JPEGDATA";
    auto formData = makeFormData();
    // The part from photo.jpg takes the last path component as its filename and, as the expected
    // body shows, is typed application/octet-stream.
    ASSERT_TRUE(formData->appendPartWithFileURL(NSURL::fileURLWithPath(path), "file"));
    formData->appendPartWithFileData(NSData::fromString("xy"), "data", "d.bin", std::string("application/x-test"));
    // A stream part with no MIME type gets no Content-Type line at all.
    formData->appendPartWithInputStream(NSInputStream::inputStreamWithData(NSData::fromString("s")), "stream", "s.txt",
                                        1, std::nullopt);
    auto request = formData->requestByFinalizingMultipartFormData();
    const std::string expected =
        "--" + kBoundary +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"photo.jpg\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\nJPEGDATA\r\n--" +
        kBoundary +
        "\r\nContent-Disposition: form-data; name=\"data\"; filename=\"d.bin\"\r\n"
        "Content-Type: application/x-test\r\n\r\nxy\r\n--" +
        kBoundary + "\r\nContent-Disposition: form-data; name=\"stream\"; filename=\"s.txt\"\r\n\r\ns" + kClosing;
    EXPECT_EQ(readBody(request, 5).bytes, expected);
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));
}

TEST(NKStreamingMultipartFormData, BadFileURLsAddNothing) {
    TemporaryHome home;
    struct Row {
        const char* name;
        std::shared_ptr<NSURL> URL;
        const char* reason;
    };
    const std::array rows{
        Row{"not a file URL", NSURL::URLWithString("http://127.0.0.1/x.jpg"), "Expected URL to be a file URL"},
        Row{"missing file", NSURL::fileURLWithPath(home.path() + "/missing.jpg", false), "File URL not reachable."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto formData = makeFormData();
        std::shared_ptr<NSError> error;
        // Both failures report code -1000 in the library's error domain, differ only in the
        // failure reason, and leave the body stream empty.
        EXPECT_FALSE(formData->appendPartWithFileURL(row.URL, "file", &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NetkitErrorDomain);
        EXPECT_EQ(error->code(), -1000);
        EXPECT_EQ(error->localizedFailureReason(), row.reason);
        EXPECT_TRUE(formData->bodyStream()->isEmpty());
    }
}

TEST(NKStreamingMultipartFormData, BuilderWithoutPartsReturnsTheRequestUnchanged) {
    auto formData = makeFormData();
    auto request = formData->requestByFinalizingMultipartFormData();
    // With no parts, finalizing adds neither a body stream nor the two headers.
    EXPECT_FALSE(request->HTTPBodyStream());
    EXPECT_FALSE(request->valueForHTTPHeaderField("Content-Type"));
    EXPECT_FALSE(request->valueForHTTPHeaderField("Content-Length"));
    EXPECT_EQ(request->HTTPMethod(), "POST");
}

TEST(NKStreamingMultipartFormData, NamesCannotBreakOutOfTheirHeader) {
    auto formData = makeFormData();
    // Quotes, CR and LF in a name or file name become %22, %0D and %0A, so they stay inside the
    // quoted values of a single Content-Disposition line.
    formData->appendPartWithFileData(NSData::fromString("v"), "a\"b\r\nX-Injected: 1", "evil\".txt\r\n\r\nbody",
                                     std::string("text/plain"));
    auto request = formData->requestByFinalizingMultipartFormData();
    const std::string body = readBody(request, 4096).bytes;
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"a%22b%0D%0AX-Injected: 1\"; "
                        "filename=\"evil%22.txt%0D%0A%0D%0Abody\"\r\nContent-Type: text/plain\r\n\r\nv"),
              std::string::npos);
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(body.size()));

    auto refused = makeFormData();
    // A MIME type or header value holding a line break is refused with an exception rather than
    // encoded, and the refused part adds nothing to the body.
    EXPECT_THROW(refused->appendPartWithFileData(NSData(), "n", "f", std::string("text/plain\r\nX-Injected: 1")),
                 NSException);
    EXPECT_THROW(refused->appendPartWithHeaders(HTTPHeaderFields{{"X-Ok", "a\nb"}}, NSData()), NSException);
    EXPECT_TRUE(refused->bodyStream()->isEmpty());
}

TEST(NKStreamingMultipartFormData, StreamPartsSendExactlyTheirDeclaredLength) {
    {
        SCOPED_TRACE("a longer stream is cut at the declared length");
        auto formData = makeFormData();
        // The stream holds six bytes but declares three, so the body carries only "abc", in line
        // with Content-Length.
        formData->appendPartWithInputStream(NSInputStream::inputStreamWithData(NSData::fromString("abcdef")), "s", "s",
                                            3, std::nullopt);
        auto request = formData->requestByFinalizingMultipartFormData();
        const auto result = readBody(request, 7);
        EXPECT_EQ(result.lastResult, 0);
        EXPECT_EQ(std::to_string(result.bytes.size()), request->valueForHTTPHeaderField("Content-Length"));
        EXPECT_NE(result.bytes.find("\r\n\r\nabc\r\n--"), std::string::npos);
    }
    {
        SCOPED_TRACE("a shorter stream fails the body instead of ending it early");
        auto formData = makeFormData();
        // Two bytes against a declared ten: the read fails with -1, the stream records an error,
        // and the part after it is never sent.
        formData->appendPartWithInputStream(NSInputStream::inputStreamWithData(NSData::fromString("ab")), "s", "s", 10,
                                            std::nullopt);
        formData->appendPartWithFormData(NSData::fromString("after"), "next");
        auto request = formData->requestByFinalizingMultipartFormData();
        const auto result = readBody(request, 3);
        EXPECT_EQ(result.lastResult, -1);
        EXPECT_EQ(result.bytes.find("after"), std::string::npos);
        ASSERT_TRUE(request->HTTPBodyStream()->streamError());
        EXPECT_EQ(request->HTTPBodyStream()->streamStatus(), NSStreamStatusError);
    }
}

TEST(NKStreamingMultipartFormData, BodyStreamOpensOnceAndReadsNothingWhenClosed) {
    auto formData = makeFormData();
    formData->appendPartWithFormData(NSData::fromString("1"), "a");
    auto request = formData->requestByFinalizingMultipartFormData();
    auto stream = request->HTTPBodyStream();
    uint8_t buffer[4];
    EXPECT_EQ(stream->read(buffer, sizeof buffer), -1);  // not opened yet
    stream->open();
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 4);
    stream->open();  // already open: reading goes on where it was
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "--Bo");
    EXPECT_EQ(stream->read(buffer, 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "un");
    stream->close();
    // After close, reads return 0 and no bytes are reported as available.
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(stream->hasBytesAvailable());
}

TEST(NKStreamingMultipartFormData, ThrottlingStopsAReadAtThePartThatPassesThePacketSize) {
    auto formData = makeFormData();
    for (const char* name : {"a", "b", "c"}) formData->appendPartWithFormData(NSData::fromString("0123456789"), name);
    // Throttles to packets of 16 bytes with no delay between them.
    formData->throttleBandwidthWithPacketSize(16, 0);
    auto request = formData->requestByFinalizingMultipartFormData();
    auto stream = std::dynamic_pointer_cast<NKMultipartBodyStream>(request->HTTPBodyStream());
    ASSERT_TRUE(stream);
    stream->open();
    uint8_t buffer[4096];
    // Each part is longer than 16 bytes, so a read stops after the first part that passes the
    // packet size and returns exactly that part's length.
    EXPECT_EQ(static_cast<uint64_t>(stream->read(buffer, sizeof buffer)), stream->HTTPBodyParts()[0]->contentLength());
    EXPECT_EQ(static_cast<uint64_t>(stream->read(buffer, sizeof buffer)), stream->HTTPBodyParts()[1]->contentLength());
    auto copy = stream->copy();
    // A copy does not keep the packet size of 16 and reports this value instead, while its content
    // length matches the original's.
    EXPECT_EQ(copy->numberOfBytesInPacket(), 0x7FFFFFFFu);
    EXPECT_EQ(copy->contentLength(), stream->contentLength());
}
