/*
 * Checks wrapping a runtime block as the implementation of a method signature. create compares the
 * block's own signature with the method's, refuses mismatches and fills an optional reason.
 * invokeUsingInvocation then takes the arguments from an invocation of that method, calls the
 * block and writes its result back. The wrapper can also be filled and run directly, with retained
 * arguments, cleared arguments and a stored result.
 */
#include "networking/blocks/BDBlockInvocation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/runtime/NSInvocation.h"

namespace {

class Named : public NSObject {
public:
    explicit Named(std::string name) : name(std::move(name)) {}
    std::string name;
};

// A structure of a shape the invocation has no prebuilt descriptor for.
struct Mixed {
    char tag;
    double weight;
    int count;
};

// Builds an empty invocation for a method with the given type encoding.
std::shared_ptr<NSInvocation> invocationFor(const char* types) {
    return NSInvocation::invocationWithMethodSignature(NSMethodSignature::signatureWithObjCTypes(types));
}

}  // namespace

// Supplies the type encoding for Mixed, which makeRuntimeBlock needs to describe a block that
// takes it. The encoding lists the char, double and int fields in order.
template <>
struct ObjCTypeEncoding<Mixed> {
    static std::string text() { return "{Mixed=cdi}"; }
};

TEST(BDBlockInvocation, CallsTheBlockWithObjectIntegerRectangleAndCStringArguments) {
    std::string seen;
    auto block = makeRuntimeBlock<long(Named*, long, CGRect, const char*)>(
        [&](Named* named, long number, CGRect rect, const char* text) {
            seen = named->name + " " + std::to_string(number) + " " + std::to_string(rect.size.width) + " " + text;
            return number * 2 + static_cast<long>(rect.origin.x + rect.origin.y + rect.size.height);
        });
    // Method arguments 0 and 1 are the receiver and the selector, so the block's four parameters
    // map to invocation arguments 2 to 5.
    auto method = NSMethodSignature::signatureWithObjCTypes("q@:@q{CGRect={CGPoint=dd}{CGSize=dd}}*");
    auto invocation = BDBlockInvocation::create(block, method);
    ASSERT_NE(invocation, nullptr);
    // The long result needs eight bytes of return storage.
    EXPECT_EQ(invocation->returnLength(), 8u);

    auto message = NSInvocation::invocationWithMethodSignature(method);
    auto named = std::make_shared<Named>("card");
    NSObject* object = named.get();
    long number = 21;
    CGRect rect = CGRectMake(1, 2, 300.5, 4);
    const char* text = "title";
    message->setArgument(&object, 2);
    message->setArgument(&number, 3);
    message->setArgument(&rect, 4);
    message->setArgument(&text, 5);

    ASSERT_TRUE(invocation->invokeUsingInvocation(*message));
    EXPECT_EQ(seen, "card 21 300.500000 title");
    long answer = 0;
    message->getReturnValue(&answer);
    // 21 * 2 = 42, plus origin 1 + 2 and height 4, giving 7 more.
    EXPECT_EQ(answer, 42 + 7);
}

TEST(BDBlockInvocation, BoolResultsAndStructuresOfOtherShapes) {
    auto block = makeRuntimeBlock<bool(NSObject*, Mixed)>(
        [](NSObject*, Mixed mixed) { return mixed.tag == 'x' && mixed.weight == 2.5 && mixed.count == 7; });
    auto method = NSMethodSignature::signatureWithObjCTypes("B@:@{Mixed=cdi}");
    auto invocation = BDBlockInvocation::create(block, method);
    ASSERT_NE(invocation, nullptr);
    auto message = NSInvocation::invocationWithMethodSignature(method);
    Mixed mixed{'x', 2.5, 7};
    // Only the structure is set. The object argument stays null, which the block ignores.
    message->setArgument(&mixed, 3);
    ASSERT_TRUE(invocation->invokeUsingInvocation(*message));
    bool answer = false;
    message->getReturnValue(&answer);
    EXPECT_TRUE(answer);
}

