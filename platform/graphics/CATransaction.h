#pragma once
// CATransaction: groups layer changes. Between begin and commit (nestable),
// a completion block waits for every animation added to a layer meanwhile,
// and disableActions keeps view changes from animating (they then happen at
// once even inside an animation block).
//
// Main thread only. The completion block runs on the main queue after the
// last of those animations stopped, or soon after commit when none was added.
// Changes made outside any begin/commit form an implicit transaction without
// a completion block.

#include <functional>

class CAAnimation;

class CATransaction final {
public:
    static void begin();
    // Ends the innermost transaction; a commit without a begin is ignored.
    static void commit();
    static bool disableActions();
    static void setDisableActions(bool disable);
    // The duration that view changes inside the transaction animate with when
    // they have no animation block of their own; 0 (none) by default.
    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static void setCompletionBlock(std::function<void()> block);

    // For CALayer: an animation was added while transactions are open.
    static void animationAdded(CAAnimation& animation);
};
