/*
 * Keeps snapshots of the bar looks in one function-local deque shared by every navigation
 * controller. A push captures a snapshot at the back; a pop takes the front one and restores it
 * onto whichever controller is passed, which need not be the one it was taken from.
 */
#include "networking/uikit/TBNavigationAppearance.h"

#include <deque>
#include <memory>

#include "networking/uikit/TBNavigationAppearanceSnapshot.h"

namespace {

// Function-local static, so it is built on first use.
std::deque<std::shared_ptr<TBNavigationAppearanceSnapshot>>& snapshots() {
    static std::deque<std::shared_ptr<TBNavigationAppearanceSnapshot>> held;
    return held;
}

}  // namespace

void TBNavigationAppearance::pushAppearanceForNavigationController(UINavigationController& navigationController) {
    snapshots().push_back(std::make_shared<TBNavigationAppearanceSnapshot>(navigationController));
}

void TBNavigationAppearance::popAppearanceForNavigationController(UINavigationController& navigationController,
                                                                  bool animated) {
    if (snapshots().empty()) return;
    // Taken out before the pop because pop_front destroys the front element; the local keeps the
    // snapshot alive for the restore.
    auto earliest = std::move(snapshots().front());
    snapshots().pop_front();
    earliest->restoreForNavigationController(navigationController, animated);
}

std::size_t TBNavigationAppearance::count() { return snapshots().size(); }

void TBNavigationAppearance::clear() { snapshots().clear(); }
