#pragma once
// SNCacheDescriptor: the base of the objects that fetch data for a session
// into the disk cache ahead of use (the pickers' descriptors). Each subclass
// says what it fetches; the base raises when asked.

#include <memory>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSObject.h"

class SNSession;

class SNCacheDescriptor : public NSObject {
public:
    virtual void prefetchAndCacheForSession(const std::shared_ptr<SNSession>&) {
        NSException::raise(NSInvalidArgumentException, "prefetchAndCacheForSession: must be overridden");
    }
};
