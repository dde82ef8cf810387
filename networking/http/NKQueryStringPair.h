#pragma once
// NKQueryStringPair: one parameter flattened for a query string or a form
// body: a (possibly bracketed) field name and a leaf value, and the
// flattening of a parameter object into such pairs.
//
// Flattening: a dictionary's entries in ascending order of their keys
// compared without regard to case, nested as "key[sub]"; an array's elements
// in order as "key[]"; a set's members in their own order under the key
// itself; anything else is one pair. A null value is a field without value.
// Pure values; safe from any thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/Value.h"

class NKQueryStringPair {
public:
    // A null `field` is a pair with no name (a parameter object that is not a container).
    NKQueryStringPair(Value field, Value value) : field_(std::move(field)), value_(std::move(value)) {}

    const Value& field() const { return field_; }
    const Value& value() const { return value_; }
    // The field's text: "(null)" for a pair without name, as the platform printed nil.
    std::string fieldDescription() const;

    // "field=value" percent-escaped in `encoding`, or the escaped field alone
    // for a null value. "[", "]" and "." stay as they are in field names;
    // ":/?&=;+!@#$()',*" are always escaped.
    std::string URLEncodedStringValueWithEncoding(NSStringEncoding encoding) const;

    static std::vector<NKQueryStringPair> pairsFromParameters(const Value& parameters);

private:
    Value field_;
    Value value_;
};

// The query string of a parameter object: its pairs, encoded, joined by "&".
std::string NKQueryStringFromParametersWithEncoding(const Value& parameters, NSStringEncoding encoding);
