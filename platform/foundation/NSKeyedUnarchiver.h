#pragma once
// Reads a keyed archive written by NSKeyedArchiver and rebuilds its objects
// through the factories registered for their class names (NSCoding.h).
//
// Nothing in an archive can crash the reader: truncated or corrupt bytes, a
// class with no registered factory, cycles, absurd nesting or a factory that
// throws all make the unarchiving give nil together with an error in
// NSCocoaErrorDomain (NSCoderReadCorruptError; the reason under
// NSDebugDescription). Once an error is set, every further decode gives
// nil/false/0. One unarchiver is used by one thread; the static functions
// are thread-safe.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSData.h"

class NSKeyedUnarchiver final : public NSCoder {
public:
    // Reads the archive's structure; on damaged bytes error() is set at once.
    explicit NSKeyedUnarchiver(const NSData& data);
    ~NSKeyedUnarchiver() override;

    // The root object of an archive; a null Value with *error on failure.
    static Value unarchiveObjectWithData(const NSData& data, std::shared_ptr<NSError>* error = nullptr);
    static Value unarchiveObjectWithFile(const std::string& path, std::shared_ptr<NSError>* error = nullptr);

    bool containsValueForKey(std::string_view key) const override;
    Value decodeObjectForKey(std::string_view key) override;
    bool decodeBoolForKey(std::string_view key) override;
    int64_t decodeInt64ForKey(std::string_view key) override;
    double decodeDoubleForKey(std::string_view key) override;
    void failWithError(std::shared_ptr<NSError> error) override;
    std::shared_ptr<NSError> error() const override { return error_; }

    // Encoding is for archivers: these raise NSInvalidArgumentException.
    void encodeObject(const Value& object, std::string_view key) override;
    void encodeBool(bool value, std::string_view key) override;
    void encodeInt64(int64_t value, std::string_view key) override;
    void encodeDouble(double value, std::string_view key) override;

private:
    const Value* field(std::string_view key) const;
    Value decodeReference(const Value& reference);
    Value decodeEntry(std::size_t index);
    Value decodeObjectEntry(std::size_t index, const Value::Dictionary& entry, const std::string& className);
    void fail(const std::string& why);

    Value archive_;
    const Value::Array* objects_ = nullptr;
    std::vector<const Value::Dictionary*> fields_;  // objects being read, innermost last
    std::vector<std::optional<Value>> decoded_;
    std::vector<std::size_t> decodedSize_;
    std::vector<bool> inProgress_;
    std::size_t produced_ = 0;
    std::shared_ptr<NSError> error_;
};
