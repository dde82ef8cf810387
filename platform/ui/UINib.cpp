/*
 * Keeps a process-wide map from nib name to builder, guarded by one mutex. Instantiating copies
 * the builder out under the lock and runs it unlocked. It then wakes each view tree among the
 * returned objects.
 */
#include "platform/ui/UINib.h"

#include <map>
#include <mutex>

#include "platform/ui/UIView.h"

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, UINib::Builder>& registry() {
    static std::map<std::string, UINib::Builder> builders;
    return builders;
}

void awake(const std::shared_ptr<UIView>& view) {
    // Children are woken first, so each view wakes after every view under it. The loop walks a
    // copy of the subview list, so awakeFromNib can add or remove subviews.
    for (const auto& subview : std::vector<std::shared_ptr<UIView>>(view->subviews())) awake(subview);
    view->awakeFromNib();
}

}  // namespace

void UINib::registerNib(const std::string& name, Builder builder) {
    std::lock_guard lock(registryMutex());
    registry()[name] = std::move(builder);
}

bool UINib::isRegistered(const std::string& name) {
    std::lock_guard lock(registryMutex());
    return registry().count(name) > 0;
}

std::shared_ptr<UINib> UINib::nibWithNibName(const std::string& name, const std::shared_ptr<NSBundle>&) {
    return std::make_shared<UINib>(name);
}

std::vector<std::shared_ptr<NSObject>> UINib::instantiateWithOwner(const std::shared_ptr<NSObject>& owner,
                                                                   const Value&) const {
    Builder builder;
    {
        std::lock_guard lock(registryMutex());
        auto it = registry().find(name_);
        if (it == registry().end()) return {};
        // The builder is copied so the lock is released before it runs. A builder that registers
        // or instantiates nibs then does not block on the non-recursive mutex.
        builder = it->second;
    }
    auto objects = builder(owner);
    for (const auto& object : objects)
        if (auto view = std::dynamic_pointer_cast<UIView>(object)) awake(view);
    return objects;
}
