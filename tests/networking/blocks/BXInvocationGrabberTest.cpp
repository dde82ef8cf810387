/*
 * Tests recording one message with BXInvocationGrabber. A block sends a selector and arguments to
 * the grabber, which checks them against the target's registered methods and keeps the last valid
 * one as an NSInvocation without performing it. invocationWithTarget returns that invocation, or
 * null when the block is null or sends nothing. Calling invoke later performs the message on the
 * target, which the invocation keeps alive. makeView registers QXTitledView's setters once so the
 * runtime can check and perform them.
 */
#include "networking/blocks/BXInvocationGrabber.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "networking/blocks/NSInvocation+BlockExtras.h"
#include "platform/foundation/NSException.h"
#include "platform/runtime/RuntimeClass.h"
#include "platform/runtime/RuntimeMethod.h"

namespace {

// A class whose messages are recorded: it registers the methods it answers.
class QXTitledView final : public NSObject {
public:
    // titleChanges_ counts calls, which shows that recording alone performs nothing.
    void setTitle(const std::string& title) {
        title_ = title;
        ++titleChanges_;
    }
    void setBadge(long badge) { badge_ = badge; }
    const std::string& title() const { return title_; }
    long badge() const { return badge_; }
    int titleChanges() const { return titleChanges_; }

private:
    std::string title_;
    long badge_ = 0;
    int titleChanges_ = 0;
};

SEL setTitleSelector() { return sel_registerName("setTitle:"); }
SEL setBadgeSelector() { return sel_registerName("setBadge:"); }

std::shared_ptr<QXTitledView> makeView() {
    // The static lambda registers both setters once; every call still makes a new view.
    static const bool registered = [] {
        auto viewClass = RuntimeClass::named("QXTitledView");
        class_addMethod(*viewClass, setTitleSelector(), &QXTitledView::setTitle);
        class_addMethod(*viewClass, setBadgeSelector(), &QXTitledView::setBadge);
        return true;
    }();
    (void)registered;
    return std::make_shared<QXTitledView>();
}

}  // namespace

TEST(BXInvocationGrabber, RecordedSetTitleIsPerformedOnlyWhenInvoked) {
    auto view = makeView();
    std::string title = "favorites";
    auto invocation = NSInvocationBlockExtras::invocationWithTarget(view, [&](BXInvocationGrabber& grabber) {
        grabber.send(setTitleSelector(), title);
    });
    // Changing title after recording shows the argument was captured at send time; the invocation
    // still holds "favorites".
    title = "changed after recording";

    ASSERT_NE(invocation, nullptr);
    EXPECT_EQ(invocation->target(), view.get());
    EXPECT_EQ(invocation->selector(), setTitleSelector());
    const char* recorded = nullptr;
    // Argument 2 is the first one after self and _cmd, and it is read back as a C string.
    invocation->getArgument(&recorded, 2);
    EXPECT_STREQ(recorded, "favorites");
    EXPECT_EQ(view->titleChanges(), 0);  // recording performs nothing

    invocation->invoke();
    EXPECT_EQ(view->title(), "favorites");
    EXPECT_EQ(view->titleChanges(), 1);
}

TEST(BXInvocationGrabber, TheLastMessageWinsAndABlockThatSendsNothingGivesNone) {
    auto view = makeView();
    auto invocation = NSInvocationBlockExtras::invocationWithTarget(view, [](BXInvocationGrabber& grabber) {
        grabber.send(setTitleSelector(), "first");
        // Only the last send is kept, so setTitle never runs and titleChanges stays 0.
        grabber.send(setBadgeSelector(), 7L);
    });
    ASSERT_NE(invocation, nullptr);
    EXPECT_EQ(invocation->selector(), setBadgeSelector());
    invocation->invoke();
    EXPECT_EQ(view->badge(), 7);
    EXPECT_EQ(view->titleChanges(), 0);

    // A block that sends nothing, and a null block, both give no invocation.
    EXPECT_EQ(NSInvocationBlockExtras::invocationWithTarget(view, [](BXInvocationGrabber&) {}), nullptr);
    EXPECT_EQ(NSInvocationBlockExtras::invocationWithTarget(view, nullptr), nullptr);
}

TEST(BXInvocationGrabber, TheRecordedInvocationKeepsItsTargetAlive) {
    std::weak_ptr<QXTitledView> weakView;
    std::shared_ptr<NSInvocation> invocation;
    {
        auto view = makeView();
        weakView = view;
        invocation = NSInvocationBlockExtras::invocationWithTarget(view, [](BXInvocationGrabber& grabber) {
            grabber.send(setTitleSelector(), std::string("kept"));
        });
    }
    // The view's scope has ended, but the recorded invocation keeps it alive.
    ASSERT_FALSE(weakView.expired());
    invocation->invoke();
    EXPECT_EQ(weakView.lock()->title(), "kept");
}

TEST(BXInvocationGrabber, MessagesTheTargetCannotTakeRaiseAndRecordNothing) {
    auto view = makeView();
    auto grabber = BXInvocationGrabber::grabberWithTarget(view);
    EXPECT_NE(grabber->methodSignatureForSelector(setTitleSelector()), nullptr);
    // fly is not registered for QXTitledView, so it has no signature.
    EXPECT_EQ(grabber->methodSignatureForSelector(sel_registerName("fly")), nullptr);

    struct Row {
        const char* name;
        std::function<void(BXInvocationGrabber&)> send;
    };
    const Row rows[] = {
        {"selector the class does not register", [](BXInvocationGrabber& g) { g.send(sel_registerName("fly")); }},
        {"argument of another type", [](BXInvocationGrabber& g) { g.send(setTitleSelector(), 3L); }},
        {"too many arguments", [](BXInvocationGrabber& g) { g.send(setBadgeSelector(), 1L, 2L); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each bad send raises and leaves the grabber with no recorded invocation.
        EXPECT_THROW(row.send(*grabber), NSException);
        EXPECT_EQ(grabber->invocation(), nullptr);
    }
    // Sending to a grabber with a null target raises too.
    EXPECT_THROW(BXInvocationGrabber::grabberWithTarget(nullptr)->send(setTitleSelector(), "x"), NSException);
}
