// Class objects: method tables filled from typed functions, messages sent by
// selector through invocations, and values associated with a class.
#include "platform/runtime/RuntimeClass.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/NSException.h"
#include "platform/runtime/AssociatedObjects.h"
#include "platform/runtime/NSInvocation.h"
#include "platform/runtime/RuntimeMethod.h"

namespace {

// The first test expects each registered member function to report an encoding built from its
// return and parameter types, so changing a signature here changes those expected strings.
class QXGauge : public NSObject {
public:
    void setLabel(const std::string& label) { label_ = label; }
    const std::string& label() const { return label_; }
    // The cast truncates toward zero after multiplying. For example, 12 by 2.5 gives exactly 30,
    // while 5 by 2.5 would give 12.
    long scaled(long value, double factor) const { return static_cast<long>(value * factor); }
    void attach(QXGauge* other) { attached_ = other; }
    QXGauge* attached() const { return attached_; }
    // It is static, so it is registered with class_addClassMethod rather than as an instance
    // method. Its fixed answer lets the class-method test check the value that comes back through
    // the invocation.
    static long registeredCount() { return 42; }

private:
    std::string label_;
    QXGauge* attached_ = nullptr;
};

// Registers nothing of its own: answers with what its superclass registered.
class QXPressureGauge final : public QXGauge {};

// Each selector name has one colon per argument. Registering the same name again yields the same
// SEL, so values from separate calls compare equal.
SEL setLabelSelector() { return sel_registerName("setLabel:"); }
SEL scaledSelector() { return sel_registerName("scaled:by:"); }
SEL attachSelector() { return sel_registerName("attach:"); }
SEL countSelector() { return sel_registerName("registeredCount"); }

// The function-local static runs its lambda only once, however many tests call this and in
// whatever order. As a result, no selector is added twice to QXGauge.
void registerGaugeMethods() {
    static const bool registered = [] {
        auto gauge = RuntimeClass::named("QXGauge");
        class_addMethod(*gauge, setLabelSelector(), &QXGauge::setLabel);
        class_addMethod(*gauge, scaledSelector(), &QXGauge::scaled);
        class_addMethod(*gauge, attachSelector(), &QXGauge::attach);
        class_addClassMethod(*gauge, countSelector(), &QXGauge::registeredCount);
        // The subclass's class object is linked to the gauge class object here. The subclass test
        // depends on this link, because QXPressureGauge adds no methods itself.
        RuntimeClass::named("QXPressureGauge")->setSuperclass(gauge);
        return true;
    }();
    (void)registered;
}

// Builds an invocation from the signature the target's class reports for selector. It fills the
// target and selector slots, indices 0 and 1, so callers only set arguments from index 2. If
// invocationWithMethodSignature yields null, nothing is set and the null is returned to the
// caller.
std::shared_ptr<NSInvocation> messageFor(NSObject& target, SEL selector) {
    auto invocation =
        NSInvocation::invocationWithMethodSignature(RuntimeClass::of(target)->instanceMethodSignatureForSelector(selector));
    if (invocation) {
        invocation->setTarget(&target);
        invocation->setSelector(selector);
    }
    return invocation;
}

// Only the addresses of these chars matter, as distinct association keys. Their values are never
// read.
char kClassKey;
char kWeakClassKey;

}  // namespace

