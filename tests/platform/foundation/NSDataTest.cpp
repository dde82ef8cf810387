/*
 * Encodes byte strings to base64 with padding, with and without line breaks, decodes the text back
 * to the same bytes, and checks that decoding refuses text that is not valid base64 unless told to
 * skip unknown characters.
 */
#include "platform/foundation/NSData.h"

#include <gtest/gtest.h>

#include <array>

namespace {
// Joins times copies of text. Zero or fewer copies give an empty string.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}
}  // namespace

TEST(NSData, Base64EncodesWithPaddingAndOptionalLineBreaks) {
    struct Row {
        const char* name;
        std::string bytes;
        NSDataBase64EncodingOptions options;
        std::string text;
    };
    // Sixty 'x' bytes make 20 groups of "eHh4", 80 characters in all. The 64-character option
    // breaks after 16 groups, leaves 4 groups on the last line and adds no trailing break. The
    // break is CR LF unless line-feed-only is also set.
    const std::array<Row, 7> rows{{
        {"empty", "", 0, ""},
        {"one byte", "a", 0, "YQ=="},
        {"two bytes", "ab", 0, "YWI="},
        {"three bytes", "abc", 0, "YWJj"},
        {"user and password", "user:p\xC3\xA4ss", 0, "dXNlcjpww6Rzcw=="},
        {"64-character lines end in CR LF", std::string(60, 'x'), NSDataBase64Encoding64CharacterLineLength,
         repeated("eHh4", 16) + "\r\n" + repeated("eHh4", 4)},
        {"line feed only", std::string(60, 'x'),
         NSDataBase64Encoding64CharacterLineLength | NSDataBase64EncodingEndLineWithLineFeed,
         repeated("eHh4", 16) + "\n" + repeated("eHh4", 4)},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NSData data = NSData::fromString(row.bytes);
        EXPECT_EQ(data.base64EncodedStringWithOptions(row.options), row.text);
        // Skipping unknown characters lets the line breaks through, so every row decodes back to
        // its original bytes.
        EXPECT_EQ(NSData::dataWithBase64EncodedString(row.text, NSDataBase64DecodingIgnoreUnknownCharacters), data);
    }
}

TEST(NSData, Base64DecodingRefusesWhatIsNotBase64) {
    struct Row {
        const char* text;
        NSDataBase64DecodingOptions options;
        bool valid;
    };
    // The last row is a complete group followed by padding that belongs to no group.
    const std::array<Row, 9> rows{{
        {"YWJj", 0, true},
        {"YWI=", 0, true},
        {"YWI", 0, false},           // missing padding
        {"YW==YWJj", 0, false},      // data after padding
        {"Y===", 0, false},          // too much padding
        {"YW Jj", 0, false},         // blank without the option
        {"YW Jj", NSDataBase64DecodingIgnoreUnknownCharacters, true},
        {"YW\r\nJj", NSDataBase64DecodingIgnoreUnknownCharacters, true},
        {"YWJj====", 0, false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Decoding gives an empty optional when it refuses the text.
        EXPECT_EQ(NSData::dataWithBase64EncodedString(row.text, row.options).has_value(), row.valid);
    }
}
