#pragma once
// The kit's JSON writer: Values to UTF-8 JSON text.
//
// Dictionaries become objects (keys in their own order, or in byte order
// with sortKeys), arrays arrays, texts strings, booleans true/false, numbers
// their shortest text ("1", "1.5") and null null. An object reference whose
// object is a JNJsonProxy is written as its proxy value; dates, data, sets,
// other objects and non-finite reals fail with code 1. With humanReadable
// every member starts on a new line indented two spaces per level and keys
// are followed by " : ". Failures return nullopt and leave the chained
// errors in errorTrace(). One thread at a time per writer; the two options
// may be set from any thread.
#include <atomic>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "sharing/JNJsonBase.h"

// An object that can stand in JSON as a plain value.
class JNJsonProxy {
public:
    virtual ~JNJsonProxy() = default;
    virtual Value proxyForJson() const = 0;
};

class JNJsonWriter : public JNJsonBase {
public:
    bool sortKeys() const { return sortKeys_.load(std::memory_order_relaxed); }
    void setSortKeys(bool sortKeys) { sortKeys_.store(sortKeys, std::memory_order_relaxed); }
    bool humanReadable() const { return humanReadable_.load(std::memory_order_relaxed); }
    void setHumanReadable(bool humanReadable) { humanReadable_.store(humanReadable, std::memory_order_relaxed); }

    // A dictionary or an array (or an object whose proxy is one); anything
    // else fails with code 4 "Not valid type for JSON".
    std::optional<std::string> stringWithObject(const Value& value);
    // Any value.
    std::optional<std::string> stringWithFragment(const Value& value);

private:
    bool appendValue(const Value& value, std::string& out);
    bool appendArray(const Value::Array& array, std::string& out);
    bool appendDictionary(const Value::Dictionary& dictionary, std::string& out);
    void appendIndent(std::string& out) const;

    std::atomic<bool> sortKeys_{false};
    std::atomic<bool> humanReadable_{false};
};
