/*
 * Wraps Graph API JSON lazily: a dictionary becomes an SNGraphObject and an array an
 * SNGraphObjectArray only when an element is read through objectForKey or objectAtIndex, and that
 * wrapper then replaces the plain value in its parent. Later reads therefore return the same
 * wrapper, so writes made through it show in the parent. SNPlainJSONValue and the jsonValue
 * methods go the other way and strip wrappers recursively. Name-based accessors are all decided by
 * inferredImplTypeForSelector, which performSelector, respondsToSelector and the protocol checks
 * share. A bad array index raises NSRangeException, and an unrecognised selector raises
 * NSInvalidArgumentException.
 */
#include "social/SNGraphObject.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/NSException.h"

namespace {

// provisionedForPost reads this key with boolValue, so an absent key and a false value both mean
// not provisioned.
constexpr const char* kProvisionedForPostKey = "fbsdk:create_object";

}  // namespace

// Wrappers are tested before plain containers. Plain dictionaries and arrays are still walked
// because setObject and addObject can store wrappers inside them. Scalars come back unchanged.
Value SNPlainJSONValue(const Value& value) {
    if (auto object = value.objectAs<SNGraphObject>()) return object->jsonValue();
    if (auto array = value.objectAs<SNGraphObjectArray>()) return array->jsonValue();
    if (const auto* dictionary = value.ifDictionary()) {
        Value plain = Value::dictionary();
        for (const auto& [key, item] : *dictionary) plain.set(key, SNPlainJSONValue(item));
        return plain;
    }
    if (const auto* array = value.ifArray()) {
        Value plain = Value::array();
        for (const auto& item : *array) plain.append(SNPlainJSONValue(item));
        return plain;
    }
    return value;
}

std::shared_ptr<SNGraphObject> SNGraphObject::graphObject() {
    return std::make_shared<SNGraphObject>(Passkey{}, Value::Dictionary());
}

// A value that already holds a graph object is returned as that same object, so both callers share
// its state. Any non-dictionary value, such as text or null, gives an empty graph object.
std::shared_ptr<SNGraphObject> SNGraphObject::initWrappingDictionary(const Value& value) {
    if (auto existing = value.objectAs<SNGraphObject>()) return existing;
    const auto* dictionary = value.ifDictionary();
    return std::make_shared<SNGraphObject>(Passkey{}, dictionary ? *dictionary : Value::Dictionary());
}

Value SNGraphObject::graphObjectWrappingObject(const Value& value) {
    // The wrapper checks keep an existing SNGraphObject or SNGraphObjectArray from falling to the
    // scalar branch. That object is returned again rather than a new wrapper being built.
    if (value.isDictionary() || value.objectAs<SNGraphObject>()) return Value(initWrappingDictionary(value));
    if (value.isArray() || value.objectAs<SNGraphObjectArray>()) return Value(SNGraphObjectArray::initWrappingArray(value));
    return value;
}

// Only a plain dictionary or array is moved out of the caller's value. Wrappers and scalars go
// through the copying overload.
Value SNGraphObject::graphObjectWrappingObject(Value&& value) {
    if (Value::Dictionary* dictionary = value.ifDictionary())
        return Value(std::make_shared<SNGraphObject>(Passkey{}, std::move(*dictionary)));
    if (value.isArray()) return Value(SNGraphObjectArray::initWrappingArray(std::move(value)));
    return graphObjectWrappingObject(static_cast<const Value&>(value));
}

// The object is flagged for posting and given an empty "data" graph object first. Then each
// non-null argument is written through its inferred setter; for example, "setTitle:" stores the
// title under "title".
std::shared_ptr<SNGraphObject> SNGraphObject::openGraphObjectForPostWithType(const Value& type, const Value& title,
                                                                            const Value& image, const Value& url,
                                                                            const Value& description) {
    auto object = graphObject();
    object->setProvisionedForPost(true);
    object->setObject(Value(graphObject()), "data");
    if (!type.isNull()) object->performSelector("setType:", type);
    if (!title.isNull()) object->performSelector("setTitle:", title);
    if (!image.isNull()) object->performSelector("setImage:", image);
    if (!url.isNull()) object->performSelector("setUrl:", url);
    if (!description.isNull()) object->performSelector("setDescription:", description);
    return object;
}

