#pragma once
// What attributes and relationships of an entity have in common: a name, an
// optional flag (an object may be saved without a value) and an indexed flag
// (the store keeps an index on the column).
//
// Descriptions are built in code before the model is handed to a
// coordinator and are not changed afterwards; they are not locked, so build
// them on one thread and share them read-only.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class NSEntityDescription;

class NSPropertyDescription : public NSObject {
public:
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    bool isOptional() const { return optional_; }
    void setOptional(bool optional) { optional_ = optional; }
    bool isIndexed() const { return indexed_; }
    void setIndexed(bool indexed) { indexed_ = indexed; }

    // The entity whose properties include this one; nullptr before it is added.
    std::shared_ptr<NSEntityDescription> entity() const { return entity_.lock(); }

protected:
    NSPropertyDescription() = default;

private:
    friend class NSEntityDescription;
    std::string name_;
    bool optional_ = true;
    bool indexed_ = false;
    std::weak_ptr<NSEntityDescription> entity_;
};

using NSPropertyDescriptionPtr = std::shared_ptr<NSPropertyDescription>;
