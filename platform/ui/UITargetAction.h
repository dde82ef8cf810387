#pragma once
// UITargetAction: one target-action registration, as controls, bar button
// items and gesture recognizers keep them. The action has a name (what the
// platform calls the selector, e.g. "retryTapped") so that it can be found
// and removed again, and a function that performs it on the target.
//
// The target is held weakly, as the platform's controls never retain their
// targets: once it is gone the action is skipped. A registration without a
// target (nullptr) performs its function unconditionally; the function then
// owns whatever it needs. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/foundation/NSObject.h"

class UIEvent;

class UITargetAction {
public:
    using Perform = std::function<void(const std::shared_ptr<NSObject>& sender, UIEvent* event)>;

    UITargetAction(const std::shared_ptr<NSObject>& target, std::string action, Perform perform)
        : target_(target), hasTarget_(target != nullptr), action_(std::move(action)), perform_(std::move(perform)) {}

    // An action that calls a member function of the target, which takes the
    // sender (cast to the type it expects) or nothing.
    template <class T, class Method>
        requires std::is_member_function_pointer_v<Method>
    static UITargetAction make(const std::shared_ptr<T>& target, std::string action, Method method) {
        std::weak_ptr<T> weakTarget = target;
        return UITargetAction(std::static_pointer_cast<NSObject>(target), std::move(action),
                              [weakTarget, method](const std::shared_ptr<NSObject>& sender, UIEvent*) {
                                  auto strong = weakTarget.lock();
                                  if (!strong) return;
                                  if constexpr (std::is_invocable_v<Method, T&>) {
                                      (void)sender;
                                      ((*strong).*method)();
                                  } else {
                                      callWithSender(*strong, method, sender);
                                  }
                              });
    }

    std::shared_ptr<NSObject> target() const { return target_.lock(); }
    bool hasTarget() const { return hasTarget_; }
    const std::string& action() const { return action_; }
    // Whether the registration can still act: it has no target or its target lives.
    bool isLive() const { return !hasTarget_ || !target_.expired(); }
    // Whether it is the given target's (nullptr: any target) with the given
    // action (empty: any action).
    bool matches(const NSObject* target, const std::string& action) const;
    // Performs the action; false (nothing done) when the target is gone.
    bool send(const std::shared_ptr<NSObject>& sender, UIEvent* event) const;

private:
    template <class T, class R, class C, class S>
    static void callWithSender(T& target, R (C::*method)(const std::shared_ptr<S>&),
                               const std::shared_ptr<NSObject>& sender) {
        (target.*method)(std::dynamic_pointer_cast<S>(sender));
    }

    std::weak_ptr<NSObject> target_;
    bool hasTarget_ = false;
    std::string action_;
    Perform perform_;
};
