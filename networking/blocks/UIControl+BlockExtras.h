#pragma once
// Event handlers on controls: blocks in place of target-action pairs. Each
// handler is registered under exactly the event mask it was added with; the
// control holds them (as an associated table), since a control never keeps
// its targets alive. Removing works on exactly one mask: handlers added
// under another mask, even an overlapping one, stay. Main thread only.

#include <functional>
#include <memory>

#include "platform/ui/UIControl.h"

struct UIControlBlockExtras {
    using Handler = std::function<void(const std::shared_ptr<NSObject>& sender)>;

    static void addEventHandler(UIControl& control, Handler handler, UIControlEvents events);
    static void removeEventHandlersForControlEvents(UIControl& control, UIControlEvents events);
    static bool hasEventHandlersForControlEvents(const UIControl& control, UIControlEvents events);
};
