#pragma once
// One stored value of an entity: its type, and the default an inserted
// object starts with.
//
// Values are Value objects. A managed object accepts for an attribute only
// null or a value of the attribute's kind (numbers for the numeric and
// boolean types, text, a date or data) and raises NSInvalidArgumentException
// otherwise; numbers are stored as the attribute's type (integers truncate).

#include <memory>
#include <string>

#include "platform/coredata/NSPropertyDescription.h"
#include "platform/foundation/Value.h"

enum NSAttributeType : unsigned {
    NSUndefinedAttributeType = 0,
    NSInteger16AttributeType = 100,
    NSInteger32AttributeType = 200,
    NSInteger64AttributeType = 300,
    NSDecimalAttributeType = 400,
    NSDoubleAttributeType = 500,
    NSFloatAttributeType = 600,
    NSStringAttributeType = 700,
    NSBooleanAttributeType = 800,
    NSDateAttributeType = 900,
    NSBinaryDataAttributeType = 1000,
};

class NSAttributeDescription final : public NSPropertyDescription {
public:
    NSAttributeDescription() = default;
    static std::shared_ptr<NSAttributeDescription> attributeWithName(std::string name, NSAttributeType type,
                                                                     bool optional = true);

    NSAttributeType attributeType() const { return type_; }
    void setAttributeType(NSAttributeType type) { type_ = type; }
    const Value& defaultValue() const { return defaultValue_; }
    void setDefaultValue(Value value) { defaultValue_ = std::move(value); }

    // "NSString", "NSNumber", "NSDate", "NSData": the platform's class names,
    // used in the messages of rejected values.
    const char* attributeValueClassName() const;
    // The value as this attribute stores it: null stays null; a value of the
    // wrong kind raises NSInvalidArgumentException naming the attribute.
    Value coerce(const Value& value) const;

private:
    NSAttributeType type_ = NSUndefinedAttributeType;
    Value defaultValue_;
};

using NSAttributeDescriptionPtr = std::shared_ptr<NSAttributeDescription>;
