/*
 * Runs the block against a grabber for the target and returns whatever invocation the grabber
 * recorded.
 */
#include "networking/blocks/NSInvocation+BlockExtras.h"

std::shared_ptr<NSInvocation> NSInvocationBlockExtras::invocationWithTarget(
    std::shared_ptr<NSObject> target, const std::function<void(BXInvocationGrabber&)>& block) {
    auto grabber = BXInvocationGrabber::grabberWithTarget(std::move(target));
    if (block) block(*grabber);
    return grabber->invocation();
}
