/*
 * Tests the dynamic delegate proxy, an object made once per owner and protocol and placed in the
 * owner's DelegateSlot. On each protocol message the proxy calls the real delegate first, then any
 * block attached for that selector, and merges the answers. SetUp registers the proxy factory and
 * installer once per process and clears the shared call log. Each test attaches blocks with
 * implementMethod or implementClassMethod, drives QXThing::go or forwards an NSInvocation, and
 * checks the answer and the logged call order. The later tests cover the class proxy, which holds
 * class-method blocks and, with no block, sends the message on to the class it stands for.
 */
#include "networking/blocks/BDDynamicDelegate.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "networking/blocks/BDDelegateProxyInstaller.h"
#include "networking/blocks/BDDynamicClassDelegate.h"
#include "platform/foundation/NSException.h"
#include "platform/runtime/RuntimeMethod.h"

// A delegate protocol of this test, opted in to dynamic delegates the way a
// stand-in class does: a C++ protocol, its run-time description, a proxy
// class that calls the real delegate first and then the block, and a
// DelegateSlot in the class.
class QXThing;

// Both the proxy and RecordingDelegate implement this interface; go sends thingShouldGo and, only
// when that returns true, thingDidGo.
class QXThingDelegate {
public:
    virtual ~QXThingDelegate() = default;
    virtual bool thingShouldGo(QXThing& thing, long speed) = 0;
    virtual void thingDidGo(QXThing& thing) = 0;
};

// delegate() reports the real delegate, while go talks to the slot's target. The property test
// shows that once a proxy exists, the target is the proxy and not the real delegate.
class QXThing final : public NSObject {
public:
    std::shared_ptr<QXThingDelegate> delegate() const { return delegate_.get(); }
    void setDelegate(const std::shared_ptr<QXThingDelegate>& delegate) { delegate_.set(delegate); }
    // What the class itself does: asks, then tells, whoever is its target.
    bool go(long speed) {
        auto target = delegate_.target();
        // With neither a proxy nor a delegate, nobody can object, so go allows and sends no
        // did-go.
        if (!target) return true;
        const bool allowed = target->thingShouldGo(*this, speed);
        // thingDidGo follows only an allowed go, so the proxy's button handler also runs only
        // then.
        if (allowed) target->thingDidGo(*this);
        return allowed;
    }
    DelegateSlot<QXThingDelegate>& delegateSlot() { return delegate_; }

private:
    // The slot is built with a reference to its owning QXThing.
    DelegateSlot<QXThingDelegate> delegate_{*this};
};

namespace {

// These strings are the names registered in thingProtocol; blocks, signatures and responds checks
// are all looked up by selector.
SEL shouldGoSelector() { return sel_registerName("thing:shouldGo:"); }
SEL didGoSelector() { return sel_registerName("thingDidGo:"); }
// The protocol declares this selector, but neither the proxy class nor RecordingDelegate has code
// for it, so only an attached block can answer it.
SEL buttonSelector() { return sel_registerName("thing:clickedButtonAtIndex:"); }

// The function-local static registers the protocol once, so every test and thread gets the same
// Protocol pointer that the identity checks compare. In the standard type encoding, "B@:@q" means:
// returns BOOL, then self, _cmd, an object and a long long.
const Protocol* thingProtocol() {
    static const Protocol* protocol = Protocol::registerProtocol(
        "QXThingDelegate", {{"thing:shouldGo:", "B@:@q", false, true}, {"thingDidGo:", "v@:@", false, true},
                            {"thing:clickedButtonAtIndex:", "v@:@q", false, true}});
    return protocol;
}

// Shared by the delegate, blocks and handlers; SetUp clears it, and the table test clears it again
// per row, so each case reads only its own calls.
std::vector<std::string>& callLog() {
    static std::vector<std::string> log;
    return log;
}

}  // namespace

