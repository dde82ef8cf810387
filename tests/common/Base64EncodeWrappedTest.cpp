/*
 * Checks Base64EncodeWrapped against fixed rows: output size and CR LF positions for each input
 * length, the standard alphabet and padding, and its buffer contract. The length goes in as the
 * capacity and comes back as the count written; a short buffer gets nothing written, and no
 * terminator is added. Each output, with its line ends removed, must also equal NSData's own
 * base64 string.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "common/Base64EncodeWrapped.h"
#include "platform/foundation/NSData.h"

namespace {

std::vector<unsigned char> bytesOfLength(std::size_t length) {
    std::vector<unsigned char> bytes(length);
    // The cast wraps the product modulo 256, so each length gives the same varied bytes on every
    // run.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    return bytes;
}

std::string encode(const std::vector<unsigned char>& input) {
    // The buffer is far larger than any row needs and filled with '#'. The length goes in as its
    // capacity and comes back as the number of characters written, which the resize keeps.
    std::string output(4096, '#');
    std::size_t length = output.size();
    EXPECT_TRUE(Base64EncodeWrapped(input.data(), input.size(), output.data(), &length));
    output.resize(length);
    return output;
}

std::string withoutLineEnds(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

}  // namespace

TEST(Base64EncodeWrapped, BreaksLinesAfterEverySeventyTwoCharacters) {
    struct Row {
        const char* name;
        std::size_t inputLength;
        std::size_t outputLength;
        std::vector<std::size_t> lineEnds;  // offsets of each CR LF
    };
    // Every 3 bytes become 4 characters, and a CR LF follows each 72. For 53 bytes, 18 groups fill
    // the line at 72, so 74 in all. For 55 bytes, 72 + 2 + 4 = 78. For 108 bytes, 72 + 2 + 72 + 2
    // = 148, with line ends at 72 and 146.
    const std::array<Row, 8> rows{{
        {"nothing", 0, 0, {}},
        {"one byte", 1, 4, {}},
        {"two bytes", 2, 4, {}},
        {"one group short of a line", 51, 68, {}},
        {"a padded group fills the line", 53, 74, {72}},
        {"a full line ends with CR LF", 54, 74, {72}},
        {"one more byte starts a line", 55, 78, {72}},
        {"two full lines", 108, 148, {72, 146}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto input = bytesOfLength(row.inputLength);
        const std::string output = encode(input);
        ASSERT_EQ(output.size(), row.outputLength);
        std::vector<std::size_t> lineEnds;
        for (std::size_t at = output.find("\r\n"); at != std::string::npos; at = output.find("\r\n", at + 2))
            lineEnds.push_back(at);
        EXPECT_EQ(lineEnds, row.lineEnds);
        // The same bytes as the standard encoding, once the line ends are gone.
        EXPECT_EQ(withoutLineEnds(output), NSData(input.data(), input.size()).base64EncodedStringWithOptions());
    }
}

TEST(Base64EncodeWrapped, EncodesWithTheStandardAlphabetAndPadding) {
    struct Row {
        const char* name;
        std::string input;
        std::string output;
    };
    const std::array<Row, 5> rows{{
        {"three bytes, no padding", "abc", "YWJj"},
        {"one byte, two pads", "a", "YQ=="},
        {"two bytes, one pad", "ab", "YWI="},
        {"plus and slash", "\xfb\xff\xbf", "+/+/"},
        {"line feed in the input", "a\nb", "YQpi"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<unsigned char> input(row.input.begin(), row.input.end());
        EXPECT_EQ(encode(input), row.output);
    }
}

TEST(Base64EncodeWrapped, TooSmallABufferWritesNothingAndKeepsTheCount) {
    // 55 bytes make 19 groups, 76 characters plus one CR LF. A length of 77 is one short, so the
    // call fails, leaves the count at 77 and the buffer all '#'.
    const auto input = bytesOfLength(55);  // needs 78
    std::string output(78, '#');
    std::size_t length = 77;
    EXPECT_FALSE(Base64EncodeWrapped(input.data(), input.size(), output.data(), &length));
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(output, std::string(78, '#'));

    length = 78;
    EXPECT_TRUE(Base64EncodeWrapped(input.data(), input.size(), output.data(), &length));
    EXPECT_EQ(length, 78u);
}

TEST(Base64EncodeWrapped, WritesNothingPastTheText) {
    const auto input = bytesOfLength(4);
    std::string output(16, '#');
    std::size_t length = output.size();
    ASSERT_TRUE(Base64EncodeWrapped(input.data(), input.size(), output.data(), &length));
    // 4 bytes make one full group and one padded group, 8 characters. The 8 '#' after them must
    // stay untouched.
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(output.substr(8), std::string(8, '#'));  // not terminated, nothing after
}
