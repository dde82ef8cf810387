#include "platform/ui/UITargetAction.h"

bool UITargetAction::matches(const NSObject* target, const std::string& action) const {
    if (target && (!hasTarget_ || target_.lock().get() != target)) return false;
    return action.empty() || action == action_;
}

bool UITargetAction::send(const std::shared_ptr<NSObject>& sender, UIEvent* event) const {
    if (!isLive() || !perform_) return false;
    // Keep the target alive for the duration of the call.
    auto target = target_.lock();
    perform_(sender, event);
    return true;
}
