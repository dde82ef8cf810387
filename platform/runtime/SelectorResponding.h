#pragma once
// SelectorResponding: how a delegate says which optional methods of its
// protocol it implements. A C++ delegate class has a body for every method
// of its protocol (the defaults do what the platform did for a missing
// method), so without this interface a delegate counts as implementing them
// all; one that derives from SelectorResponding as well answers for itself.
// The block library asks before calling a real delegate where the answer
// changes what it does (a delegate that takes the received data means the
// data is not collected for a block).

#include "platform/runtime/Selector.h"

class SelectorResponding {
public:
    virtual ~SelectorResponding() = default;
    virtual bool respondsToSelector(SEL selector) const = 0;
};

// `delegate`'s answer when it is SelectorResponding, else true; false for nullptr.
template <typename T>
bool delegateRespondsToSelector(const T* delegate, SEL selector) {
    if (!delegate) return false;
    auto* responding = dynamic_cast<const SelectorResponding*>(delegate);
    return responding ? responding->respondsToSelector(selector) : true;
}
