// Selectors, protocols, invocations, runtime blocks and associated values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSObject.h"
#include "platform/runtime/AssociatedObjects.h"
#include "platform/runtime/NSInvocation.h"
#include "platform/runtime/Protocol.h"
#include "platform/runtime/RuntimeBlock.h"
#include "platform/runtime/Selector.h"

namespace {

// A named object used as owner, target and associated value. The name lets a test tell copies from
// originals.
class Thing : public NSObject {
public:
    explicit Thing(std::string name = "") : name(std::move(name)) {}
    std::string name;
};

// Implements RuntimeCopying so the COPY association policies can store a copy. Each copy's name
// gains " copy", which tells the stored copy apart from the value passed in.
class CopyableThing final : public Thing, public RuntimeCopying {
public:
    using Thing::Thing;
    std::shared_ptr<NSObject> copyObject() const override { return std::make_shared<CopyableThing>(name + " copy"); }
};

// Reports its own end, to see associated values go with their object.
class Witness final : public NSObject {
public:
    explicit Witness(bool* gone) : gone_(gone) {}
    // Writes through the pointer when destroyed. The flag must outlive the witness, as the test's
    // local bools do.
    ~Witness() override { *gone_ = true; }

private:
    bool* gone_;
};

// Used only for their addresses, as two distinct association keys.
char kKey;
char kOtherKey;

}  // namespace

// Eight threads register the same name at once, and every one must get the identical SEL. The name
// must read back unchanged, and "cache:", a prefix of it, must get a different SEL.
TEST(Selector, SameNameIsTheSameSelectorFromAnyThread) {
    std::vector<SEL> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = sel_registerName("cache:willEvictObject:"); });
    for (auto& thread : threads) thread.join();
    for (SEL selector : seen) EXPECT_EQ(selector, seen.front());
    EXPECT_STREQ(sel_getName(seen.front()), "cache:willEvictObject:");
    EXPECT_NE(sel_registerName("cache:"), seen.front());
}

// Each entry is a name, its types and two flags. The lookups show the third field is "required"
// and the fourth "instance method". For example, thing:shouldGo: is found only when asked for as
// optional, and thingClassMethod only when asked for as a class method.
TEST(Protocol, DescriptionsByKindAndFirstRegistrationWins) {
    const Protocol* protocol = Protocol::registerProtocol(
        "RTTestDelegate", {{"thingDidStart:", "v@:@", true, true}, {"thing:shouldGo:", "B@:@q", false, true},
                           {"thingClassMethod", "v@:", false, false}});
    EXPECT_EQ(objc_getProtocol("RTTestDelegate"), protocol);
    // A second registration under the same name returns the first protocol. Its empty list does
    // not replace the methods, since thing:shouldGo: is still found below.
    EXPECT_EQ(Protocol::registerProtocol("RTTestDelegate", {}), protocol);
    EXPECT_EQ(objc_getProtocol("RTMissingDelegate"), nullptr);

    const SEL shouldGo = sel_registerName("thing:shouldGo:");
    EXPECT_EQ(protocol_getMethodDescription(protocol, shouldGo, false, true).types, "B@:@q");
    EXPECT_EQ(protocol_getMethodDescription(protocol, shouldGo, true, true).name, nullptr);
    EXPECT_EQ(protocol_getMethodDescription(protocol, sel_registerName("thingClassMethod"), false, true).name, nullptr);
    EXPECT_NE(protocol_getMethodDescription(protocol, sel_registerName("thingClassMethod"), false, false).name,
              nullptr);
    // A null protocol gives a description whose name is null.
    EXPECT_EQ(protocol_getMethodDescription(nullptr, shouldGo, false, true).name, nullptr);
}

TEST(NSInvocation, RetainedArgumentsOutliveTheCallersBuffers) {
    // "v@:*@q" has five argument slots: self, the selector, a C string at 2, an object at 3 and a
    // long at 4. Index 5 is out of range and throws at the end of the test.
    auto signature = NSMethodSignature::signatureWithObjCTypes("v@:*@q");
    auto invocation = NSInvocation::invocationWithMethodSignature(signature);
    auto target = std::make_shared<Thing>("target");
    invocation->setTarget(target.get());
    invocation->setSelector(sel_registerName("say:to:times:"));

    char buffer[16];
    std::strcpy(buffer, "hello");
    const char* text = buffer;
    invocation->setArgument(&text, 2);
    std::weak_ptr<Thing> weakArgument;
    {
        auto argument = std::make_shared<Thing>("argument");
        weakArgument = argument;
        NSObject* object = argument.get();
        invocation->setArgument(&object, 3);
        // From here the invocation keeps its own copy of the C string and a reference to the
        // object. Neither the strcpy into buffer nor the end of this scope affects what it holds.
        invocation->retainArguments();
    }
    std::strcpy(buffer, "overwritten");

    const char* kept = nullptr;
    invocation->getArgument(&kept, 2);
    // kept points at the invocation's copy, not at the caller's buffer.
    EXPECT_NE(kept, buffer);
    EXPECT_STREQ(kept, "hello");
    EXPECT_FALSE(weakArgument.expired());
    EXPECT_EQ(invocation->target(), target.get());
    EXPECT_EQ(invocation->selector(), sel_registerName("say:to:times:"));

    // Setting a new string after retaining copies it too.
    std::strcpy(buffer, "again");
    // Once the arguments are retained, setting a C string copies it immediately. Writing "gone"
    // into buffer afterwards therefore leaves "again" in the invocation.
    invocation->setArgument(&text, 2);
    std::strcpy(buffer, "gone");
    invocation->getArgument(&kept, 2);
    EXPECT_STREQ(kept, "again");
    EXPECT_THROW(invocation->getArgument(&kept, 5), NSException);
}