TEST(BDBlockInvocation, MismatchedMissingOrUnpassableSignaturesAreRefused) {
    struct Row {
        const char* name;
        std::shared_ptr<RuntimeBlock> block;
        const char* method;
    };
    // Unary plus turns the capture-less lambda into a plain function pointer. The raw blocks below
    // use it as a callable that carries only a hand-written signature string.
    static auto rawInvoke = +[] {};
    const std::array<Row, 6> rows{{
        {"integer where the method passes an object", makeRuntimeBlock<void(long)>([](long) {}), "v@:@"},
        {"one argument too many", makeRuntimeBlock<void(NSObject*, long)>([](NSObject*, long) {}), "v@:@"},
        {"wrong result", makeRuntimeBlock<long(NSObject*)>([](NSObject*) { return 0L; }), "B@:@"},
        {"no signature", std::make_shared<RuntimeBlock>(rawInvoke, ""), "v@:@"},
        {"a union cannot be passed", std::make_shared<RuntimeBlock>(rawInvoke, "v@?(U=if)"), "v@:(U=if)"},
        {"malformed signature", std::make_shared<RuntimeBlock>(rawInvoke, "v@?{Broken"), "v@:@"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string why;
        EXPECT_EQ(BDBlockInvocation::create(row.block, NSMethodSignature::signatureWithObjCTypes(row.method), &why),
                  nullptr);
        // Every refusal must also say why.
        EXPECT_FALSE(why.empty());
    }
}

TEST(BDBlockInvocation, AnInvocationOfAnotherSignatureIsNotCalled) {
    int calls = 0;
    auto invocation = BDBlockInvocation::create(makeRuntimeBlock<void(NSObject*)>([&](NSObject*) { ++calls; }),
                                                NSMethodSignature::signatureWithObjCTypes("v@:@"));
    ASSERT_NE(invocation, nullptr);
    auto other = invocationFor("v@:q");
    // This invocation passes a long where the block wants an object, so it is refused before the
    // block runs.
    EXPECT_FALSE(invocation->invokeUsingInvocation(*other));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(invocation->invokeUsingInvocation(*invocationFor("v@:@")));
    EXPECT_EQ(calls, 1);
}

TEST(BDBlockInvocation, SharedFrameVoidResultsAndRetainedStrings) {
    std::string seen;
    auto invocation = BDBlockInvocation::create(
        makeRuntimeBlock<void(const char*)>([&](const char* text) { seen = text ? text : "(null)"; }),
        NSMethodSignature::signatureWithObjCTypes("v@:*"));
    ASSERT_NE(invocation, nullptr);
    EXPECT_EQ(invocation->returnLength(), 0u);

    // With arguments retained, the C string is expected to be copied when set. Overwriting the
    // buffer afterwards therefore does not reach the block.
    invocation->retainArguments();
    char buffer[16];
    std::strcpy(buffer, "first");
    const char* text = buffer;
    invocation->setArgument(&text, 0);
    std::strcpy(buffer, "clobbered");
    invocation->invoke();
    EXPECT_EQ(seen, "first");

    invocation->clearArguments();
    // Cleared arguments leave a null string, which the block prints as "(null)".
    invocation->invoke();
    EXPECT_EQ(seen, "(null)");

    auto counting = BDBlockInvocation::create(makeRuntimeBlock<int()>([] { return 5; }),
                                              NSMethodSignature::signatureWithObjCTypes("i@:"));
    ASSERT_NE(counting, nullptr);
    int result = -1;
    counting->getReturnValue(&result);
    EXPECT_EQ(result, -1);  // nothing stored yet: untouched
    counting->invoke();
    counting->getReturnValue(&result);
    EXPECT_EQ(result, 5);
}

TEST(BDBlockInvocation, AnObjectResultStaysAliveForTheCaller) {
    auto invocation = BDBlockInvocation::create(
        makeRuntimeBlock<std::shared_ptr<Named>(NSObject*)>([](NSObject*) { return std::make_shared<Named>("made"); }),
        NSMethodSignature::signatureWithObjCTypes("@@:@"));
    ASSERT_NE(invocation, nullptr);
    auto message = invocationFor("@@:@");
    ASSERT_TRUE(invocation->invokeUsingInvocation(*message));
    NSObject* result = nullptr;
    // The block's shared_ptr result is already gone here. The raw pointer read back must still
    // name a live object, so the invocation is expected to keep the result alive.
    message->getReturnValue(&result);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(static_cast<Named*>(result)->name, "made");
}

TEST(BDBlockInvocation, AnExceptionInTheBlockNeverCrossesTheCallFrame) {
    auto invocation = BDBlockInvocation::create(
        makeRuntimeBlock<bool(NSObject*)>([](NSObject*) -> bool { throw std::runtime_error("bad block"); }),
        NSMethodSignature::signatureWithObjCTypes("B@:@"));
    ASSERT_NE(invocation, nullptr);
    auto message = invocationFor("B@:@");
    // The call still reports success; the exception is expected to stay inside the invocation.
    ASSERT_TRUE(invocation->invokeUsingInvocation(*message));
    bool answer = true;
    message->getReturnValue(&answer);
    EXPECT_FALSE(answer);  // reported, and a zeroed answer
}
