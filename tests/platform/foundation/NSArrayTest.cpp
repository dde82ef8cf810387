/*
 * Tests NSArray::objectAtIndex on a Value::Array. It returns a reference to the stored element,
 * and for a bad index it raises NSRangeException with a reason that names the index and either the
 * valid range or an empty array.
 */
#include "platform/foundation/NSArray.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSException.h"

TEST(NSArray, ObjectAtIndexGivesTheElementOrRaisesARangeException) {
    const Value::Array two{Value("a"), Value(2)};
    EXPECT_EQ(NSArray::objectAtIndex(two, 0), Value("a"));
    EXPECT_EQ(&NSArray::objectAtIndex(two, 1), &two[1]) << "the element itself, not a copy";

    struct Case {
        const char* name;
        Value::Array array;
        std::size_t index;
        const char* reason;
    };
    const std::array cases{
        Case{"empty array", {}, 0, "objectAtIndex: index 0 beyond bounds for empty array"},
        Case{"just past the end", two, 2, "objectAtIndex: index 2 beyond bounds [0 .. 1]"},
        Case{"far past the end", two, SIZE_MAX, "objectAtIndex: index 18446744073709551615 beyond bounds [0 .. 1]"},
    };
    // The SIZE_MAX row checks that the index is printed in full as an unsigned number, with the
    // bounds shown as [0 .. count-1].
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            NSArray::objectAtIndex(row.array, row.index);
            ADD_FAILURE() << "a missing element must raise";
        } catch (const NSException& exception) {
            EXPECT_EQ(exception.name(), NSRangeException);
            EXPECT_EQ(exception.reason(), row.reason);
        }
    }
}
