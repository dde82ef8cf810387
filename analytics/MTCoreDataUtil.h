#pragma once
// Building the analytics store's model in code: one attribute description
// per call (required means not optional). Any thread.

#include <memory>
#include <string>

#include "platform/coredata/NSAttributeDescription.h"

class MTCoreDataUtil final {
public:
    MTCoreDataUtil() = delete;
    static std::shared_ptr<NSAttributeDescription> attributeNamed(const std::string& name, NSAttributeType type,
                                                                  bool indexed, bool required);
};
