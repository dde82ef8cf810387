#pragma once
// A coder for tests that records what an object writes: each key with the
// kind of value and the value, in the order written. It checks archive
// layouts exactly (keys, kinds, stored values) without reading an archive
// back. Writing only: decoding gives nothing. One thread at a time.

#include <string>
#include <vector>

#include "platform/foundation/NSCoder.h"

class RecordingCoder final : public NSCoder {
public:
    enum class Kind { Object, Bool, Integer, Real };
    struct Entry {
        std::string key;
        Kind kind;
        Value value;
    };

    void encodeObject(const Value& object, std::string_view key) override;
    void encodeBool(bool value, std::string_view key) override;
    void encodeInt64(int64_t value, std::string_view key) override;
    void encodeDouble(double value, std::string_view key) override;

    bool containsValueForKey(std::string_view) const override { return false; }
    Value decodeObjectForKey(std::string_view) override { return Value(); }
    bool decodeBoolForKey(std::string_view) override { return false; }
    int64_t decodeInt64ForKey(std::string_view) override { return 0; }
    double decodeDoubleForKey(std::string_view) override { return 0; }
    void failWithError(std::shared_ptr<NSError>) override {}
    std::shared_ptr<NSError> error() const override { return nullptr; }

    const std::vector<Entry>& entries() const { return entries_; }
    // The keys in the order written.
    std::vector<std::string> keys() const;
    // The entry written under `key`; a test failure and nullptr when none.
    const Entry* entry(std::string_view key) const;

private:
    std::vector<Entry> entries_;
};
