/*
 * Flattens a parameter Value into pairs of field and value, then percent-escapes and joins them
 * into a query string. appendPairs recurses through dictionaries, arrays and sets and adds one
 * pair per leaf. Each pair escapes its field, keeping "[", "]" and ".", and escapes its value with
 * no exceptions.
 */
#include "networking/http/NKQueryStringPair.h"

#include <algorithm>

#include "platform/foundation/NSString.h"

namespace {

constexpr const char* kAlwaysEscaped = ":/?&=;+!@#$()',*";
constexpr const char* kFieldLeftUnescaped = "[].";

std::string percentEscaped(const std::string& text, const char* leftUnescaped, NSStringEncoding encoding) {
    // Percent-escapes every character outside leftUnescaped, and always escapes those in
    // kAlwaysEscaped.
    auto escaped = NSString::stringByAddingPercentEscapes(text, encoding, leftUnescaped, kAlwaysEscaped);
    // A character the encoding cannot hold leaves nothing sendable; send the
    // UTF-8 escapes rather than the raw text.
    if (!escaped) escaped = NSString::stringByAddingPercentEscapes(text, NSUTF8StringEncoding, leftUnescaped,
                                                                   kAlwaysEscaped);
    // An empty string when even the UTF-8 escaping yields nothing.
    return escaped.value_or(std::string());
}

void appendPairs(const Value& key, const Value& value, std::vector<NKQueryStringPair>& pairs) {
    // A top-level entry is named by its key alone, and a nested one as "parent[child]".
    auto nested = [&](const std::string& name) { return key.isNull() ? Value(name) : Value(key.stringValue() + "[" + name + "]"); };
    if (const auto* dictionary = value.ifDictionary()) {
        std::vector<const ValueDictionary::Entry*> entries;
        for (const auto& entry : *dictionary) entries.push_back(&entry);
        // Example: {"user": {"Name": "a", "age": 3}} gives "user[age]" then "user[Name]". The
        // stable sort keeps keys that differ only in case in the dictionary's own order.
        std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
            return NSString::caseInsensitiveCompare(a->first, b->first) == NSOrderedAscending;
        });
        for (const auto* entry : entries) appendPairs(nested(entry->first), entry->second, pairs);
    } else if (const auto* array = value.ifArray()) {
        // An array that is itself the parameter object gets the field "(null)[]".
        const Value arrayKey(key.isNull() ? std::string("(null)[]") : key.stringValue() + "[]");
        for (const auto& element : *array) appendPairs(arrayKey, element, pairs);
    } else if (const auto* set = value.ifSet()) {
        // Set members share the key unchanged, with no brackets added.
        for (const auto& member : set->members()) appendPairs(key, member, pairs);
    } else {
        pairs.emplace_back(key, value);
    }
}

}  // namespace

std::string NKQueryStringPair::fieldDescription() const {
    return field_.isNull() ? std::string("(null)") : field_.stringValue();
}

std::string NKQueryStringPair::URLEncodedStringValueWithEncoding(NSStringEncoding encoding) const {
    const std::string field = percentEscaped(fieldDescription(), kFieldLeftUnescaped, encoding);
    // A null value gives just the field, for example "flag" with no "=".
    if (value_.isNull()) return field;
    // A value has no characters left unescaped, so "[" or "." in a value is escaped.
    return field + "=" + percentEscaped(value_.stringValue(), "", encoding);
}

std::vector<NKQueryStringPair> NKQueryStringPair::pairsFromParameters(const Value& parameters) {
    std::vector<NKQueryStringPair> pairs;
    appendPairs(Value(), parameters, pairs);
    return pairs;
}

std::string NKQueryStringFromParametersWithEncoding(const Value& parameters, NSStringEncoding encoding) {
    std::vector<std::string> components;
    for (const auto& pair : NKQueryStringPair::pairsFromParameters(parameters))
        components.push_back(pair.URLEncodedStringValueWithEncoding(encoding));
    return NSString::componentsJoinedByString(components, "&");
}