// The proxy class for QXThingDelegate. It derives from DelegateProxy so the slot can hold it as a
// QXThingDelegate, and from BDDynamicDelegate for block storage and dispatch.
class BDDynamicQXThingDelegate final : public BDDynamicDelegate, public DelegateProxy<QXThingDelegate> {
public:
    using BDDynamicDelegate::BDDynamicDelegate;

    // realAnswer stays empty when there is no real delegate or it lacks the method. blockAnswer
    // counts only if callBlock reports that a block ran. Per the table test, combinedAnswer ANDs
    // the answers present and gives true when neither is present: delegate NO with block YES gives
    // NO.
    bool thingShouldGo(QXThing& thing, long speed) override {
        std::optional<bool> realAnswer;
        if (auto real = realDelegate(); real && delegateRespondsToSelector(real.get(), shouldGoSelector()))
            realAnswer = real->thingShouldGo(thing, speed);
        bool blockAnswer = true;
        // The thing is passed by address and speed by value, matching the block's QXThing*, long
        // parameters.
        const bool ran = callBlock<bool>(shouldGoSelector(), &blockAnswer, &thing, speed);
        return combinedAnswer(realAnswer, ran ? std::optional<bool>(blockAnswer) : std::nullopt);
    }
    void thingDidGo(QXThing& thing) override {
        if (auto real = realDelegate(); real && delegateRespondsToSelector(real.get(), didGoSelector()))
            real->thingDidGo(thing);
        // A void method needs no return slot, so nullptr is passed; with no block attached the
        // call simply reports that none ran.
        callBlock<void>(didGoSelector(), nullptr, &thing);
        // Then the handler of the button, as button blocks do.
        if (auto button = handler<std::function<void()>>(HandlerKey(1L)); button && *button) (*button)();
    }

    // The base stores the real delegate type-erased. setRealDelegate only ever stores a
    // QXThingDelegate, so the static cast back holds. The result is null once that delegate has
    // been destroyed, as the property test shows.
    std::shared_ptr<QXThingDelegate> realDelegate() const override {
        return std::static_pointer_cast<QXThingDelegate>(realDelegateObject());
    }
    void setRealDelegate(const std::shared_ptr<QXThingDelegate>& delegate) override { setRealDelegateObject(delegate); }

protected:
    // Only the two selectors with C++ bodies are listed. Leaving out the button selector makes
    // respondsToSelector for it depend on an attached block.
    bool implementsSelectorInCode(SEL selector) const override {
        return selector == shouldGoSelector() || selector == didGoSelector();
    }
    // respondsToSelector combines this with the block table and implementsSelectorInCode.
    bool realDelegateRespondsToSelector(SEL selector) const override {
        auto real = realDelegate();
        return real && delegateRespondsToSelector(real.get(), selector);
    }
};

namespace {

// A real delegate that answers as told, and implements only what it says.
class RecordingDelegate final : public QXThingDelegate, public SelectorResponding {
public:
    // With implementsShouldGo false, the delegate hides thing:shouldGo:, so the proxy never calls
    // it and answer_ goes unused.
    RecordingDelegate(bool implementsShouldGo, bool answer) : implementsShouldGo_(implementsShouldGo), answer_(answer) {}
    bool thingShouldGo(QXThing&, long) override {
        callLog().push_back("delegate");
        return answer_;
    }
    void thingDidGo(QXThing&) override { callLog().push_back("delegate did"); }
    // The C++ override always exists, so the proxy decides whether to call through this check.
    // thingDidGo is always reported.
    bool respondsToSelector(SEL selector) const override {
        return selector == didGoSelector() || (implementsShouldGo_ && selector == shouldGoSelector());
    }

private:
    bool implementsShouldGo_;
    bool answer_;
};

// call_once keeps registration to a single run however many tests or threads reach SetUp. It
// registers a factory keyed by protocol name that builds BDDynamicQXThingDelegate, then installs
// the proxy for QXThingDelegate.
void installThingProxies() {
    static std::once_flag once;
    std::call_once(once, [] {
        BDDynamicDelegate::registerProxyClass("QXThingDelegate", [](const Protocol* protocol) {
            return std::static_pointer_cast<BDDynamicDelegate>(std::make_shared<BDDynamicQXThingDelegate>(protocol));
        });
        BDDelegateProxyInstaller<QXThingDelegate>::install(thingProtocol());
    });
}

class BDDynamicDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        installThingProxies();
        callLog().clear();
    }
    // The first call creates the proxy and installs it in the slot; later calls return the same
    // pointer, which the threading test checks.
    std::shared_ptr<BDDynamicDelegate> proxyOf(QXThing& thing) { return dynamicDelegateForProtocol(thing, thingProtocol()); }
};

}  // namespace

