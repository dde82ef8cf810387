/*
 * Tests the type-encoding parser. ObjCTypeLayout reports the size, alignment and number of
 * characters of one type, and refuses malformed or endlessly nested input. Quoted class names and
 * qualifiers are ignored when types are compared. NSMethodSignature reads a whole method encoding
 * with or without frame offsets. The expected layouts assume 8-byte pointers and a 4-byte long.
 */
#include "platform/runtime/TypeEncoding.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/foundation/NSException.h"
#include "platform/runtime/NSMethodSignature.h"

TEST(TypeEncoding, LayoutsOfThisMachine) {
    struct Row {
        const char* name;
        const char* type;
        std::size_t size;
        std::size_t alignment;
        std::size_t length;
    };
    // The last column counts the characters one type consumes. For example, "{_NSRange=QQ}" is 13,
    // and "rn*" is 3 because its qualifiers are read along with the '*'. In "{Pair=cq}" the char
    // is padded to 8 bytes so the long long stays aligned, which gives a size of 16.
    const std::array<Row, 14> rows{{
        {"signed char", "c", 1, 1, 1},
        {"32-bit long keeps its letter", "l", 4, 4, 1},
        {"64-bit integer", "q", 8, 8, 1},
        {"double", "d", 8, 8, 1},
        {"C string", "*", 8, 8, 1},
        {"object with class name", "@\"NSCache\"", 8, 8, 10},
        {"block", "@?", 8, 8, 2},
        {"pointer to an undescribed structure", "^{Value}", 8, 8, 8},
        {"rectangle of doubles", "{CGRect={CGPoint=dd}{CGSize=dd}}", 32, 8, 32},
        {"range", "{_NSRange=QQ}", 16, 8, 13},
        {"padded structure", "{Pair=cq}", 16, 8, 9},
        {"anonymous structure", "{?=ci}", 8, 4, 6},
        {"array", "[4i]", 16, 4, 4},
        {"qualified type", "rn*", 8, 8, 3},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::size_t size = 0, alignment = 0, length = 0;
        ASSERT_TRUE(ObjCTypeLayout(row.type, &size, &alignment, &length));
        EXPECT_EQ(size, row.size);
        EXPECT_EQ(alignment, row.alignment);
        EXPECT_EQ(length, row.length);
    }
}

TEST(TypeEncoding, MalformedTypesAreRefused) {
    // "{Value}" names a structure without its fields, so no size can be given. Behind a pointer,
    // as "^{Value}" in the table above, it is accepted. The last case has an array count too large
    // to hold.
    for (const char* type : {"", "{CGRect=dd", "[4", "@\"Unclosed", "{Value}", "z", "b0", "[99999999999999999999i]"}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(ObjCTypeLayout(type, nullptr, nullptr, nullptr));
    }
    std::size_t size = 0, alignment = 0;
    // The same kind of fault that ObjCTypeLayout reports as false makes NSGetSizeAndAlignment
    // throw.
    EXPECT_THROW(NSGetSizeAndAlignment("{Broken", &size, &alignment), NSException);
    // Nesting without end is refused rather than followed.
    EXPECT_FALSE(ObjCTypeLayout(std::string(10000, '^') + "i", nullptr, nullptr, nullptr));
}

TEST(TypeEncoding, QuotedClassNamesAndQualifiersDoNotChangeASlot) {
    EXPECT_EQ(ObjCTypesWithoutQuotedNames("B@\"NSCache\"@:@\"NSURLConnection\""), "B@@:@");
    EXPECT_TRUE(ObjCTypesMatch("@\"NSCache\"", "@"));
    EXPECT_TRUE(ObjCTypesMatch("r*", "*"));
    EXPECT_FALSE(ObjCTypesMatch("@", "@?"));
    EXPECT_FALSE(ObjCTypesMatch("i", "q"));
}

TEST(NSMethodSignature, ReadsTypesWithOrWithoutFrameOffsets) {
    auto plain = NSMethodSignature::signatureWithObjCTypes("B@:@q");
    auto offsets = NSMethodSignature::signatureWithObjCTypes("B32@0:8@\"NSCache\"16q24");
    ASSERT_TRUE(plain && offsets);
    // The quoted class name does not change the '@' slot, so the two signatures are equal.
    EXPECT_TRUE(plain->isEqual(*NSMethodSignature::signatureWithObjCTypes("B@:@\"Other\"q")));
    for (const auto& signature : {plain, offsets}) {
        EXPECT_EQ(signature->numberOfArguments(), 4u);
        EXPECT_EQ(signature->methodReturnType(), "B");
        EXPECT_EQ(signature->methodReturnLength(), 1u);
        EXPECT_EQ(signature->getArgumentTypeAtIndex(1), ":");
        EXPECT_EQ(signature->getArgumentTypeAtIndex(2), "@");
        // Both give 32. The offset form states it up front. For the plain form it equals four
        // 8-byte slots: self, the selector, the object and the long.
        EXPECT_EQ(signature->frameLength(), 32u);
    }
    // Index 4 is one past the last of the four arguments.
    EXPECT_THROW(plain->getArgumentTypeAtIndex(4), NSException);
    EXPECT_EQ(NSMethodSignature::signatureWithObjCTypes("v@:v"), nullptr);  // a void argument
    EXPECT_EQ(NSMethodSignature::signatureWithObjCTypes("v@:{Broken"), nullptr);
    EXPECT_EQ(NSMethodSignature::signatureWithObjCTypes(""), nullptr);
}
