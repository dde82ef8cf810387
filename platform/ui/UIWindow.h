#pragma once
// UIWindow: the root of a view tree on the screen. Windows start hidden;
// visible windows are stacked by level (then by the order they were shown)
// and one of them is the key window, which receives typing. A window has its
// own frame and transform on the screen (the alert overlay turns its own).
//
// A window shows its root view controller's view filling it in the
// interface orientation: the view is turned with the status bar's
// orientation and sized 768 × 1024 or 1024 × 768. Controllers presented
// from the root are placed the same way (UIViewController).
//
// It keeps the first responder of its tree and routes touches: sendEvent
// delivers each touch to the recognizers of its view and the view's
// ancestors, then to the view (UIGestureRecognizer.h says how they share).
//
// Main thread only; made with std::make_shared. The application keeps only
// weak references: whoever made a window keeps it alive.

#include <memory>

#include "platform/ui/UIInterfaceOrientation.h"
#include "platform/ui/UIView.h"

class UIEvent;
class UIViewController;

typedef CGFloat UIWindowLevel;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

class UIWindow : public UIView {
public:
    UIWindow();
    explicit UIWindow(CGRect frame);
    ~UIWindow() override;

    UIWindowLevel windowLevel() const { return windowLevel_; }
    void setWindowLevel(UIWindowLevel level);

    void setHidden(bool hidden) override;
    bool isKeyWindow() const;
    void makeKeyWindow();
    void makeKeyAndVisible();
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(const std::shared_ptr<UIViewController>& controller);

    // Between this window's coordinates and another window's (nullptr: the screen's).
    CGPoint convertPointToWindow(CGPoint point, const UIWindow* window) const;
    CGPoint convertPointFromWindow(CGPoint point, const UIWindow* window) const;
    CGRect convertRectToWindow(CGRect rect, const UIWindow* window) const;
    CGRect convertRectFromWindow(CGRect rect, const UIWindow* window) const;

    // The responder that receives typing in this window, or nullptr.
    std::shared_ptr<UIResponder> firstResponder() const { return firstResponder_.lock(); }
    // For UIResponder: records the new first responder.
    void setFirstResponder(const std::shared_ptr<UIResponder>& responder);
    // Resigns the first responder when it is `view` or inside it (it is leaving the window).
    void resignFirstResponderWithin(const UIView& view);

    // Delivers the event's touches that belong to this window.
    virtual void sendEvent(UIEvent& event);

    // Places a controller's top view in the interface orientation: turned,
    // sized to the interface and centred in the window.
    void placeInInterfaceOrientation(UIView& view, UIInterfaceOrientation orientation) const;
    // The interface's size for an orientation within this window (1024 × 768 in landscape).
    CGSize interfaceSize(UIInterfaceOrientation orientation) const;

    std::shared_ptr<UIResponder> nextResponder() const override;

private:
    friend class UIResponder;
    void showRootController(bool visible);

    UIWindowLevel windowLevel_ = UIWindowLevelNormal;
    std::shared_ptr<UIViewController> rootViewController_;
    std::weak_ptr<UIResponder> firstResponder_;
    // While the focus passes from one responder to the next, the keyboard
    // hears only the end result (it stays up between two text fields).
    int responderHandOver_ = 0;
};

using UIWindowPtr = std::shared_ptr<UIWindow>;