// Nine rows cover each pairing of real delegate and block. Each row builds a fresh thing so that
// no proxy or block carries over.
TEST_F(BDDynamicDelegateTest, RealDelegateFirstThenBlockAndBoolAnswersAreAndedWithYesAsDefault) {
    enum class Real { none, answersYes, answersNo, doesNotRespond };
    enum class Block { none, answersYes, answersNo };
    struct Row {
        const char* name;
        Real real;
        Block block;
        bool expected;
        std::vector<std::string> calls;
    };
    const std::array<Row, 9> rows{{
        {"nobody: YES", Real::none, Block::none, true, {}},
        {"block alone decides NO", Real::none, Block::answersNo, false, {"block"}},
        {"block alone decides YES", Real::none, Block::answersYes, true, {"block"}},
        {"delegate alone decides NO", Real::answersNo, Block::none, false, {"delegate"}},
        {"delegate NO wins over block YES", Real::answersNo, Block::answersYes, false, {"delegate", "block"}},
        {"block NO wins over delegate YES", Real::answersYes, Block::answersNo, false, {"delegate", "block"}},
        {"both YES", Real::answersYes, Block::answersYes, true, {"delegate", "block"}},
        {"delegate without the method counts as none", Real::doesNotRespond, Block::answersNo, false, {"block"}},
        {"delegate without the method and no block", Real::doesNotRespond, Block::none, true, {}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        callLog().clear();
        auto thing = std::make_shared<QXThing>();
        std::shared_ptr<RecordingDelegate> delegate;
        if (row.real != Real::none)
            delegate = std::make_shared<RecordingDelegate>(row.real != Real::doesNotRespond, row.real == Real::answersYes);
        // A null delegate leaves blocks as the only voice.
        thing->setDelegate(delegate);
        if (row.block != Block::none) {
            const bool answer = row.block == Block::answersYes;
            // Only rows with a block ask for the proxy here.
            ASSERT_TRUE(proxyOf(*thing)->implementMethod(
                shouldGoSelector(), makeRuntimeBlock<bool(QXThing*, long)>([answer](QXThing* sender, long speed) {
                    EXPECT_NE(sender, nullptr);
                    EXPECT_EQ(speed, 88);
                    callLog().push_back("block");
                    return answer;
                })));
        }
        std::vector<std::string> calls;
        EXPECT_EQ(thing->go(88), row.expected);
        for (const auto& call : callLog()) {
            // Whether did-go runs depends on the answer, so those entries are dropped and only the
            // should-go order is compared.
            if (call != "delegate did") calls.push_back(call);
        }
        EXPECT_EQ(calls, row.calls);
    }
}

TEST_F(BDDynamicDelegateTest, RespondsToSelectorAsTheBlocksClassAndDelegateSay) {
    auto thing = std::make_shared<QXThing>();
    auto proxy = proxyOf(*thing);
    struct Row {
        const char* name;
        SEL selector;
        bool expected;
    };
    EXPECT_FALSE(proxy->respondsToSelector(buttonSelector()));  // optional, implemented by nobody
    const std::array<Row, 3> rows{{
        {"implemented in code", shouldGoSelector(), true},
        {"unknown to everyone", sel_registerName("thingDidExplode:"), false},
        {"only a block", buttonSelector(), true},
    }};
    // The rows are checked after this attach, so the button selector is expected to flip from
    // false to true.
    ASSERT_TRUE(proxy->implementMethod(buttonSelector(),
                                       makeRuntimeBlock<void(QXThing*, long)>([](QXThing*, long) {})));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(proxy->respondsToSelector(row.selector), row.expected);
    }
}

TEST_F(BDDynamicDelegateTest, AttachingChecksTheProtocolAndTheSignature) {
    auto thing = std::make_shared<QXThing>();
    auto proxy = proxyOf(*thing);
    std::string why;
    // thingDidExplode: is not in the protocol, so attaching fails, writes a reason into why and
    // stores nothing.
    EXPECT_FALSE(proxy->implementMethod(sel_registerName("thingDidExplode:"),
                                        makeRuntimeBlock<void(QXThing*)>([](QXThing*) {}), &why));
    EXPECT_NE(why.find("declares no method"), std::string::npos);
    EXPECT_EQ(proxy->blockImplementationForMethod(sel_registerName("thingDidExplode:")), nullptr);

    // A block taking an integer where the method passes an object is refused,
    // and the earlier block stays.
    auto good = makeRuntimeBlock<void(QXThing*)>([](QXThing*) { callLog().push_back("good block"); });
    ASSERT_TRUE(proxy->implementMethod(didGoSelector(), good));
    // The protocol's encoding v@:@ passes an object, so a block taking a long is refused.
    EXPECT_FALSE(proxy->implementMethod(didGoSelector(), makeRuntimeBlock<void(long)>([](long) {}), &why));
    EXPECT_EQ(proxy->blockImplementationForMethod(didGoSelector()), good);
    // There is no real delegate and no shouldGo block, so go allows and didGo runs the kept block.
    thing->go(1);
    EXPECT_EQ(callLog(), std::vector<std::string>{"good block"});

    proxy->removeBlockImplementationForMethod(didGoSelector());
    EXPECT_EQ(proxy->blockImplementationForMethod(didGoSelector()), nullptr);
}

TEST_F(BDDynamicDelegateTest, ThePropertyShowsTheRealDelegateAndTheProxyIsNeverItsOwnDelegate) {
    auto thing = std::make_shared<QXThing>();
    auto delegate = std::make_shared<RecordingDelegate>(true, true);
    thing->setDelegate(delegate);
    auto proxy = std::dynamic_pointer_cast<BDDynamicQXThingDelegate>(proxyOf(*thing));
    ASSERT_NE(proxy, nullptr);
    // With the proxy in place, the slot targets the proxy while delegate() still shows the real
    // delegate.
    EXPECT_EQ(thing->delegateSlot().target(), std::static_pointer_cast<QXThingDelegate>(proxy));
    EXPECT_EQ(thing->delegate(), delegate);

    // Passing the proxy as the delegate does not make it its own real delegate; delegate() reads
    // null instead.
    thing->setDelegate(proxy);
    EXPECT_EQ(thing->delegate(), nullptr);
    thing->setDelegate(nullptr);
    EXPECT_EQ(thing->delegateSlot().proxy(), proxy);  // the proxy stays in place

    // The real delegate is weak: when it goes, blocks alone answer.
    auto transient = std::make_shared<RecordingDelegate>(true, false);
    thing->setDelegate(transient);
    // This drops the last strong reference; the slot does not keep the delegate alive.
    transient.reset();
    EXPECT_EQ(thing->delegate(), nullptr);
    // transient would have answered NO, but it is gone and there is no block, so go answers true.
    EXPECT_TRUE(thing->go(1));
}

TEST_F(BDDynamicDelegateTest, ButtonHandlersRunAfterTheDelegateThroughTheProxy) {
    auto thing = std::make_shared<QXThing>();
    // implementsShouldGo is false, so of this delegate only thingDidGo runs, and the log shows it
    // before the button handler.
    auto delegate = std::make_shared<RecordingDelegate>(false, true);
    thing->setDelegate(delegate);
    // This stores the handler that thingDidGo looks up under key 1.
    proxyOf(*thing)->setHandler(BDDynamicDelegate::HandlerKey(1L),
                                std::function<void()>([] { callLog().push_back("button 1"); }));
    thing->go(1);
    EXPECT_EQ(callLog(), (std::vector<std::string>{"delegate did", "button 1"}));

    // An empty std::any clears the handler, so only the delegate's did-go remains in the log.
    proxyOf(*thing)->setHandler(BDDynamicDelegate::HandlerKey(1L), std::any());
    callLog().clear();
    thing->go(1);
    EXPECT_EQ(callLog(), std::vector<std::string>{"delegate did"});
}

TEST_F(BDDynamicDelegateTest, OneProxyPerObjectAndProtocolFromEveryThread) {
    auto thing = std::make_shared<QXThing>();
    std::vector<std::shared_ptr<BDDynamicDelegate>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = proxyOf(*thing); });
    for (auto& thread : threads) thread.join();
    for (const auto& proxy : seen) EXPECT_EQ(proxy, seen.front());
    EXPECT_EQ(std::static_pointer_cast<QXThingDelegate>(std::dynamic_pointer_cast<BDDynamicQXThingDelegate>(seen.front())),
              thing->delegateSlot().target());

    // Asking from inside a block that the proxy runs does not deadlock.
    std::shared_ptr<BDDynamicDelegate> fromInside;
    // The block calls proxyOf while the proxy is dispatching, and fromInside is captured by
    // reference so the result is visible after go.
    ASSERT_TRUE(seen.front()->implementMethod(
        didGoSelector(), makeRuntimeBlock<void(QXThing*)>([&](QXThing* sender) { fromInside = proxyOf(*sender); })));
    thing->go(1);
    EXPECT_EQ(fromInside, seen.front());

    // A null protocol yields no proxy.
    EXPECT_EQ(dynamicDelegateForProtocol(*thing, nullptr), nullptr);
    EXPECT_EQ(dynamicDelegate(*thing), proxyOf(*thing));  // "QXThing" + "Delegate"
    EXPECT_EQ(dynamicDataSource(*thing), nullptr);         // no such protocol
}

