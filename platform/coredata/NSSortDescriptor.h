#pragma once
// One key of an ordering: a key path and a direction. Fetch requests apply
// their descriptors in order; values compare as NSCompareValues says (a
// missing value first when ascending). Immutable, shareable.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class NSManagedObject;

class NSSortDescriptor final : public NSObject {
public:
    NSSortDescriptor(std::string key, bool ascending) : key_(std::move(key)), ascending_(ascending) {}
    static std::shared_ptr<NSSortDescriptor> sortDescriptorWithKey(std::string key, bool ascending);

    const std::string& key() const { return key_; }
    bool ascending() const { return ascending_; }
    // <0 when a comes first, >0 when b does, 0 when they tie.
    int compareObject(const NSManagedObject& a, const NSManagedObject& b) const;

private:
    std::string key_;
    bool ascending_ = true;
};

using NSSortDescriptorPtr = std::shared_ptr<NSSortDescriptor>;
