/*
 * Builds constant and key-path expressions, evaluates them against a managed object, and prints
 * them as predicate format text.
 */
#include "platform/coredata/NSExpression.h"

#include "platform/coredata/NSManagedObject.h"

NSExpression NSExpression::expressionForConstantValue(Value value) {
    NSExpression expression;
    expression.type_ = Type::Constant;
    expression.constant_ = std::move(value);
    return expression;
}

NSExpression NSExpression::expressionForKeyPath(std::vector<std::string> keyPath) {
    NSExpression expression;
    expression.type_ = Type::KeyPath;
    expression.keyPath_ = std::move(keyPath);
    return expression;
}

// Joins the keys with dots: {"ParentService", "Name"} gives "ParentService.Name", and an empty
// path gives "".
std::string NSExpression::keyPathString() const {
    std::string text;
    for (const auto& key : keyPath_) text += (text.empty() ? "" : ".") + key;
    return text;
}

Value NSExpression::expressionValueWithObject(const NSManagedObject& object) const {
    if (type_ == Type::Constant) return constant_;
    // The key path is joined here and split again by valueForKeyPath, which follows each to-one
    // link and gives null at a null link.
    return object.valueForKeyPath(keyPathString());
}

std::string NSExpression::description() const {
    if (type_ == Type::KeyPath) return keyPathString();
    if (constant_.isNull()) return "nil";
    // Text is quoted, with a backslash before each quote and each backslash: say "hi" becomes "say
    // \"hi\"".
    if (const std::string* text = constant_.ifText()) {
        std::string quoted = "\"";
        for (char c : *text) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        return quoted + "\"";
    }
    // A managed object prints as its object ID's URI when it has an ID, else as its own
    // description.
    if (auto object = std::dynamic_pointer_cast<NSManagedObject>(constant_.object()))
        return object->objectID() ? object->objectID()->URIRepresentation() : object->description();
    return constant_.description();
}
