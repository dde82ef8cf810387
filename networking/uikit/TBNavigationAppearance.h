#pragma once
// TBNavigationAppearance: a process-wide list of navigation-bar and
// status-bar looks. A screen pushes the current look before it changes it
// and pops to put one back. A pop restores the earliest look still held (the
// list is first in, first out): push A, push B, pop gives back A and keeps B
// for the next pop. Main thread only.

#include <cstddef>

class UINavigationController;

class TBNavigationAppearance {
public:
    static void pushAppearanceForNavigationController(UINavigationController& navigationController);
    // Restores and forgets the earliest look held; nothing happens when none is.
    static void popAppearanceForNavigationController(UINavigationController& navigationController, bool animated);
    static std::size_t count();
    // Forgets every look without restoring any.
    static void clear();
};