TEST_F(BDDynamicDelegateTest, ForwardingRunsTheBlockDropsTheRestAndRejectsUnknownSelectors) {
    auto thing = std::make_shared<QXThing>();
    auto proxy = proxyOf(*thing);
    EXPECT_TRUE(proxy->conformsToProtocol(thingProtocol()));
    EXPECT_NE(proxy->description().find("protocol = QXThingDelegate"), std::string::npos);

    // The signature comes from the protocol's B@:@q entry.
    auto message = NSInvocation::invocationWithMethodSignature(proxy->methodSignatureForSelector(shouldGoSelector()));
    ASSERT_NE(message, nullptr);
    message->setSelector(shouldGoSelector());
    bool answer = true;
    message->setReturnValue(&answer);
    proxy->forwardInvocation(*message);  // no block: dropped, zeroed answer
    message->getReturnValue(&answer);
    // The true written before forwarding was overwritten with false.
    EXPECT_FALSE(answer);

    ASSERT_TRUE(proxy->implementMethod(shouldGoSelector(),
                                       makeRuntimeBlock<bool(QXThing*, long speed)>([](QXThing*, long speed) {
                                           return speed > 10;
                                       })));
    long speed = 20;
    // Index 3, because 0 is self, 1 is _cmd and 2 is the thing. The block sees 20 > 10 and answers
    // YES.
    message->setArgument(&speed, 3);
    proxy->forwardInvocation(*message);
    message->getReturnValue(&answer);
    EXPECT_TRUE(answer);

    // fly is known to no protocol, block or class, so forwarding it raises instead of being
    // dropped.
    auto unknown = NSInvocation::invocationWithMethodSignature(NSMethodSignature::signatureWithObjCTypes("v@:"));
    unknown->setSelector(sel_registerName("fly"));
    try {
        proxy->forwardInvocation(*unknown);
        FAIL() << "an unknown selector must raise";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), NSInvalidArgumentException);
        EXPECT_NE(std::string(exception.reason()).find("unrecognized selector sent to instance"), std::string::npos);
    }
}

