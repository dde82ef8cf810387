/*
 * Records a message aimed at a target instead of performing it. send() looks up the method
 * signature through methodSignatureForSelector, checks the arguments against it and builds an
 * NSInvocation. forwardInvocation then points that invocation at the target and stores it. Both
 * failure paths raise NSInvalidArgumentException.
 */
#include "networking/blocks/BXInvocationGrabber.h"

#include <fmt/format.h>

#include "platform/foundation/NSException.h"
#include "platform/runtime/RuntimeClass.h"
#include "platform/runtime/TypeEncoding.h"

std::shared_ptr<BXInvocationGrabber> BXInvocationGrabber::grabberWithTarget(std::shared_ptr<NSObject> target) {
    return std::make_shared<BXInvocationGrabber>(Passkey{}, std::move(target));
}

std::shared_ptr<NSMethodSignature> BXInvocationGrabber::methodSignatureForSelector(SEL selector) const {
    // Without a target there is no signature, so send() raises through doesNotRecognizeSelector.
    if (!target_) return nullptr;
    // A target that is itself a RuntimeClass answers for its own methods; any other target is
    // looked up by its class's instance methods.
    if (auto* runtimeClass = dynamic_cast<RuntimeClass*>(target_.get()))
        return runtimeClass->methodSignatureForSelector(selector);
    return RuntimeClass::of(*target_)->instanceMethodSignatureForSelector(selector);
}

void BXInvocationGrabber::forwardInvocation(std::shared_ptr<NSInvocation> invocation) {
    if (!invocation) return;
    invocation->setTarget(target_.get());
    // Retained before the arguments built in send() go out of scope.
    invocation->retainArguments();
    // Replaces any earlier invocation: the last message wins.
    invocation_ = std::move(invocation);
}

bool BXInvocationGrabber::argumentTypeMatches(const NSMethodSignature& signature, std::size_t index,
                                              const std::string& type) {
    return ObjCTypesMatch(signature.getArgumentTypeAtIndex(index), type);
}

void BXInvocationGrabber::doesNotRecognizeSelector(SEL selector) const {
    // The message names the grabber's own class when there is no target.
    throw NSException(NSInvalidArgumentException,
                      fmt::format("-[{} {}]: unrecognized selector sent to instance {}",
                                  target_ ? target_->className() : "BXInvocationGrabber", sel_getName(selector),
                                  static_cast<const void*>(target_.get())));
}

void BXInvocationGrabber::refuseArguments(SEL selector) const {
    throw NSException(NSInvalidArgumentException,
                      fmt::format("-[{} {}]: arguments of other types than the method takes",
                                  target_ ? target_->className() : "BXInvocationGrabber", sel_getName(selector)));
}
