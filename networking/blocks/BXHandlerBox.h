#pragma once
// BXHandlerBox: a block held as an object, so that it can be an associated
// value (platform/runtime/AssociatedObjects.h) of the control, bar button
// item or gesture recognizer it belongs to, and end with it.

#include <any>
#include <memory>
#include <utility>

#include "platform/foundation/NSObject.h"

class BXHandlerBox final : public NSObject {
public:
    explicit BXHandlerBox(std::any handler) : handler(std::move(handler)) {}
    const std::any handler;
};
