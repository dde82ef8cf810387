#pragma once
// SNGraphObject: a JSON dictionary from the Graph API presented as an
// object. Nested dictionaries and arrays are wrapped lazily, on first access,
// as SNGraphObject and SNGraphObjectArray, and the wrapper is stored back in
// place, so the same wrapper is returned afterwards and changes made through
// it are seen by the parent. Accessors are inferred from names: a getter
// "first_name" reads the key "first_name", a setter "setName:" writes "name".
//
// Graph objects are plain mutable values of the thread that uses them
// (the main thread); they are not locked.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

// What an interface expects of a graph object: used to decide whether a graph
// object can stand for it (conformsToProtocol).
struct SNGraphObjectProtocol {
    std::string name;
    bool adoptsGraphObjectProtocol = false;  // declared as a graph-object protocol
    bool isGraphObjectProtocol = false;      // the graph-object protocol itself
    std::vector<std::string> requiredInstanceSelectors;
    bool declaresOptionalInstanceMethods = false;
    std::vector<SNGraphObjectProtocol> adoptedProtocols;
};

class SNGraphObject final : public NSObject {
    struct Passkey {};

public:
    enum class InferredImplType { None, Getter, Setter };

    SNGraphObject(Passkey, Value::Dictionary json) : jsonObject_(std::move(json)) {}

    static std::shared_ptr<SNGraphObject> graphObject();
    // The graph object itself when `value` holds one; else a wrapper over a copy of the dictionary.
    static std::shared_ptr<SNGraphObject> initWrappingDictionary(const Value& value);
    static std::shared_ptr<SNGraphObject> graphObjectWrappingDictionary(const Value& value) {
        return initWrappingDictionary(value);
    }
    // Dictionaries become graph objects, arrays graph-object arrays; anything else is returned as it is.
    static Value graphObjectWrappingObject(const Value& value);
    // As above, taking the dictionary or array over instead of copying it
    // (a whole reply is wrapped this way).
    static Value graphObjectWrappingObject(Value&& value);
    static std::shared_ptr<SNGraphObject> openGraphActionForPost() { return graphObject(); }
    static std::shared_ptr<SNGraphObject> openGraphObjectForPost() {
        return openGraphObjectForPostWithType(Value(), Value(), Value(), Value(), Value());
    }
    static std::shared_ptr<SNGraphObject> openGraphObjectForPostWithType(const Value& type, const Value& title,
                                                                        const Value& image, const Value& url,
                                                                        const Value& description);
    // Same non-null object, or both "id"s texts and equal.
    static bool isGraphObjectID(const Value& anObject, const Value& anotherObject);

    std::size_t count() const { return jsonObject_.size(); }
    // The value wrapped (stored back wrapped); null when absent.
    Value objectForKey(const std::string& key);
    void setObject(Value value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    // Keys in their order; every value is wrapped first.
    std::vector<std::string> keyEnumerator();

    bool provisionedForPost() const;
    void setProvisionedForPost(bool provisioned);

    static InferredImplType inferredImplTypeForSelector(const std::string& selector);
    bool respondsToSelector(const std::string& selector) const;
    // Calls an inferred accessor; raises NSInvalidArgumentException for any other selector.
    Value performSelector(const std::string& selector, const Value& argument = Value());
    bool conformsToProtocol(const SNGraphObjectProtocol& protocol) const;
    static bool isProtocolImplementationInferable(const SNGraphObjectProtocol& protocol, bool checkAdoption);

    // The plain JSON value, nested wrappers unwrapped.
    Value jsonValue() const;
    std::string description() const override { return jsonValue().description(); }

private:
    Value::Dictionary jsonObject_;
};

class SNGraphObjectArray final : public NSObject {
    struct Passkey {};

public:
    SNGraphObjectArray(Passkey, Value::Array json) : jsonArray_(std::move(json)) {}
    // The array itself when `value` holds one; else a wrapper over a copy.
    static std::shared_ptr<SNGraphObjectArray> initWrappingArray(const Value& value);
    // As above, taking an array over instead of copying it.
    static std::shared_ptr<SNGraphObjectArray> initWrappingArray(Value&& value);

    std::size_t count() const { return jsonArray_.size(); }
    Value objectAtIndex(std::size_t index);
    // Every element, wrapped.
    std::vector<Value> objects();
    void insertObject(Value value, std::size_t index);
    void removeObjectAtIndex(std::size_t index);
    void addObject(Value value) { jsonArray_.push_back(std::move(value)); }
    void removeLastObject();
    void replaceObjectAtIndex(std::size_t index, Value value);

    Value jsonValue() const;
    std::string description() const override { return jsonValue().description(); }

private:
    Value::Array jsonArray_;
};

// The plain JSON form of any value that may hold graph-object wrappers.
Value SNPlainJSONValue(const Value& value);
