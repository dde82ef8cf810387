#pragma once
// Writes objects and values into a keyed archive: a binary property list
// that records every object with its class name, so that NSKeyedUnarchiver
// can rebuild the same types.
//
// Use: archivedDataWithRootObject() / archiveRootObject() for one root, or
// make an archiver, encode by key, finishEncoding() and take encodedData().
// An object shared by several parents is written once and comes back shared.
// Archiving an object that is not NSCoding, or a cycle of objects, raises
// NSInvalidArchiveOperationException (a caller's mistake); archiveRootObject
// reports those as a failed write instead, since it has an error channel.
// One archiver is used by one thread; the static functions are thread-safe.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSData.h"

class NSKeyedArchiver final : public NSCoder {
public:
    NSKeyedArchiver();
    ~NSKeyedArchiver() override;

    static NSData archivedDataWithRootObject(const Value& rootObject);
    // Writes the archive to a file atomically; false (and *error) when the
    // object cannot be archived or the file not written.
    static bool archiveRootObject(const Value& rootObject, const std::string& path,
                                  std::shared_ptr<NSError>* error = nullptr);
    // True when every object inside the value is archivable.
    static bool isArchivable(const Value& value);

    void encodeObject(const Value& object, std::string_view key) override;
    void encodeBool(bool value, std::string_view key) override;
    void encodeInt64(int64_t value, std::string_view key) override;
    void encodeDouble(double value, std::string_view key) override;

    // Ends the archive; further encoding raises.
    void finishEncoding();
    // The archive's bytes; raises before finishEncoding().
    const NSData& encodedData() const;

    // Decoding is for unarchivers: these raise NSInvalidArgumentException.
    bool containsValueForKey(std::string_view key) const override;
    Value decodeObjectForKey(std::string_view key) override;
    bool decodeBoolForKey(std::string_view key) override;
    int64_t decodeInt64ForKey(std::string_view key) override;
    double decodeDoubleForKey(std::string_view key) override;
    void failWithError(std::shared_ptr<NSError> error) override;
    std::shared_ptr<NSError> error() const override { return nullptr; }

private:
    // The archive reference (index into the object table) for a value.
    Value reference(const Value& value);
    Value referenceForObject(const std::shared_ptr<NSObject>& object);
    Value referenceForClass(const std::string& className);
    std::size_t addEntry(Value entry);
    Value::Dictionary& current();
    void checkWriting() const;

    std::vector<Value> objects_;                       // the archive's object table
    std::vector<Value::Dictionary> fields_;            // objects being written, innermost last
    std::map<const NSObject*, std::size_t> written_;   // objects already in the table
    std::set<const NSObject*> inProgress_;
    std::map<std::string, std::size_t> texts_;
    std::map<std::string, std::size_t> classes_;
    std::vector<std::shared_ptr<NSObject>> keepAlive_; // so addresses in written_ stay unique
    NSData data_;
    bool finished_ = false;
};
