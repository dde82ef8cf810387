/*
 * Checks how TBActions picks an action record for an object: the object's own record first, else
 * the record of the nearest class above it, else none. Resolutions are remembered, so the tests
 * also pin when a remembered answer is kept and when attaching to a class replaces it.
 */
#include "networking/foundation/TBActions.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"

namespace {

// A button has no record of its own and resolves to UIControl's record rather than UIView's, and a
// label reaches UIView's. ownButton's own record wins over its class, and a plain NSObject is
// under neither class.
TEST(TBActions, ObjectsResolveToTheirOwnRecordElseTheNearestClass) {
    TBActions actions;
    actions.attachToClassTapSelector(TBActionsClass::of<UIView>(), "viewTapped:");
    actions.attachToClassTapSelector(TBActionsClass::of<UIControl>(), "controlTapped:");
    auto ownButton = UIButton::buttonWithType(UIButtonTypeCustom);
    actions.attachToObjectTapSelector(ownButton, "ownTapped:");

    struct Row {
        const char* name;
        std::shared_ptr<NSObject> object;
        const char* selector;  // nullptr: no actions
    };
    const std::array rows{
        Row{"a button resolves to the control record", UIButton::buttonWithType(UIButtonTypeCustom), "controlTapped:"},
        Row{"a label resolves to the view record", std::make_shared<UILabel>(), "viewTapped:"},
        Row{"an object's own actions come first", ownButton, "ownTapped:"},
        Row{"a plain object has none", std::make_shared<NSObject>(), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto record = actions.actionForObjectOrClassOfObject(row.object);
        // isObjectActionable must agree with whether any record resolves.
        EXPECT_EQ(actions.isObjectActionable(row.object), row.selector != nullptr);
        if (!row.selector) {
            EXPECT_FALSE(record);
            continue;
        }
        ASSERT_TRUE(record);
        EXPECT_EQ(record->tapSelector, row.selector);
    }
}

// The label is first resolved while no record exists, and that "none" survives attaching to
// UIView. Attaching directly to UILabel clears it, and the record then found is UILabel's own,
// carrying its detail selector.
TEST(TBActions, ResolutionsAreRememberedUntilTheClassGetsItsOwnActions) {
    TBActions actions;
    auto label = std::make_shared<UILabel>();
    EXPECT_FALSE(actions.isObjectActionable(label));
    actions.attachToClassTapSelector(TBActionsClass::of<UIView>(), "viewTapped:");
    EXPECT_FALSE(actions.isObjectActionable(label));  // remembered as having none

    actions.attachToClassDetailSelector(TBActionsClass::of<UILabel>(), "labelDetail:");
    auto record = actions.actionForObjectOrClassOfObject(label);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->detailSelector, "labelDetail:");
}

// UILabel first resolved to UIView's record; attaching to UILabel must create a separate record
// rather than edit the ancestor's shared one.
TEST(TBActions, AttachingToAClassThatResolvedToAnAncestorLeavesTheAncestorAlone) {
    TBActions actions;
    actions.attachToClassTapSelector(TBActionsClass::of<UIView>(), "viewTapped:");
    ASSERT_TRUE(actions.actionForObjectOrClassOfObject(std::make_shared<UILabel>()));
    actions.attachToClassTapSelector(TBActionsClass::of<UILabel>(), "labelTapped:");
    EXPECT_EQ(actions.actionForClass(TBActionsClass::of<UIView>())->tapSelector, "viewTapped:");
    EXPECT_EQ(actions.actionForObjectOrClassOfObject(std::make_shared<UILabel>())->tapSelector, "labelTapped:");
}

// attachToObjectTapBlock returns the object it was given, a block alone makes even a plain
// NSObject actionable, and tapAction runs the stored block once. A null object is never
// actionable.
TEST(TBActions, BlocksAreKeptAndTheObjectIsActionableWithoutItsClass) {
    TBActions actions;
    auto object = std::make_shared<NSObject>();
    int taps = 0;
    EXPECT_EQ(actions.attachToObjectTapBlock(object, [&](const std::shared_ptr<NSObject>&) { ++taps; }), object);
    EXPECT_TRUE(actions.isObjectActionable(object));
    actions.actionForObjectOrClassOfObject(object)->tapAction(object);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(actions.isObjectActionable(nullptr));
}

}  // namespace
