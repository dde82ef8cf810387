/*
 * Table-driven check that NSStringEscaping::escape percent-encodes every byte except letters,
 * digits and the marks ' - _ . ~ *, using upper-case hex. A space becomes %20, so "a b" gives
 * "a%20b". SCOPED_TRACE adds each row's name to any failure.
 */
#include "common/NSString+Escaping.h"

#include <gtest/gtest.h>

#include <array>

TEST(NSStringEscaping, EscapesEverythingButLettersDigitsAndAFewMarks) {
    struct Row {
        const char* name;
        const char* text;
        const char* expected;
    };
    // The two latin-1 rows expect one escape per character, but the mixed row expects the UTF-8
    // bytes of both its characters. So the text is encoded as a whole string, not one character at
    // a time.
    const std::array<Row, 11> rows{{
        {"plain word", "Food", "Food"},
        {"blank", "a b", "a%20b"},
        {"reserved marks", "!\"();:@&=+$,/?%#[]", "%21%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"marks that stay", "it's-a_b.c~*", "it's-a_b.c~*"},
        {"marks never legal in a url", "<>\\^`{|}", "%3C%3E%5C%5E%60%7B%7C%7D"},
        {"control characters", "a\tb\n", "a%09b%0A"},
        {"latin-1 letter as one byte", "caf\xc3\xa9", "caf%E9"},
        {"right single quotation mark outside latin-1", "it\xe2\x80\x99s", "it%E2%80%99s"},
        {"euro sign outside latin-1", "5\xe2\x82\xac", "5%E2%82%AC"},
        {"empty", "", ""},
        {"latin-1 and other characters together, all as utf-8", "\xc3\xa9\xe2\x82\xac", "%C3%A9%E2%82%AC"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSStringEscaping::escape(row.text), row.expected);
    }
}
