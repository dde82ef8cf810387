/*
 * Lets controls run blocks on events. addEventHandler wraps the block in a BXControlWrapper and
 * files it in a per-control table keyed by the exact event mask. It then registers the wrapper as
 * a target whose closure reaches it only weakly, so the table, associated with the control, is
 * what keeps wrappers alive. Removal and lookup find the mask's list in that table. The table is
 * created only on add, so reads on a control that was never given a handler find nothing.
 */
#include "networking/blocks/UIControl+BlockExtras.h"

#include <map>
#include <vector>

#include "platform/runtime/AssociatedObjects.h"

namespace {

// The target of one handler registration.
class BXControlWrapper final : public NSObject {
public:
    // The wrapper keeps the mask it was registered under, which the table key repeats.
    BXControlWrapper(UIControlBlockExtras::Handler handler, UIControlEvents events)
        : handler(std::move(handler)), controlEvents(events) {}
    void invoke(const std::shared_ptr<NSObject>& sender) const {
        if (handler) handler(sender);
    }
    const UIControlBlockExtras::Handler handler;
    const UIControlEvents controlEvents;
};

// The control's handlers by the exact mask they were added with.
class BXControlHandlerTable final : public NSObject {
public:
    // Keys are raw masks, so a handler added for two events combined is stored apart from one
    // added for either event alone, and removing one mask leaves the others.
    std::map<unsigned long, std::vector<std::shared_ptr<BXControlWrapper>>> byEvents;
};

char kHandlerTableKey;

// With create false it only reads, returning null when no handler was ever added. With create true
// it builds the table once and returns that same table on later calls.
std::shared_ptr<BXControlHandlerTable> tableOf(const UIControl& control, bool create) {
    if (!create)
        return std::static_pointer_cast<BXControlHandlerTable>(objc_getAssociatedObject(control, &kHandlerTableKey));
    return std::static_pointer_cast<BXControlHandlerTable>(objc_getOrMakeAssociatedObject(
        control, &kHandlerTableKey, [] { return std::make_shared<BXControlHandlerTable>(); }));
}

}  // namespace

void UIControlBlockExtras::addEventHandler(UIControl& control, Handler handler, UIControlEvents events) {
    auto wrapper = std::make_shared<BXControlWrapper>(std::move(handler), events);
    tableOf(control, true)->byEvents[events].push_back(wrapper);
    // Weak capture: once the table drops the wrapper, a late event finds nothing and does nothing.
    std::weak_ptr<BXControlWrapper> weak = wrapper;
    control.addTarget(wrapper, "invoke:",
                      [weak](const std::shared_ptr<NSObject>& sender, UIEvent*) {
                          if (auto strong = weak.lock()) strong->invoke(sender);
                      },
                      events);
}

void UIControlBlockExtras::removeEventHandlersForControlEvents(UIControl& control, UIControlEvents events) {
    auto table = tableOf(control, false);
    if (!table) return;
    auto found = table->byEvents.find(events);
    if (found == table->byEvents.end()) return;
    for (const auto& wrapper : found->second) control.removeTarget(wrapper.get(), "", events);
    // Erasing the entry drops the table's references to that mask's wrappers.
    table->byEvents.erase(found);
}

bool UIControlBlockExtras::hasEventHandlersForControlEvents(const UIControl& control, UIControlEvents events) {
    auto table = tableOf(control, false);
    if (!table) return false;
    auto found = table->byEvents.find(events);
    // An entry appears only through an add, but an empty list still counts as no handlers.
    return found != table->byEvents.end() && !found->second.empty();
}
