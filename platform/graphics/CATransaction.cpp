/*
 * Keeps a per-thread stack of open transactions, each holding its own settings and a shared
 * completion group. begin pushes a frame that copies the outer frame's settings, and commit pops
 * it and marks its group committed. animationAdded raises the pending count of every open frame's
 * group and wraps the animation's didStop so that each of those counts drops again when it stops.
 * A group queues its block on the main queue once it is committed, has nothing pending and still
 * holds a block. Groups are shared_ptrs, so a popped frame's group lives on inside the animation
 * callbacks.
 */
#include "platform/graphics/CATransaction.h"

#include <memory>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/graphics/CAAnimation.h"

namespace {

// Counts the animations a committed transaction still waits for.
struct CompletionGroup {
    std::function<void()> block;
    long pending = 0;
    bool committed = false;

    // Called after commit and after each animation stop, so whichever comes last fires. The block
    // is moved out and cleared first, so a later stop on the same group cannot queue it a second
    // time.
    static void finishIfDone(const std::shared_ptr<CompletionGroup>& group) {
        if (!group->committed || group->pending > 0 || !group->block) return;
        auto block = std::move(group->block);
        group->block = nullptr;
        dispatch_async(dispatch_get_main_queue(), block);
    }
};

// One open begin/commit level; the stack's back is the innermost.
struct Transaction {
    bool disableActions = false;
    double duration = 0;
    // Nested frames each get their own group. Because animationAdded counts every open frame, an
    // outer completion also waits for animations added inside inner transactions.
    std::shared_ptr<CompletionGroup> group = std::make_shared<CompletionGroup>();
};

std::vector<Transaction>& stack() {
    // Each thread has its own stack. Every setter does nothing while that stack is empty.
    static thread_local std::vector<Transaction> transactions;
    return transactions;
}

}  // namespace

void CATransaction::begin() {
    Transaction transaction;
    // An inner transaction inherits the outer one's settings.
    if (!stack().empty()) {
        transaction.disableActions = stack().back().disableActions;
        transaction.duration = stack().back().duration;
    }
    stack().push_back(std::move(transaction));
}

void CATransaction::commit() {
    if (stack().empty()) return;
    // The shared_ptr is copied before pop_back destroys the frame that held it.
    auto group = stack().back().group;
    stack().pop_back();
    group->committed = true;
    CompletionGroup::finishIfDone(group);
}

// With no open transaction, actions are enabled and the duration is 0.
bool CATransaction::disableActions() { return !stack().empty() && stack().back().disableActions; }

void CATransaction::setDisableActions(bool disable) {
    if (!stack().empty()) stack().back().disableActions = disable;
}

double CATransaction::animationDuration() { return stack().empty() ? 0 : stack().back().duration; }

void CATransaction::setAnimationDuration(double seconds) {
    if (!stack().empty()) stack().back().duration = seconds;
}

void CATransaction::setCompletionBlock(std::function<void()> block) {
    if (!stack().empty()) stack().back().group->block = std::move(block);
}

void CATransaction::animationAdded(CAAnimation& animation) {
    if (stack().empty()) return;
    std::vector<std::shared_ptr<CompletionGroup>> groups;
    // With two transactions open, one added animation brings both counts to 1. Committing only the
    // inner one therefore cannot fire the outer block.
    for (auto& transaction : stack()) {
        ++transaction.group->pending;
        groups.push_back(transaction.group);
    }
    // Keeps any earlier didStop, including a wrapper from an earlier add, and calls it before the
    // counts drop.
    auto previous = animation.didStop;
    animation.didStop = [previous, groups](bool finished) {
        if (previous) previous(finished);
        for (const auto& group : groups) {
            --group->pending;
            CompletionGroup::finishIfDone(group);
        }
    };
}