namespace {

// A protocol with a class method, for the class side of a proxy.
SEL stepSizeSelector() { return sel_registerName("stepSizeForSpeed:"); }
// In these tests stepSizeForSpeed: is accepted only as a class method and dialDidTurn: only as an
// instance method; the fourth field of their entries is the one that differs.
SEL dialDidTurnSelector() { return sel_registerName("dialDidTurn:"); }

const Protocol* dialProtocol() {
    static const Protocol* protocol = Protocol::registerProtocol(
        "QXDialDelegate", {{"stepSizeForSpeed:", "q@:q", false, false}, {"dialDidTurn:", "v@:@", false, true}});
    return protocol;
}

// Tripling keeps class answers apart from block answers: 5 gives 15, 2 gives 6.
long dialClassStepSize(long speed) { return speed * 3; }

// The static lambda registers QXDial and its class method once, then always returns the same
// class.
std::shared_ptr<RuntimeClass> dialClass() {
    static const auto registered = [] {
        auto runtimeClass = RuntimeClass::named("QXDial");
        class_addClassMethod(*runtimeClass, stepSizeSelector(), &dialClassStepSize);
        return runtimeClass;
    }();
    return registered;
}

// Sends stepSizeForSpeed: to `proxy` as a forwarded message; its answer.
long forwardStepSize(BDDynamicDelegate& proxy, long speed) {
    // The signature is taken from the proxy itself. A null signature means the proxy does not know
    // the selector, and -1 reports that.
    auto message = NSInvocation::invocationWithMethodSignature(proxy.methodSignatureForSelector(stepSizeSelector()));
    EXPECT_NE(message, nullptr);
    if (!message) return -1;
    message->setSelector(stepSizeSelector());
    // Index 2, because q@:q has no object argument, so speed comes right after self and _cmd.
    message->setArgument(&speed, 2);
    proxy.forwardInvocation(*message);
    // -1 stays if forwarding writes no return value.
    long answer = -1;
    message->getReturnValue(&answer);
    return answer;
}

template <typename Call>
void expectUnrecognized(Call call) {
    try {
        call();
        ADD_FAILURE() << "the call must raise";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), NSInvalidArgumentException);
        EXPECT_NE(std::string(exception.reason()).find("unrecognized selector"), std::string::npos);
    }
}

}  // namespace