// The identity test only covers two values holding the same object. Otherwise both "id"s must be
// text. {"id":"7"} matches {"id":"7"}, but text "7" against the number 7, or a missing id, gives
// false.
bool SNGraphObject::isGraphObjectID(const Value& anObject, const Value& anotherObject) {
    if (!anObject.isNull() && anObject.isObject() && anObject.object() == anotherObject.object()) return true;
    Value first = SNPlainJSONValue(anObject)["id"];
    Value second = SNPlainJSONValue(anotherObject)["id"];
    return first.isText() && second.isText() && *first.ifText() == *second.ifText();
}

Value SNGraphObject::objectForKey(const std::string& key) {
    Value* stored = jsonObject_.find(key);
    if (!stored) return Value();
    Value wrapped = graphObjectWrappingObject(*stored);
    // The wrapper is stored back only when wrapping built a new object. A plain dictionary is
    // replaced by its new wrapper, and a stored wrapper comes back as the same pointer with no
    // write. Scalars are never objects, so they are left as stored.
    if (wrapped.isObject() && !(stored->isObject() && stored->object() == wrapped.object())) *stored = wrapped;
    return wrapped;
}

void SNGraphObject::setObject(Value value, const std::string& key) { jsonObject_.set(key, std::move(value)); }

void SNGraphObject::removeObjectForKey(const std::string& key) { jsonObject_.remove(key); }

// The key list is copied first. Each objectForKey call only replaces values, so the wrapping done
// here never changes the keys being iterated.
std::vector<std::string> SNGraphObject::keyEnumerator() {
    auto keys = jsonObject_.keys();
    for (const auto& key : keys) objectForKey(key);
    return keys;
}

bool SNGraphObject::provisionedForPost() const {
    const Value* value = jsonObject_.find(kProvisionedForPostKey);
    return value && value->boolValue();
}

// Clearing the flag removes the key instead of storing false, so jsonValue then carries no flag.
void SNGraphObject::setProvisionedForPost(bool provisioned) {
    if (provisioned)
        jsonObject_.set(kProvisionedForPostKey, true);
    else
        jsonObject_.remove(kProvisionedForPostKey);
}

// "first_name" gives Getter and "" gives None. "setName:" gives Setter. "set:" has only 4
// characters, so the key would be empty and it gives None. "name:" and "setA:b:" also give None.
SNGraphObject::InferredImplType SNGraphObject::inferredImplTypeForSelector(const std::string& selector) {
    std::size_t colons = std::count(selector.begin(), selector.end(), ':');
    if (colons == 0) return selector.empty() ? InferredImplType::None : InferredImplType::Getter;
    if (colons == 1 && selector.back() == ':' && selector.compare(0, 3, "set") == 0 && selector.size() >= 5)
        return InferredImplType::Setter;
    return InferredImplType::None;
}

bool SNGraphObject::respondsToSelector(const std::string& selector) const {
    return inferredImplTypeForSelector(selector) != InferredImplType::None;
}

Value SNGraphObject::performSelector(const std::string& selector, const Value& argument) {
    switch (inferredImplTypeForSelector(selector)) {
        // For a getter the whole selector is the key, used with no change of case.
        case InferredImplType::Getter: return objectForKey(selector);
        case InferredImplType::Setter: {
            // For "setName:" (size 8), substr(3, 4) gives "Name", and lowering the first letter
            // gives the key "name". The size of at least 5 checked above guarantees that key[0]
            // exists.
            std::string key = selector.substr(3, selector.size() - 4);
            key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
            setObject(argument, key);
            return Value();
        }
        case InferredImplType::None: break;
    }
    NSException::raise(NSInvalidArgumentException, "unrecognized selector sent to instance: " + selector);
}

