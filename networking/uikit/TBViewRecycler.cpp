/*
 * Files recycled views in a map from key to vector, pushing at the back and dequeuing from the
 * back. The map is cleared on memory warnings through an observer registered in create().
 */
#include "networking/uikit/TBViewRecycler.h"

#include "networking/uikit/TBRecyclableView.h"
#include "platform/foundation/MemoryWarning.h"
#include "platform/ui/UIView.h"

std::shared_ptr<TBViewRecycler> TBViewRecycler::create() {
    auto recycler = std::make_shared<TBViewRecycler>();
    // The observer captures a weak pointer, so the registration does not keep the recycler alive;
    // a warning that arrives after destruction finds nothing to lock.
    std::weak_ptr<TBViewRecycler> weak = recycler;
    recycler->memoryWarning_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr, [weak](const NSNotification&) {
            if (auto strong = weak.lock()) strong->reduceMemoryUsage();
        });
    return recycler;
}

void TBViewRecycler::recycleView(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    // The class name is the default key, and a TBRecyclableView's identifier replaces it when set.
    std::string key = view->className();
    if (auto recyclable = std::dynamic_pointer_cast<TBRecyclableView>(view); recyclable && recyclable->reuseIdentifier())
        key = *recyclable->reuseIdentifier();
    reuseIdentifiersToRecycledViews_[key].push_back(view);
}

std::shared_ptr<UIView> TBViewRecycler::dequeueReusableViewWithIdentifier(const std::string& identifier) {
    auto found = reuseIdentifiersToRecycledViews_.find(identifier);
    // Groups emptied by dequeues stay in the map as empty vectors, hence the emptiness check.
    if (found == reuseIdentifiersToRecycledViews_.end() || found->second.empty()) return nullptr;
    auto view = std::move(found->second.back());
    found->second.pop_back();
    if (auto recyclable = std::dynamic_pointer_cast<TBRecyclableView>(view);
        recyclable && recyclable->respondsToPrepareForReuse())
        recyclable->prepareForReuse();
    return view;
}

void TBViewRecycler::removeAllViews() { reuseIdentifiersToRecycledViews_.clear(); }