TEST(BDDynamicClassDelegate, TheClassProxyStandsForTheProxysClassAndHoldsTheClassMethodBlocks) {
    auto owner = std::make_shared<NSObject>();
    auto proxy = dynamicDelegateForProtocol(*owner, dialProtocol());
    // The class proxy is made on first request and kept, so a second request returns the same
    // pointer.
    auto classProxy = proxy->classProxy();
    ASSERT_NE(classProxy, nullptr);
    EXPECT_EQ(proxy->classProxy(), classProxy);
    EXPECT_FALSE(proxy->isClassProxy());
    EXPECT_TRUE(classProxy->isClassProxy());
    EXPECT_EQ(classProxy->protocol(), dialProtocol());
    // The proxy's objectClass is the class proxy, whose proxiedClass is the runtime class named
    // after the proxy's class name.
    EXPECT_EQ(classProxy->proxiedClass(), RuntimeClass::named(proxy->className()));
    EXPECT_EQ(proxy->objectClass(), classProxy);
    EXPECT_EQ(classProxy->objectClass(), classProxy->proxiedClass());
    EXPECT_EQ(classProxy->description(), proxy->className());
    EXPECT_EQ(classProxy->hash(), classProxy->proxiedClass()->hash());
    // isEqual and hash follow the proxied class, so the class proxy equals that class but not
    // QXDial.
    EXPECT_TRUE(classProxy->isEqual(*classProxy->proxiedClass()));
    EXPECT_FALSE(classProxy->isEqual(*dialClass()));

    auto block = makeRuntimeBlock<long(long)>([](long speed) { return speed + 1; });
    std::string why;
    // Instance blocks and class blocks are kept apart: stepSizeForSpeed: is refused as an instance
    // method, and dialDidTurn: is refused as a class method.
    EXPECT_FALSE(proxy->implementMethod(stepSizeSelector(), block, &why)) << "a class method is no instance method";
    EXPECT_FALSE(proxy->implementClassMethod(dialDidTurnSelector(), makeRuntimeBlock<void(NSObject*)>([](NSObject*) {})));
    ASSERT_TRUE(proxy->implementClassMethod(stepSizeSelector(), block, &why)) << why;
    EXPECT_EQ(proxy->blockImplementationForClassMethod(stepSizeSelector()), block);
    EXPECT_EQ(proxy->blockImplementationForMethod(stepSizeSelector()), nullptr);
    EXPECT_TRUE(classProxy->respondsToSelector(stepSizeSelector()));
    EXPECT_FALSE(proxy->respondsToSelector(stepSizeSelector()));
    // The block adds 1, so 4 gives 5.
    EXPECT_EQ(forwardStepSize(*classProxy, 4), 5);

    proxy->removeBlockImplementationForClassMethod(stepSizeSelector());
    EXPECT_EQ(proxy->blockImplementationForClassMethod(stepSizeSelector()), nullptr);
    EXPECT_FALSE(classProxy->respondsToSelector(stepSizeSelector()));

    // A class proxy has no class side of its own.
    expectUnrecognized([&] { classProxy->blockImplementationForClassMethod(stepSizeSelector()); });
    // A class proxy treats the class-side block API as unknown selectors.
    expectUnrecognized([&] { classProxy->implementClassMethod(stepSizeSelector(), block); });
    expectUnrecognized([&] { classProxy->removeBlockImplementationForClassMethod(stepSizeSelector()); });
}

