#pragma once
// NSMachPort: a port that receives nothing. Added to a run loop it keeps that
// loop's modes non-empty, so a thread that only serves performed blocks (such
// as the network thread) can run its loop for ever. Safe from any thread.

#include <memory>

#include "platform/foundation/NSObject.h"

class NSMachPort final : public NSObject {
public:
    static std::shared_ptr<NSMachPort> port() { return std::make_shared<NSMachPort>(); }
};
