/*
 * Checks the stack-trace helpers behind exception hits. symbolFromStackFrame takes the symbol out
 * of one frame line. exceptionDescription joins the exception name with the symbols of a stack and
 * cuts the text to a maximum length. currentCallStackSymbols supplies real frames for the last
 * test. Each table row runs under SCOPED_TRACE, so a failure names its row.
 */
#include "analytics/MTExceptionParser.h"

#include <gtest/gtest.h>

#include <array>

TEST(MTExceptionParser, SymbolsComeFromStackFrameLines) {
    struct Row {
        const char* name;
        const char* line;
        std::optional<std::string> symbol;
    };
    // A frame line is index, image, address, symbol and "+ offset". The rows expect a bracketed
    // selector to stay whole despite its inner space, and tabs and extra spaces to be ignored. A
    // line with no symbol part gives nullopt, and so does the NSException raising frame.
    const std::array<Row, 6> rows{{
        {"plain function", "4   Quindara        0x0000000100012345 main + 52", "main"},
        {"method", "3   Quindara        0x00000001000abcde -[QDCardList loadPage:] + 120", "-[QDCardList loadPage:]"},
        {"class method", "5   Quindara  0x01 +[MTMetrics sharedInstance] + 8", "+[MTMetrics sharedInstance]"},
        {"exception machinery", "1   CoreFoundation  0x01 +[NSException raise:format:] + 0", std::nullopt},
        {"too short", "6   libdyld.dylib   0x0000000100001000", std::nullopt},
        {"extra white space", "  7\t\tQuindara   0x02    start   +   1 ", "start"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MTExceptionParser::symbolFromStackFrame(row.line), row.symbol);
    }
}

TEST(MTExceptionParser, DescriptionsListTheTraceAndAreCut) {
    const std::vector<std::string> stack = {
        "0   CoreFoundation  0x01 __exceptionPreprocess + 1",
        "1   libobjc.A.dylib 0x02 objc_exception_throw + 2",
        "2   CoreFoundation  0x03 +[NSException raise:format:] + 3",
        "3   Quindara        0x04 -[QDCardList loadPage:] + 4",
        "4   Quindara        0x05 main + 5",
    };
    struct Row {
        const char* name;
        std::vector<std::string> stack;
        std::size_t maxLength;
        const char* expected;
    };
    // A maxLength of 0 leaves the text uncut, and a stack left with no app symbols gives just the
    // name. In "cut inside a symbol", "NSRangeException" is 16 characters and "\nTrace:\n" is 8
    // more, reaching 24. The remaining 6 characters of the 30 are "-[QDCa".
    const std::array<Row, 5> rows{{
        {"full trace", stack, 0, "NSRangeException\nTrace:\n-[QDCardList loadPage:]\nmain"},
        {"short stack has no trace", {stack[0], stack[1]}, 0, "NSRangeException"},
        {"stack of machinery only", {stack[0], stack[1], stack[2]}, 0, "NSRangeException"},
        {"cut inside a symbol", stack, 30, "NSRangeException\nTrace:\n-[QDCa"},
        {"cut inside the name", stack, 5, "NSRan"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MTExceptionParser::exceptionDescription("NSRangeException", row.stack, row.maxLength), row.expected);
    }
}

TEST(MTExceptionParser, LongTracesAreCutTo150Characters) {
    // The rows above and this test expect the first two frames to be left out. After them come
    // twenty symbols of about 26 characters each, far more than 150, so the text must stop at
    // exactly 150 and still begin with the first kept symbol.
    std::vector<std::string> stack(2, "0 x 0x0 frame + 0");
    for (int i = 0; i < 20; ++i) stack.push_back("9   Quindara  0x0 symbol_with_a_long_name_" + std::to_string(i) + " + 1");
    std::string text = MTExceptionParser::exceptionDescription("E", stack, 150);
    EXPECT_EQ(text.size(), 150u);
    // rfind with position 0 can only match at the start, so this is a starts-with check.
    EXPECT_EQ(text.rfind("E\nTrace:\nsymbol_with_a_long_name_0\n", 0), 0u);
}

TEST(MTExceptionParser, OwnCallStackReadsAsFrames) {
    auto stack = MTExceptionParser::currentCallStackSymbols();
    // A real stack must hold more frames than the two that are left out, so that a Trace section
    // appears.
    ASSERT_GE(stack.size(), 3u);
    std::string description = MTExceptionParser::exceptionDescription("Name", stack, 0);
    EXPECT_NE(description.find("\nTrace:\n"), std::string::npos);
}
