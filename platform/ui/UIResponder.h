#pragma once
// UIResponder: an object that can receive touches and key input and take
// part in the responder chain. Views, view controllers, windows, the
// application and (usually) its delegate are responders.
//
// The chain: a view passes what it does not handle to its controller (when
// it is a controller's root view) or else to its superview; a controller to
// its view's superview (or its presenting controller); a window to the
// application; the application to its delegate when that is a responder.
// The default touch handlers pass the call up the chain.
//
// First responder: each window has at most one. becomeFirstResponder asks
// canBecomeFirstResponder and the current one's canResignFirstResponder, and
// works only while the responder is in a window. A responder that needs the
// software keyboard says so with requiresSoftwareKeyboard; the keyboard then
// comes up while it is first responder.
//
// Main thread only. Responders are shared by std::shared_ptr; a responder
// that is not owned by one cannot become first responder.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/ui/UITouch.h"

class UIEvent;
class UIWindow;

class UIResponder : public NSObject {
public:
    ~UIResponder() override;

    // The next link of the chain; nullptr at its end.
    virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    // Virtual so that a view standing for an inner input (a search bar) can answer for it.
    virtual bool isFirstResponder() const;

    // True for text inputs: the software keyboard shows while they are first responder.
    virtual bool requiresSoftwareKeyboard() const { return false; }

    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);

protected:
    // The window whose first responder this responder would be.
    virtual std::shared_ptr<UIWindow> responderWindow() const { return nullptr; }
};

// Text input that the software keyboard (and the host's typing) feeds.
class UIKeyInput {
public:
    virtual ~UIKeyInput() = default;
    virtual bool hasText() const = 0;
    // "\n" is the return key.
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
};

using UIResponderPtr = std::shared_ptr<UIResponder>;
