#pragma once
// Recording a message in a block: invocationWithTarget() hands the block a
// grabber for `target` (BXInvocationGrabber.h); the one message the block
// sends to it comes back as an invocation ready to be invoked later on the
// target (NSInvocation::invoke). nullptr when the block sent nothing.
//
//     auto later = NSInvocationBlockExtras::invocationWithTarget(button, [](BXInvocationGrabber& grabber) {
//         grabber.send(sel_registerName("setTitle:"), "done");
//     });
//     ...
//     later->invoke();

#include <functional>
#include <memory>

#include "networking/blocks/BXInvocationGrabber.h"

struct NSInvocationBlockExtras {
    static std::shared_ptr<NSInvocation> invocationWithTarget(std::shared_ptr<NSObject> target,
                                                              const std::function<void(BXInvocationGrabber&)>& block);
};
