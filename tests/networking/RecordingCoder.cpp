/*
 * Each encode call appends one entry holding the key, its Kind and the value wrapped as a Value,
 * so entries keep the write order and a key written twice is stored twice. entry() returns the
 * first match and records a test failure when there is none, so callers only need to check for
 * nullptr.
 */
#include "tests/networking/RecordingCoder.h"

#include <gtest/gtest.h>

void RecordingCoder::encodeObject(const Value& object, std::string_view key) {
    entries_.push_back({std::string(key), Kind::Object, object});
}

void RecordingCoder::encodeBool(bool value, std::string_view key) {
    entries_.push_back({std::string(key), Kind::Bool, Value(value)});
}

void RecordingCoder::encodeInt64(int64_t value, std::string_view key) {
    // The cast to long long selects the integer Value constructor.
    entries_.push_back({std::string(key), Kind::Integer, Value(static_cast<long long>(value))});
}

void RecordingCoder::encodeDouble(double value, std::string_view key) {
    entries_.push_back({std::string(key), Kind::Real, Value(value)});
}

std::vector<std::string> RecordingCoder::keys() const {
    std::vector<std::string> keys;
    for (const auto& entry : entries_) keys.push_back(entry.key);
    return keys;
}

const RecordingCoder::Entry* RecordingCoder::entry(std::string_view key) const {
    for (const auto& entry : entries_)
        if (entry.key == key) return &entry;
    ADD_FAILURE() << "nothing was written under " << key;
    return nullptr;
}
