#pragma once
// TBObjectActions: the actions recorded for one object or one class: a tap,
// a detail and a navigation action, each a block or the name of a selector
// that the registry's target is meant to receive. It only records; the
// views that use a TBActions registry decide how to call them.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class TBObjectActions : public NSObject {
public:
    // Called with the object the action is for.
    using Action = std::function<void(const std::shared_ptr<NSObject>& object)>;

    Action tapAction;
    Action detailAction;
    Action navigateAction;
    // Selector names; empty when none.
    std::string tapSelector;
    std::string detailSelector;
    std::string navigateSelector;
};
