#pragma once
// NSNotification: what a notification centre delivers: a name, the object
// that posted it (may be null) and a user-info Value. A plain value, cheap to
// copy (the object is shared, not copied); safe to read from any thread.

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSNotification {
public:
    explicit NSNotification(std::string name, std::shared_ptr<NSObject> object = nullptr, Value userInfo = Value())
        : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}

    const std::string& name() const { return name_; }
    const std::shared_ptr<NSObject>& object() const { return object_; }
    const Value& userInfo() const { return userInfo_; }

private:
    std::string name_;
    std::shared_ptr<NSObject> object_;
    Value userInfo_;
};
