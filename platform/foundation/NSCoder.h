#pragma once
// The coder that archivable objects write to and read from by key
// (NSKeyedArchiver when writing, NSKeyedUnarchiver when reading).
//
// Objects, texts, data, dates, numbers and collections go through
// encodeObject() as Values (a null Value is nil); booleans, integers and reals
// can also be stored as plain values. Decoding a key that is absent, or that
// holds another kind of value, gives nil, false or 0. Asking an archiver to
// decode, or an unarchiver to encode, raises NSInvalidArgumentException.
//
// A coder is used by one thread at a time: the one archiving or unarchiving.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/foundation/Value.h"

class NSError;

class NSCoder {
public:
    virtual ~NSCoder() = default;

    // ---- Writing ----
    virtual void encodeObject(const Value& object, std::string_view key) = 0;
    virtual void encodeBool(bool value, std::string_view key) = 0;
    virtual void encodeInt64(int64_t value, std::string_view key) = 0;
    virtual void encodeDouble(double value, std::string_view key) = 0;
    void encodeInt(int value, std::string_view key) { encodeInt64(value, key); }
    void encodeInt32(int32_t value, std::string_view key) { encodeInt64(value, key); }
    void encodeInteger(int64_t value, std::string_view key) { encodeInt64(value, key); }
    void encodeFloat(float value, std::string_view key) { encodeDouble(value, key); }

    // ---- Reading ----
    virtual bool containsValueForKey(std::string_view key) const = 0;
    virtual Value decodeObjectForKey(std::string_view key) = 0;
    virtual bool decodeBoolForKey(std::string_view key) = 0;
    virtual int64_t decodeInt64ForKey(std::string_view key) = 0;
    virtual double decodeDoubleForKey(std::string_view key) = 0;
    // The low 32 bits of the stored integer (a 32-bit value written with
    // encodeInt comes back unchanged, also when it was an unsigned one cast).
    int decodeIntForKey(std::string_view key) { return static_cast<int>(decodeInt64ForKey(key)); }
    int32_t decodeInt32ForKey(std::string_view key) { return static_cast<int32_t>(decodeInt64ForKey(key)); }
    int64_t decodeIntegerForKey(std::string_view key) { return decodeInt64ForKey(key); }
    float decodeFloatForKey(std::string_view key) { return static_cast<float>(decodeDoubleForKey(key)); }
    // The object under `key` when it is a T, else nullptr.
    template <typename T>
    std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
        return decodeObjectForKey(key).objectAs<T>();
    }

    // ---- Failure while reading ----
    // Marks the archive as unreadable: decoding stops and the unarchiving
    // gives nil with this error.
    virtual void failWithError(std::shared_ptr<NSError> error) = 0;
    virtual std::shared_ptr<NSError> error() const = 0;
};
