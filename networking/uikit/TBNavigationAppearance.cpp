#include "networking/uikit/TBNavigationAppearance.h"

#include <memory>
#include <vector>

#include "networking/uikit/TBNavigationAppearanceSnapshot.h"

namespace {

std::vector<std::shared_ptr<TBNavigationAppearanceSnapshot>>& snapshots() {
    static std::vector<std::shared_ptr<TBNavigationAppearanceSnapshot>> held;
    return held;
}

}  // namespace

void TBNavigationAppearance::pushAppearanceForNavigationController(UINavigationController& navigationController) {
    snapshots().push_back(std::make_shared<TBNavigationAppearanceSnapshot>(navigationController));
}

void TBNavigationAppearance::popAppearanceForNavigationController(UINavigationController& navigationController,
                                                                  bool animated) {
    if (snapshots().empty()) return;
    // The latest look first: restoring the earliest would undo an outer
    // screen's change while an inner screen is being left.
    auto latest = std::move(snapshots().back());
    snapshots().pop_back();
    latest->restoreForNavigationController(navigationController, animated);
}

std::size_t TBNavigationAppearance::count() { return snapshots().size(); }

void TBNavigationAppearance::clear() { snapshots().clear(); }
