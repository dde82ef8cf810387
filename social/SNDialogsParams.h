#pragma once
// SNDialogsParams: what describes one native dialog of the network's
// application: it validates itself, picks the bridge protocol version the
// installed application supports (none: the dialog cannot be shown) and
// gives the dialog's method arguments. Abstract: the share, Open Graph share
// and login dialogs each have their own subclass.
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class SNDialogsParams : public NSObject {
public:
    // Raise NSInternalInconsistencyException unless a subclass overrides them.
    virtual Value dictionaryMethodArgs();
    virtual std::optional<std::string> appBridgeVersion();
    // nullptr when the parameters are usable.
    virtual std::shared_ptr<NSError> validate() { return nullptr; }
};
