/*
 * Tests that what CWRecordWriter writes is read back by CWRecordReader, and how the reader treats
 * bad input. The helper written runs writer calls against a temporary file, flushes, and returns
 * the file's bytes. recordOfLines builds a record of a chosen line count from those calls. The
 * tests check the exact header bytes and the round trip of each kind of value. They also check
 * that the reader drops only an overlong member, accepts missing commas, replaces bad UTF-8, and
 * counts a record valid only at exactly 21 lines.
 */
#include "crash/CWRecordWriter.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "crash/CWRecordReader.h"

namespace {

// Runs `write` against a writer on a pipe-free temporary file and returns the bytes.
std::string written(const std::function<void(CWRecordWriter*)>& write) {
    FILE* file = std::tmpfile();
    CWRecordWriter writer;
    // The writer works on the file descriptor, not on the FILE, so reading back goes through the
    // same open file.
    CWRecordWriterInit(&writer, ::fileno(file));
    write(&writer);
    // Bytes the writer still holds reach the file only on flush, so this comes before the rewind
    // and reads.
    CWRecordWriterFlush(&writer);
    std::string bytes;
    std::rewind(file);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

// A whole record with `lines` lines: the header and then simple lines.
std::string recordOfLines(int lines) {
    // The header is the first line, so the loop adds lines - 1 more: for 21 that is the header
    // plus line1 to line20.
    return written([lines](CWRecordWriter* w) {
        CWRecordWriterWriteHeader(w);
        for (int i = 1; i < lines; ++i) {
            CWRecordWriterBeginLine(w, ("line" + std::to_string(i)).c_str());
            CWRecordWriterOpenObject(w);
            CWRecordWriterMemberUnsigned(w, "n", static_cast<uint64_t>(i));
            CWRecordWriterCloseObject(w);
            CWRecordWriterEndLine(w);
        }
    });
}

}  // namespace

TEST(CWRecordWriter, HeaderLineIsExact) {
    // expected_lines 21 is the line count the reader's isValid checks against.
    EXPECT_EQ(written(CWRecordWriterWriteHeader), "{\"schema\":{\"version\":1,\"expected_lines\":21}}\n");
}

TEST(CWRecordWriter, EveryLineKindReadsBack) {
    struct Case {
        const char* name;
        std::function<void(CWRecordWriter*)> write;
        const char* key;
        Value expected;
    };
    // The longest string kept: 10239 bytes; one byte more loses the member (see
    // OverlongStringLosesOnlyItsMember).
    const std::string longest(10239, 'x');
    const std::array cases{
        Case{"unsigned integers of all 20 digits",
             [](CWRecordWriter* w) {
                 CWRecordWriterBeginLine(w, "numbers");
                 CWRecordWriterOpenObject(w);
                 CWRecordWriterMemberUnsigned(w, "zero", 0);
                 CWRecordWriterMemberUnsigned(w, "largest", UINT64_MAX);
                 // Read back as the unsigned 64-bit pattern of -6, that is 18446744073709551610,
                 // as the expected value below encodes.
                 CWRecordWriterMemberSigned(w, "negative", -6);
                 CWRecordWriterCloseObject(w);
                 CWRecordWriterEndLine(w);
             },
             "numbers",
             Value::dictionary({{"zero", Value(0)},
                                {"largest", Value(static_cast<unsigned long long>(UINT64_MAX))},
                                {"negative", Value(static_cast<unsigned long long>(-6LL))}})},
        Case{"booleans: only 1 is true",
             [](CWRecordWriter* w) {
                 CWRecordWriterBeginLine(w, "flags");
                 CWRecordWriterOpenObject(w);
                 CWRecordWriterMemberBool(w, "one", 1);
                 // 2 is nonzero yet reads as false: the writer writes true only for 1.
                 CWRecordWriterMemberBool(w, "two", 2);
                 CWRecordWriterMemberBool(w, "zero", 0);
                 CWRecordWriterCloseObject(w);
                 CWRecordWriterEndLine(w);
             },
             "flags", Value::dictionary({{"one", Value(true)}, {"two", Value(false)}, {"zero", Value(false)}})},
        Case{"strings keep quotes, backslashes and control bytes",
             [](CWRecordWriter* w) {
                 CWRecordWriterBeginLine(w, "texts");
                 CWRecordWriterOpenObject(w);
                 CWRecordWriterMemberString(w, "quoted", "say \"hi\"\\ now\nnext\tline\x01");
                 // A null string is written as the text "(null)", the form CWCrashFileTest sees
                 // for a user identifier that was never set.
                 CWRecordWriterMemberString(w, "missing", nullptr);
                 // A valid two-byte UTF-8 sequence passes through unchanged.
                 CWRecordWriterMemberString(w, "utf8", "zo\xC3\xAB");
                 CWRecordWriterCloseObject(w);
                 CWRecordWriterEndLine(w);
             },
             "texts",
             Value::dictionary({{"quoted", Value("say \"hi\"\\ now\nnext\tline\x01")},
                                {"missing", Value("(null)")},
                                {"utf8", Value("zo\xC3\xAB")}})},
        Case{"arrays of strings and of frame objects, empty ones between siblings",
             [](CWRecordWriter* w) {
                 CWRecordWriterBeginLine(w, "threads");
                 CWRecordWriterOpenObject(w);
                 CWRecordWriterKey(w, "threads");
                 CWRecordWriterOpenArray(w);
                 // An empty array followed by a sibling array checks the separator between them
                 // after nothing was written inside.
                 CWRecordWriterOpenArray(w);
                 CWRecordWriterCloseArray(w);
                 CWRecordWriterOpenArray(w);
                 CWRecordWriterOpenObject(w);
                 CWRecordWriterMemberUnsigned(w, "address", 4096);
                 CWRecordWriterCloseObject(w);
                 CWRecordWriterCloseArray(w);
                 CWRecordWriterCloseArray(w);
                 CWRecordWriterKey(w, "names");
                 CWRecordWriterOpenArray(w);
                 CWRecordWriterElementString(w, "main");
                 CWRecordWriterElementString(w, "");
                 CWRecordWriterCloseArray(w);
                 CWRecordWriterKey(w, "empty");
                 // An empty object followed by a plain member checks the same separator rule for
                 // objects.
                 CWRecordWriterOpenObject(w);
                 CWRecordWriterCloseObject(w);
                 CWRecordWriterMemberUnsigned(w, "after", 1);
                 CWRecordWriterCloseObject(w);
                 CWRecordWriterEndLine(w);
             },
             "threads",
             Value::dictionary({{"threads", Value::array({Value::array(), Value::array({Value::dictionary(
                                                                             {{"address", Value(4096)}})})})},
                                {"names", Value::array({Value("main"), Value("")})},
                                {"empty", Value::dictionary()},
                                {"after", Value(1)}})},
        Case{"a top-level array line",
             [](CWRecordWriter* w) {
                 // A line's value may be an array, not only an object.
                 CWRecordWriterBeginLine(w, "external_process_info");
                 CWRecordWriterOpenArray(w);
                 CWRecordWriterCloseArray(w);
                 CWRecordWriterEndLine(w);
             },
             "external_process_info", Value::array()},
        Case{"an empty object line",
             [](CWRecordWriter* w) {
                 CWRecordWriterBeginLine(w, "user");
                 CWRecordWriterOpenObject(w);
                 CWRecordWriterCloseObject(w);
                 CWRecordWriterEndLine(w);
             },
             "user", Value::dictionary()},
        Case{"a string of the longest length the reader keeps",
             [&longest](CWRecordWriter* w) {
                 CWRecordWriterBeginLine(w, "long");
                 CWRecordWriterOpenObject(w);
                 CWRecordWriterMemberString(w, "text", longest.c_str());
                 CWRecordWriterCloseObject(w);
                 CWRecordWriterEndLine(w);
             },
             "long", Value::dictionary({{"text", Value(longest)}})},
        Case{"a member name that needs escaping",
             [](CWRecordWriter* w) {
                 CWRecordWriterBeginLine(w, "custom_attributes");
                 CWRecordWriterOpenObject(w);
                 // The key is escaped too. ElementString right after a key writes that key's
                 // value, making a member.
                 CWRecordWriterKey(w, "a \"key\"\n");
                 CWRecordWriterElementString(w, "v");
                 CWRecordWriterCloseObject(w);
                 CWRecordWriterEndLine(w);
             },
             "custom_attributes", Value::dictionary({{"a \"key\"\n", Value("v")}})},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::string bytes = written(row.write);
        // Only EndLine writes a newline, so each case must be exactly one line.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1) << bytes;
        Value record = CWRecordReader::parseBytes(bytes);
        // The reader adds file_lines, its own count of the lines it read.
        EXPECT_EQ(record["file_lines"].integerValue(), 1);
        EXPECT_EQ(record[row.key], row.expected) << bytes;
    }
}

TEST(CWRecordReader, OverlongStringLosesOnlyItsMember) {
    // 10240 x's, one more than the longest kept string.
    std::string line = "{\"long\":{\"text\":\"" + std::string(10240, 'x') + "\",\"after\":2}}\n";
    Value record = CWRecordReader::parseBytes(line);
    // The overlong member alone is dropped; its sibling and the line itself survive.
    EXPECT_EQ(record["long"], Value::dictionary({{"after", Value(2)}}));
    EXPECT_EQ(record["file_lines"].integerValue(), 1);
}

TEST(CWRecordReader, AcceptsMissingCommasAndRejectsBadText) {
    // The first line leaves out the commas between members and between elements. The second holds
    // a lone lead byte, \xC3, with no continuation byte.
    Value record = CWRecordReader::parseBytes("{\"a\":{\"x\":1\"y\":[\"p\"\"q\"]}}\n{\"b\":{\"t\":\"\xC3\"}}\n");
    EXPECT_EQ(record["a"]["x"].integerValue(), 1);
    EXPECT_EQ(record["a"]["y"], Value::array({Value("p"), Value("q")}));
    // Bad UTF-8 replaces only that value with a marker text; the member and its line are kept.
    EXPECT_EQ(record["b"]["t"].stringValue(), "(invalid UTF8)");
    EXPECT_EQ(record["file_lines"].integerValue(), 2);
}

TEST(CWRecordReader, OnlyAWholeRecordIsValid) {
    struct Case {
        const char* name;
        int lines;
        bool valid;
    };
    const std::array cases{
        Case{"all 21 lines", 21, true},
        Case{"a line missing", 20, false},
        Case{"an extra line", 22, false},
        Case{"only the header", 1, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Value record = CWRecordReader::parseBytes(recordOfLines(row.lines));
        EXPECT_EQ(record["file_lines"].integerValue(), row.lines);
        EXPECT_EQ(CWRecordReader::isValid(record), row.valid);
    }
    // A record cut short in the middle of a line.
    std::string cut = recordOfLines(21);
    // Cutting 10 bytes removes the last newline and the end of the last line's text.
    cut.resize(cut.size() - 10);
    EXPECT_FALSE(CWRecordReader::isValid(CWRecordReader::parseBytes(cut)));
    // No file at all.
    EXPECT_FALSE(CWRecordReader::isValid(CWRecordReader::parse("/nonexistent/record.clsrecord")));
}
