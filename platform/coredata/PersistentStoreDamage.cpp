/*
 * Decides whether a store error means a damaged or foreign file, makes the error reported for an
 * empty file, and renames a store file and its companions to a ".damaged" name.
 */
#include "platform/coredata/PersistentStoreDamage.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>

#include "platform/coredata/CoreDataErrors.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

namespace {

constexpr const char* kDamagedSuffix = ".damaged";
// The empty suffix names the store file itself.
constexpr std::array<const char*, 4> kStoreFileSuffixes{"", "-journal", "-wal", "-shm"};

}  // namespace

bool NSPersistentStoreErrorIsDamage(const std::shared_ptr<NSError>& error) {
    if (!error || error->domain() != NSCocoaErrorDomain) return false;
    if (error->code() == NSPersistentStoreIncompatibleVersionHashError) return true;
    if (error->code() != NSSQLiteError) return false;
    const Value& result = error->userInfo()[NSSQLiteErrorDomain];
    if (!result.isNumber()) return false;
    // Extended result codes keep their primary code in the low byte, so every extended variant of
    // corrupt or not-a-database counts as damage.
    const int primary = static_cast<int>(result.integerValue() & 0xFF);
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Recorded as SQLITE_NOTADB so that NSPersistentStoreErrorIsDamage treats an empty file as damage.
std::shared_ptr<NSError> NSPersistentStoreEmptyFileError(const std::string& path) {
    return NSError::errorWithDomain(NSCocoaErrorDomain, NSSQLiteError,
                                    Value::dictionary({{NSLocalizedDescriptionKey, Value("The store file is empty")},
                                                       {NSSQLiteErrorDomain, Value(int64_t{SQLITE_NOTADB})},
                                                       {NSFilePathErrorKey, Value(path)}}));
}

std::string NSPersistentStoreMoveDamagedFilesAside(const std::string& path) {
    const std::string aside = path + kDamagedSuffix;
    // The earlier damaged copy goes first, so no stale journal pairs with the new one.
    for (const char* suffix : kStoreFileSuffixes) std::remove((aside + suffix).c_str());
    // Results of remove and rename are not looked at, so a missing companion is skipped and the
    // aside path is answered either way.
    for (const char* suffix : kStoreFileSuffixes) std::rename((path + suffix).c_str(), (aside + suffix).c_str());
    return aside;
}
