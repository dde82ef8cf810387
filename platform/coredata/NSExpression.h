#pragma once
// One side of a predicate comparison: a constant value or a key path of the
// evaluated object ("Name", "ParentService.SupportsImageSharing").
//
// A plain value type; evaluating a key path on an object reads it through
// valueForKeyPath on that object's thread.

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class NSManagedObject;

class NSExpression {
public:
    enum class Type { Constant, KeyPath };

    static NSExpression expressionForConstantValue(Value value);
    static NSExpression expressionForKeyPath(std::vector<std::string> keyPath);

    Type expressionType() const { return type_; }
    const Value& constantValue() const { return constant_; }
    const std::vector<std::string>& keyPath() const { return keyPath_; }
    std::string keyPathString() const;

    Value expressionValueWithObject(const NSManagedObject& object) const;
    // The expression as predicate format text: "Name", "\"text\"", "1".
    std::string description() const;

private:
    Type type_ = Type::Constant;
    Value constant_;
    std::vector<std::string> keyPath_;
};