TEST(BDDynamicClassDelegate, WithoutABlockAClassMethodGoesToTheClassItStandsFor) {
    // This is built straight from QXDial, with no protocol.
    auto classProxy = BDDynamicClassDelegate::initWithClass(dialClass());
    EXPECT_EQ(classProxy->protocol(), nullptr);
    EXPECT_EQ(classProxy->description(), "QXDial");
    EXPECT_TRUE(classProxy->respondsToSelector(stepSizeSelector()));
    // No block is attached, so the class method answers: 5 * 3 = 15.
    EXPECT_EQ(forwardStepSize(*classProxy, 5), 15);

    // No protocol: no block can be attached, so the class keeps answering.
    EXPECT_FALSE(classProxy->implementMethod(stepSizeSelector(), makeRuntimeBlock<long(long)>([](long) { return 0L; })));
    // 2 * 3 = 6, so the refused block left the class answering.
    EXPECT_EQ(forwardStepSize(*classProxy, 2), 6);

    const SEL unknown = sel_registerName("spinForever");
    EXPECT_FALSE(classProxy->respondsToSelector(unknown));
    // An unknown selector gets no signature, and forwarding it raises.
    EXPECT_EQ(classProxy->methodSignatureForSelector(unknown), nullptr);
    auto message = NSInvocation::invocationWithMethodSignature(NSMethodSignature::signatureWithObjCTypes("v@:"));
    message->setSelector(unknown);
    expectUnrecognized([&] { classProxy->forwardInvocation(*message); });
}