bool SNGraphObject::conformsToProtocol(const SNGraphObjectProtocol& protocol) const {
    return isProtocolImplementationInferable(protocol, true);
}

// Only the top protocol must declare itself a graph-object protocol. Adopted protocols are checked
// with checkAdoption false. A protocol that declares optional methods is never inferable. Every
// required selector must have a getter or setter shape.
bool SNGraphObject::isProtocolImplementationInferable(const SNGraphObjectProtocol& protocol, bool checkAdoption) {
    if (checkAdoption && !protocol.adoptsGraphObjectProtocol && !protocol.isGraphObjectProtocol) return false;
    if (protocol.isGraphObjectProtocol) return true;
    if (protocol.declaresOptionalInstanceMethods) return false;
    for (const auto& selector : protocol.requiredInstanceSelectors)
        if (inferredImplTypeForSelector(selector) == InferredImplType::None) return false;
    for (const auto& adopted : protocol.adoptedProtocols)
        if (!isProtocolImplementationInferable(adopted, false)) return false;
    return true;
}

Value SNGraphObject::jsonValue() const {
    Value plain = Value::dictionary();
    for (const auto& [key, value] : jsonObject_) plain.set(key, SNPlainJSONValue(value));
    return plain;
}

std::shared_ptr<SNGraphObjectArray> SNGraphObjectArray::initWrappingArray(const Value& value) {
    if (auto existing = value.objectAs<SNGraphObjectArray>()) return existing;
    const auto* array = value.ifArray();
    return std::make_shared<SNGraphObjectArray>(Passkey{}, array ? *array : Value::Array());
}

std::shared_ptr<SNGraphObjectArray> SNGraphObjectArray::initWrappingArray(Value&& value) {
    if (Value::Array* array = value.ifArray()) return std::make_shared<SNGraphObjectArray>(Passkey{}, std::move(*array));
    return initWrappingArray(static_cast<const Value&>(value));
}

// This checks the index, then wraps and stores back exactly as objectForKey does, so repeated
// reads of one element share a wrapper.
Value SNGraphObjectArray::objectAtIndex(std::size_t index) {
    if (index >= jsonArray_.size())
        NSException::raise(NSRangeException, "index " + std::to_string(index) + " beyond bounds");
    Value& stored = jsonArray_[index];
    Value wrapped = SNGraphObject::graphObjectWrappingObject(stored);
    if (wrapped.isObject() && !(stored.isObject() && stored.object() == wrapped.object())) stored = wrapped;
    return wrapped;
}

// Reading every element through objectAtIndex leaves every nested container in the array wrapped
// in place.
std::vector<Value> SNGraphObjectArray::objects() {
    std::vector<Value> all;
    for (std::size_t i = 0; i < jsonArray_.size(); ++i) all.push_back(objectAtIndex(i));
    return all;
}

// An index equal to count() is accepted and appends at the end.
void SNGraphObjectArray::insertObject(Value value, std::size_t index) {
    if (index > jsonArray_.size()) NSException::raise(NSRangeException, "index beyond bounds");
    jsonArray_.insert(jsonArray_.begin() + static_cast<std::ptrdiff_t>(index), std::move(value));
}

void SNGraphObjectArray::removeObjectAtIndex(std::size_t index) {
    if (index >= jsonArray_.size()) NSException::raise(NSRangeException, "index beyond bounds");
    jsonArray_.erase(jsonArray_.begin() + static_cast<std::ptrdiff_t>(index));
}

// On an empty array this does nothing, whereas removeObjectAtIndex raises an exception.
void SNGraphObjectArray::removeLastObject() {
    if (!jsonArray_.empty()) jsonArray_.pop_back();
}

void SNGraphObjectArray::replaceObjectAtIndex(std::size_t index, Value value) {
    if (index >= jsonArray_.size()) NSException::raise(NSRangeException, "index beyond bounds");
    jsonArray_[index] = std::move(value);
}

Value SNGraphObjectArray::jsonValue() const {
    Value plain = Value::array();
    for (const auto& item : jsonArray_) plain.append(SNPlainJSONValue(item));
    return plain;
}
