#pragma once
// The alert overlay: one window at alert level, above every other window,
// that dims the interface and holds the panels of the system's modal
// messages (UIAlertView), front-most last. Only the front-most panel shows;
// the others wait under it. The window is shown and made key while it holds
// a panel, and hidden again (the former key window taking over) when the
// last one leaves. Its layer is turned with the interface orientation.
//
// One process-wide instance made on first use; main thread only. It holds
// its panels strongly while they are in it.

#include <memory>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"

class UIView;
class UIWindow;

class UIAlertOverlay final {
public:
    static UIAlertOverlay& shared();

    // Puts `panel` in front, centred, sized to its sizeThatFits.
    void push(const std::shared_ptr<UIView>& panel);
    void remove(const std::shared_ptr<UIView>& panel);
    // Centres the front-most panel again (its size changed).
    void relayout();
    bool contains(const UIView& panel) const;
    const std::shared_ptr<UIWindow>& window() const { return window_; }

private:
    UIAlertOverlay();
    void place();

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> dimmingView_;
    std::vector<std::shared_ptr<UIView>> panels_;
    std::weak_ptr<UIWindow> formerKeyWindow_;
    std::vector<NSNotificationToken> observations_;
};
