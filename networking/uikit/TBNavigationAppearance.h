#pragma once
// TBNavigationAppearance: a process-wide stack of navigation-bar and
// status-bar looks. A screen pushes the current look before it changes it
// and pops to put it back; pops restore the most recent push first, so
// nested screens each get back the look they found. Main thread only.

#include <cstddef>

class UINavigationController;

class TBNavigationAppearance {
public:
    static void pushAppearanceForNavigationController(UINavigationController& navigationController);
    // Nothing happens when no look is held.
    static void popAppearanceForNavigationController(UINavigationController& navigationController, bool animated);
    static std::size_t count();
    // Forgets every look without restoring any.
    static void clear();
};
