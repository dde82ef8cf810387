#pragma once
// TBViewRecycler: keeps views that went off screen, grouped by reuse
// identifier, so that they can be handed out again instead of being built
// anew. A view is filed under its reuse identifier when it is a
// TBRecyclableView with one, else under its class name; each group hands
// out the view recycled last first. A memory warning drops every kept view.
//
// Main thread only. Made with create(); the recycler holds its views
// strongly and stops observing memory warnings when it is destroyed.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"

class UIView;

class TBViewRecycler : public NSObject {
public:
    static std::shared_ptr<TBViewRecycler> create();

    void recycleView(const std::shared_ptr<UIView>& view);
    // nullptr when none is kept; a TBRecyclableView that answers
    // prepareForReuse is told before it is returned.
    std::shared_ptr<UIView> dequeueReusableViewWithIdentifier(const std::string& identifier);
    void removeAllViews();
    void reduceMemoryUsage() { removeAllViews(); }

    const std::map<std::string, std::vector<std::shared_ptr<UIView>>>& reuseIdentifiersToRecycledViews() const {
        return reuseIdentifiersToRecycledViews_;
    }

private:
    std::map<std::string, std::vector<std::shared_ptr<UIView>>> reuseIdentifiersToRecycledViews_;
    NSNotificationToken memoryWarning_;
};