TEST(RuntimeBlock, SignatureIsWrittenFromTheParameterTypes) {
    auto block = makeRuntimeBlock<bool(NSObject*, long, const char*, double)>(
        [](NSObject*, long, const char*, double) { return true; });
    // The letters are the return type, '@?' for the block itself, and then one per parameter.
    // bool(NSObject*, long, const char*, double) thus gives "B@?@q*d", which is five arguments
    // counting the block.
    EXPECT_EQ(block->signature(), "B@?@q*d");
    ASSERT_NE(block->blockSignature(), nullptr);
    EXPECT_EQ(block->blockSignature()->numberOfArguments(), 5u);
    // The stored callable is returned only when asked for with the signature the block was made
    // with. A different signature, as with void(NSObject*) below, gives null.
    auto* function = runtimeBlockFunction<bool(NSObject*, long, const char*, double)>(block);
    ASSERT_NE(function, nullptr);
    EXPECT_TRUE((*function)(nullptr, 1, "x", 2.0));
    EXPECT_EQ((runtimeBlockFunction<void(NSObject*)>(block)), nullptr);

    // A block built directly with an empty signature string has no parsed signature.
    RuntimeBlock handMade(nullptr, "");
    EXPECT_EQ(handMade.blockSignature(), nullptr);
}

TEST(AssociatedObjects, EachPolicyKeepsWhatItPromises) {
    auto owner = std::make_shared<Thing>("owner");
    auto value = std::make_shared<CopyableThing>("value");

    objc_setAssociatedObject(*owner, &kKey, value, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    EXPECT_EQ(objc_getAssociatedObject(*owner, &kKey), value);

    // COPY stores the result of copyObject, so the stored value is a distinct object named "value
    // copy". A plain Thing does not implement RuntimeCopying, so setting it with a copy policy
    // throws.
    objc_setAssociatedObject(*owner, &kKey, value, OBJC_ASSOCIATION_COPY);
    auto copy = std::dynamic_pointer_cast<Thing>(objc_getAssociatedObject(*owner, &kKey));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, value);
    EXPECT_EQ(copy->name, "value copy");
    EXPECT_THROW(objc_setAssociatedObject(*owner, &kKey, std::make_shared<Thing>(), OBJC_ASSOCIATION_COPY_NONATOMIC),
                 NSException);

    std::weak_ptr<Thing> weak;
    {
        auto transient = std::make_shared<Thing>("transient");
        weak = transient;
        // Without ownership the association depends on transient's own lifetime, which ends at the
        // closing brace.
        objc_setAssociatedObject(*owner, &kOtherKey, transient, OBJC_ASSOCIATION_ASSIGN);
        EXPECT_EQ(objc_getAssociatedObject(*owner, &kOtherKey), transient);
    }
    EXPECT_TRUE(weak.expired());  // not kept alive ...
    EXPECT_EQ(objc_getAssociatedObject(*owner, &kOtherKey), nullptr);  // ... and never dangling

    // Setting null under a key clears it, whatever policy is given.
    objc_setAssociatedObject(*owner, &kKey, nullptr, OBJC_ASSOCIATION_RETAIN);
    EXPECT_EQ(objc_getAssociatedObject(*owner, &kKey), nullptr);
}

TEST(AssociatedObjects, ValuesEndWithTheirObjectOrWhenRemoved) {
    bool firstGone = false, secondGone = false;
    auto owner = std::make_shared<Thing>();
    objc_setAssociatedObject(*owner, &kKey, std::make_shared<Witness>(&firstGone), OBJC_ASSOCIATION_RETAIN);
    // The association held the only reference to the Witness, so removing associations destroys it
    // at once.
    objc_removeAssociatedObjects(*owner);
    EXPECT_TRUE(firstGone);

    objc_setAssociatedObject(*owner, &kKey, std::make_shared<Witness>(&secondGone), OBJC_ASSOCIATION_RETAIN);
    // Dropping the last owner reference destroys owner and, with it, the Witness held by its
    // association.
    owner.reset();
    EXPECT_TRUE(secondGone);

    Thing onStack;  // no shared owner: associations still work and end with it
    EXPECT_EQ(objc_getAssociatedObject(onStack, &kKey), nullptr);
    // The first call finds nothing under kKey, so it stores and returns the made object. The
    // second call finds that object and returns it instead of its own factory's result.
    auto made = objc_getOrMakeAssociatedObject(onStack, &kKey, [] { return std::make_shared<Thing>("made"); });
    EXPECT_EQ(objc_getOrMakeAssociatedObject(onStack, &kKey, [] { return std::make_shared<Thing>("again"); }), made);
}
