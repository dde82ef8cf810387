#pragma once
// One process-wide observer of the touches that reach a view's own touch
// handling, for code that adds per-view touch behaviour without subclassing
// every view. A view's touchesBegan/Moved/Ended first pass the touches on as
// a responder does, then tell the observer. A subclass that overrides a touch
// method and does not call the base skips it, as it skips the base handling.
// Main thread only; set it once, before touches arrive.

#include "platform/ui/UITouch.h"

class UIEvent;
class UIView;

enum class UIViewTouchPhase { began, moved, ended };

using UIViewTouchObserver = void (*)(UIView& view, UIViewTouchPhase phase, const UITouchSet& touches, UIEvent* event);

void UIViewSetTouchObserver(UIViewTouchObserver observer);
