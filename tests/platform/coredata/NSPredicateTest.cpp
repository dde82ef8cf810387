/*
 * Tests that format strings parse into predicates, print back in a canonical form, evaluate
 * against managed objects from a small catalogue model, and raise NSException when they are
 * malformed. The fixture creates one service and one favourite that links to it, and each
 * evaluation row picks which of the two to test. The table-driven tests loop their rows under
 * SCOPED_TRACE, so a failure names the row that broke. A parse error raises from
 * predicateWithFormat itself, while an unknown key raises only when the predicate is evaluated.
 */
#include "platform/coredata/NSPredicate.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSException.h"
#include "tests/platform/coredata/CatalogueModel.h"

namespace {

class NSPredicateTest : public ::testing::Test {
protected:
    CatalogueStack stack;
    // Members are initialised in declaration order, so stack must come before service, and service
    // before favourite, which takes it as an argument. The evaluation rows expect Code "resume",
    // SupportsImageSharing true, an accented Name, and no Image or Rating on this object.
    std::shared_ptr<NSManagedObject> service = stack.addService("Résumé Share", "resume", true);
    // The rows expect this favourite's UserOrder to be 3 and its ParentService to be the service
    // above.
    std::shared_ptr<NSManagedObject> favourite = stack.addFavourite(service, 3);
};

}  // namespace

TEST_F(NSPredicateTest, FormatsReadAsThePlatformWritesThem) {
    struct Row {
        const char* name;
        const char* format;
        std::vector<Value> arguments;
        const char* printed;
    };
    // The canonical form quotes text, spells && and || as AND and OR, and drops parentheses around
    // a lone comparison or after NOT. It keeps them where a compound of another operator is nested
    // inside.
    const std::array<Row, 9> rows{{
        {"key and value arguments", "%K == %@", {"Code", "mail"}, "Code == \"mail\""},
        {"literal key", "Code == %@", {"mail"}, "Code == \"mail\""},
        {"parenthesised number", "(DirtyBit == 1)", {}, "DirtyBit == 1"},
        {"joined key arguments", "%K.%K == %d", {"ParentService", "SupportsImageSharing", 1},
         "ParentService.SupportsImageSharing == 1"},
        {"and of two", "%K == %d && %K == %d", {"A", 1, "B", 0}, "A == 1 AND B == 0"},
        {"or of string operators", "Name BEGINSWITH %@ || Name BEGINSWITH %@", {"a", "A"},
         "Name BEGINSWITH \"a\" OR Name BEGINSWITH \"A\""},
        {"options", "Name CONTAINS[cd] %@", {"x"}, "Name CONTAINS[cd] \"x\""},
        {"not and nil", "NOT (a < 3) or b != nil", {}, "NOT a < 3 OR b != nil"},
        {"nested compound keeps grouping", "a == 1 AND (b == 2 OR c == 3)", {}, "a == 1 AND (b == 2 OR c == 3)"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSPredicate::predicateWithFormat(row.format, row.arguments)->predicateFormat(), row.printed);
    }
}

TEST_F(NSPredicateTest, EvaluatesComparisonsOnObjects) {
    struct Row {
        const char* name;
        const char* format;
        std::vector<Value> arguments;
        bool onFavourite;
        bool expected;
    };
    // Rows on the service cover missing values: Image and Rating are unset, so "== nil" and "!= 0"
    // hold, while "== 0" and any ordering are false. The last row shows that a text argument never
    // orders against a number.
    const std::array<Row, 20> rows{{
        {"equal text", "Code == %@", {"resume"}, false, true},
        {"other text", "Code == %@", {"Resume"}, false, false},
        {"case-insensitive equality", "Code ==[c] %@", {"RESUME"}, false, true},
        {"boolean against number", "SupportsImageSharing == 1", {}, false, true},
        {"boolean against YES", "SupportsImageSharing == YES", {}, false, true},
        {"missing value equals nil", "Image == nil", {}, false, true},
        {"missing value is not equal to a number", "Rating == 0", {}, false, false},
        {"missing value differs from a number", "Rating != 0", {}, false, true},
        {"ordering with a missing value is false", "Rating < 5", {}, false, false},
        {"begins with is case-sensitive", "Name BEGINSWITH %@", {"rés"}, false, false},
        {"begins with, case folded", "Name BEGINSWITH[c] %@", {"rés"}, false, true},
        {"contains ignoring case and accents", "Name CONTAINS[cd] %@", {"resume"}, false, true},
        {"contains without options keeps accents", "Name CONTAINS %@", {"Resume"}, false, false},
        {"ends with", "Name ENDSWITH %@", {"Share"}, false, true},
        {"through a link", "%K.%K == %d", {"ParentService", "SupportsImageSharing", 1}, true, true},
        {"link equals object", "%K == %@", {"ParentService", Value()}, true, false},
        {"integer ordering", "UserOrder >= 3 AND UserOrder < 4", {}, true, true},
        {"not", "NOT UserOrder == 3", {}, true, false},
        {"or", "UserOrder == 1 OR UserOrder == 3", {}, true, true},
        {"text never orders against a number", "UserOrder > %@", {"1"}, true, false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto predicate = NSPredicate::predicateWithFormat(row.format, row.arguments);
        // onFavourite picks the object each row is evaluated on, because only the favourite has
        // UserOrder and ParentService.
        EXPECT_EQ(predicate->evaluateWithObject(row.onFavourite ? favourite : service), row.expected);
    }
    // This is the "link equals object" row again with the service itself as the argument, so a
    // to-one link compares equal to the object it points at rather than to an empty Value.
    EXPECT_TRUE(NSPredicate::predicateWithFormat("%K == %@", {"ParentService", Value(service)})
                    ->evaluateWithObject(favourite));
}

TEST_F(NSPredicateTest, MalformedFormatsRaise) {
    struct Row {
        const char* name;
        const char* format;
        std::vector<Value> arguments;
    };
    // Every row fails during parsing, including a missing argument and a %K or %d given the wrong
    // kind of value, so no predicate object is ever built.
    const std::array<Row, 7> rows{{
        {"missing argument", "%K == %@", {"Code"}},
        {"key argument not text", "%K == 1", {2}},
        {"number specifier with text", "a == %d", {"one"}},
        {"unterminated text", "a == \"open", {}},
        {"no operator", "a b", {}},
        {"unbalanced parenthesis", "(a == 1", {}},
        {"unknown option", "a CONTAINS[x] \"b\"", {}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(NSPredicate::predicateWithFormat(row.format, row.arguments), NSException);
    }
}

TEST_F(NSPredicateTest, UnknownKeyRaisesWhenEvaluated) {
    // Parsing accepts any key name; "Colour" is only looked up, and fails, when evaluateWithObject
    // reads it from the service.
    auto predicate = NSPredicate::predicateWithFormat("Colour == 1");
    EXPECT_THROW(predicate->evaluateWithObject(service), NSException);
}
