/*
 * Builds attribute descriptions and turns a value bound for an attribute into the form the
 * attribute stores, raising for values of the wrong kind. The context passes each inserted
 * object's defaults through coerce, and setValue passes every attribute assignment through it, so
 * both go through the same check.
 */
#include "platform/coredata/NSAttributeDescription.h"

#include <fmt/format.h>

#include "platform/foundation/NSException.h"

std::shared_ptr<NSAttributeDescription> NSAttributeDescription::attributeWithName(std::string name,
                                                                                 NSAttributeType type,
                                                                                 bool optional) {
    auto attribute = std::make_shared<NSAttributeDescription>();
    attribute->setName(std::move(name));
    attribute->setAttributeType(type);
    attribute->setOptional(optional);
    return attribute;
}

// Every numeric and boolean type falls to the default branch, so Integer16, Double and Boolean
// attributes all report "NSNumber".
const char* NSAttributeDescription::attributeValueClassName() const {
    switch (type_) {
    case NSStringAttributeType: return "NSString";
    case NSDateAttributeType: return "NSDate";
    case NSBinaryDataAttributeType: return "NSData";
    case NSUndefinedAttributeType: return "NSObject";
    default: return "NSNumber";
    }
}

Value NSAttributeDescription::coerce(const Value& value) const {
    // Null passes for every type; whether null is allowed is decided at save time, through the
    // property's optional flag.
    if (value.isNull()) return value;
    bool accepted = false;
    switch (type_) {
    // The three integer widths share one conversion through integerValue, so a double given to an
    // Integer32 attribute is stored as an integer Value.
    case NSInteger16AttributeType:
    case NSInteger32AttributeType:
    case NSInteger64AttributeType:
        if (value.isNumber()) return Value(value.integerValue());
        break;
    // Decimal is stored the same way as Double and Float, as a double Value.
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
    case NSFloatAttributeType:
        if (value.isNumber()) return Value(value.doubleValue());
        break;
    case NSBooleanAttributeType:
        if (value.isNumber()) return Value(value.boolValue());
        break;
    // Text, dates and data are not converted: a value of the right kind is returned unchanged.
    case NSStringAttributeType: accepted = value.isText(); break;
    case NSDateAttributeType: accepted = value.isDate(); break;
    case NSBinaryDataAttributeType: accepted = value.isData(); break;
    case NSUndefinedAttributeType: accepted = true; break;
    }
    // A number given to a text, date or data attribute, or text given to a numeric one, leaves
    // accepted false and reaches the throw.
    if (accepted) return value;
    throw NSException(NSInvalidArgumentException,
                      fmt::format("Unacceptable type of value for attribute: property = \"{}\"; "
                                  "desired type = {}; given type = {}; value = {}.",
                                  name(), attributeValueClassName(), Value::typeName(value.type()),
                                  value.description()));
}