TEST(RuntimeClass, TypedFunctionsGiveTheirEncodingsAndRunWithTheInvocationsArguments) {
    registerGaugeMethods();
    auto gauge = std::make_shared<QXGauge>();
    auto other = std::make_shared<QXGauge>();
    auto gaugeClass = RuntimeClass::of(*gauge);
    EXPECT_EQ(gaugeClass, RuntimeClass::named("QXGauge"));

    struct Row {
        const char* name;
        SEL selector;
        const char* types;
    };
    // Each row gives the return letter, then '@' for self and ':' for the selector, then one
    // letter per parameter. A std::string reference shows up as '*', long as 'q', double as 'd'
    // and a QXGauge pointer as '@'.
    for (const Row& row : {Row{"text argument", setLabelSelector(), "v@:*"}, Row{"plain values", scaledSelector(), "q@:qd"},
                           Row{"object argument", attachSelector(), "v@:@"}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(gaugeClass->instancesRespondToSelector(row.selector));
        EXPECT_EQ(gaugeClass->instanceMethodSignatureForSelector(row.selector)->types(), row.types);
    }

    auto setLabel = messageFor(*gauge, setLabelSelector());
    const char* text = "kPa";
    // setArgument takes the address of the value. Here the C string pointer is passed by address,
    // and setLabel receives it as a std::string.
    setLabel->setArgument(&text, 2);
    setLabel->invoke();
    EXPECT_EQ(gauge->label(), "kPa");

    auto scaled = messageFor(*gauge, scaledSelector());
    long value = 12;
    double factor = 2.5;
    scaled->setArgument(&value, 2);
    scaled->setArgument(&factor, 3);
    scaled->invoke();
    long result = 0;
    // The product 12 × 2.5 = 30 lands in the invocation's return buffer, and getReturnValue copies
    // it into result.
    scaled->getReturnValue(&result);
    EXPECT_EQ(result, 30);

    auto attach = messageFor(*gauge, attachSelector());
    NSObject* argument = other.get();
    attach->setArgument(&argument, 2);
    attach->invoke();
    EXPECT_EQ(gauge->attached(), other.get());
    // The class object is an NSObject but not a QXGauge. The object argument therefore reaches
    // attach as nil, and the earlier link is replaced by nullptr rather than raising.
    NSObject* stranger = gaugeClass.get();  // not a gauge: arrives as nil
    attach->setArgument(&stranger, 2);
    attach->invoke();
    EXPECT_EQ(gauge->attached(), nullptr);
}

TEST(RuntimeClass, SubclassesAnswerWithTheirSuperclassAndClassMethodsRunOnTheClassObject) {
    registerGaugeMethods();
    auto pressure = std::make_shared<QXPressureGauge>();
    // The subclass's class reports the signature registered on QXGauge, so an invocation is built
    // and setLabel runs on the QXPressureGauge instance.
    auto setLabel = messageFor(*pressure, setLabelSelector());
    ASSERT_NE(setLabel, nullptr);
    const char* text = "bar";
    setLabel->setArgument(&text, 2);
    setLabel->invoke();
    EXPECT_EQ(pressure->label(), "bar");

    auto gaugeClass = RuntimeClass::named("QXGauge");
    // registeredCount was added with class_addClassMethod. The class object answers to it, but its
    // instances do not.
    EXPECT_TRUE(gaugeClass->respondsToSelector(countSelector()));
    EXPECT_FALSE(gaugeClass->instancesRespondToSelector(countSelector()));
    auto count = NSInvocation::invocationWithMethodSignature(gaugeClass->methodSignatureForSelector(countSelector()));
    count->setSelector(countSelector());
    // Sending the class method to the subclass's class object still reaches the QXGauge entry and
    // returns its fixed 42.
    count->invokeWithTarget(RuntimeClass::named("QXPressureGauge").get());
    long answer = 0;
    count->getReturnValue(&answer);
    EXPECT_EQ(answer, 42);
}

TEST(RuntimeClass, MessagesThatCannotBeSentAreRefused) {
    registerGaugeMethods();
    auto gauge = std::make_shared<QXGauge>();

    // A nil target: nothing runs and the answer is zero.
    auto scaled = messageFor(*gauge, scaledSelector());
    long value = 3;
    scaled->setArgument(&value, 2);
    long answer = 99;
    // The return buffer is seeded with 99, so reading 0 afterwards shows that the nil send
    // overwrote it rather than leaving it alone.
    scaled->setReturnValue(&answer);
    scaled->invokeWithTarget(nullptr);
    scaled->getReturnValue(&answer);
    EXPECT_EQ(answer, 0);

    struct Row {
        const char* name;
        const char* types;
        SEL selector;
        NSObject* target;
    };
    auto plain = std::make_shared<NSObject>();
    // Each row builds its invocation from a hand-written signature instead of the one the class
    // reports, so the runtime must refuse every send. The cases are an unknown selector, a class
    // with no methods, a signature that disagrees with the registered "v@:*", and a class method
    // looked up on an instance.
    const Row rows[] = {
        {"selector the class never registered", "v@:", sel_registerName("explode"), gauge.get()},
        {"class without any method", "v@:*", setLabelSelector(), plain.get()},
        {"invocation of another signature", "v@:q", setLabelSelector(), gauge.get()},
        {"class method sent to an instance", "q@:", countSelector(), gauge.get()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto message = NSInvocation::invocationWithMethodSignature(NSMethodSignature::signatureWithObjCTypes(row.types));
        message->setSelector(row.selector);
        try {
            message->invokeWithTarget(row.target);
            // Reaching this line means a send went through. A refused send must raise
            // NSInvalidArgumentException whose reason contains "unrecognized selector".
            ADD_FAILURE() << "the message must raise";
        } catch (const NSException& exception) {
            EXPECT_EQ(exception.name(), NSInvalidArgumentException);
            EXPECT_NE(std::string(exception.reason()).find("unrecognized selector"), std::string::npos);
        }
    }
    // None of the refused sends reached setLabel, so the label is still empty.
    EXPECT_TRUE(gauge->label().empty());

    // The types string "v" names only a return type, with no self or selector slot.
    // addInstanceMethod returns false and leaves no method behind for instances to answer to.
    EXPECT_FALSE(RuntimeClass::named("QXGauge")->addInstanceMethod(sel_registerName("broken"), "v", [](NSObject&, NSInvocation&) {}));
    EXPECT_FALSE(RuntimeClass::named("QXGauge")->instancesRespondToSelector(sel_registerName("broken")));
}

TEST(RuntimeClass, ValuesAssociatedWithAClassStayWithThatClassObject) {
    auto first = std::make_shared<NSObject>();
    auto classObject = RuntimeClass::named("QXAssociatingClass");
    objc_setAssociatedObject(*classObject, &kClassKey, first, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    // Looking the class up by name again finds the same class object, so the value set through
    // classObject is visible. A different class sees nothing under the same key.
    EXPECT_EQ(objc_getAssociatedObject(*RuntimeClass::named("QXAssociatingClass"), &kClassKey), first);
    EXPECT_EQ(objc_getAssociatedObject(*RuntimeClass::named("QXOtherClass"), &kClassKey), nullptr);

    std::weak_ptr<NSObject> gone;
    {
        auto transient = std::make_shared<NSObject>();
        gone = transient;
        // ASSIGN takes no ownership. When transient leaves its scope it is destroyed, and the
        // lookup then yields null rather than a dangling pointer.
        objc_setAssociatedObject(*classObject, &kWeakClassKey, transient, OBJC_ASSOCIATION_ASSIGN);
        EXPECT_EQ(objc_getAssociatedObject(*classObject, &kWeakClassKey), transient);
    }
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(objc_getAssociatedObject(*classObject, &kWeakClassKey), nullptr);

    // Removing every association from the class object also drops the value retained under
    // kClassKey.
    objc_removeAssociatedObjects(*classObject);
    EXPECT_EQ(objc_getAssociatedObject(*classObject, &kClassKey), nullptr);
}
