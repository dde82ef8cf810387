#pragma once
// The kit's strict JSON reader: UTF-8 text to Values.
//
// Objects become dictionaries (keys in text order; a repeated key keeps the
// last value), arrays arrays, strings texts, true/false booleans and null the
// null Value. A number becomes an integer when it is written without fraction
// or exponent and fits in 64 bits, else a real read from its exact text; a
// number too large or too small for a real fails ("Failed creating decimal
// instance"). Every failure returns nullopt and leaves a chain of errors in
// errorTrace() (JNJsonBase.h), innermost scanner first. Text that is not
// UTF-8 fails too, and a NUL byte is never taken for the end of the text.
//
// One run per call; the object may be reused, by one thread at a time.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "sharing/JNJsonBase.h"

class JNJsonParser : public JNJsonBase {
public:
    // A dictionary or an array; any other value fails with code 4
    // "Valid fragment, but not JSON". nullopt text stands for nil.
    std::optional<Value> objectWithString(std::optional<std::string_view> text);
    // Any one JSON value, with nothing but white space after it.
    std::optional<Value> fragmentWithString(std::optional<std::string_view> text);

private:
    bool scanValue(Value& out);
    bool scanArray(Value& out);
    bool scanObject(Value& out);
    bool scanString(std::string& out);
    bool scanStringPieces(std::string& out);
    bool scanUnicodeEscape(std::string& out);
    bool scanHexQuad(uint32_t& unit);
    bool scanNumber(Value& out);
    bool scanRestOf(std::string_view rest, const char* message);
    void skipWhiteSpace();
    // The current byte, or 0 at the end of the text.
    unsigned char peek() const { return c_ < end_ ? static_cast<unsigned char>(*c_) : 0; }
    bool atEnd() const { return c_ >= end_; }

    const char* c_ = nullptr;    // the next byte to read; valid during one call only
    const char* end_ = nullptr;
    // Reused between strings and runs: elements of the arrays being read,
    // and the pieces of a string with escapes.
    std::vector<Value> pending_;
    std::string scratch_;
};
