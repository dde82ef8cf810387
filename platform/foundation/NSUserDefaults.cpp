/*
 * Keeps settings as a dictionary that is loaded from a binary property list in the user's
 * preferences folder, with registered fallbacks consulted after the stored values. Every read goes
 * through objectForKey under the mutex, and the typed getters only narrow or convert its result.
 * Each change rewrites the whole file while the lock is held, and dirty_ records a write that
 * failed so that synchronize can retry it. The standard instance is made on first use and can be
 * replaced by a reset.
 */
#include "platform/foundation/NSUserDefaults.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSFileWriting.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/ReplaceableShared.h"
#include "platform/foundation/NSString.h"

namespace {

// Reached from any thread until the process has ended: never destroyed. A
// reset drops the defaults, which go with their last user.
ReplaceableShared<NSUserDefaults>& standard() {
    static ProcessLifetime<ReplaceableShared<NSUserDefaults>> standard;
    return *standard;
}

// The application's defaults file is named after its bundle identifier.
std::string standardSuiteName() { return NSBundle::mainBundle()->bundleIdentifier().value_or("quindara"); }

}  // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    // The first call creates the instance, with its suite named after the bundle identifier, and
    // later calls get that same instance until a reset.
    return standard().getOrMake([] { return std::make_shared<NSUserDefaults>(standardSuiteName()); });
}

void NSUserDefaults::resetStandardUserDefaults() {
    // Written to disk before the next reader can open the file again.
    standard().replace(nullptr, [](NSUserDefaults& defaults) { defaults.synchronize(); });
}

NSUserDefaults::NSUserDefaults(const std::string& suiteName) {
    std::vector<std::string> folders =
        NSSearchPathForDirectoriesInDomains(NSPreferencesDirectory, NSUserDomainMask, true);
    path_ = NSString::stringByAppendingPathComponent(folders.front(), suiteName + ".plist");
    std::optional<NSData> data = NSData::dataWithContentsOfFile(path_);
    if (!data) return;
    std::optional<Value> stored = NSPropertyListSerialization::propertyListWithData(*data);
    // A file that parses but holds no dictionary is treated as damaged, the same as one that does
    // not parse.
    if (stored && stored->isDictionary()) {
        values_ = std::move(*stored);
        return;
    }
    // Writes are atomic, so a file that is no dictionary was damaged outside
    // this program: keep it for a look, say so once, and start afresh.
    const std::string aside = path_ + ".damaged";
    // If the rename fails, the damaged file stays at path_, and the next successful write replaces
    // it.
    if (std::rename(path_.c_str(), aside.c_str()) == 0)
        NSLog(fmt::format("User defaults {} are damaged; moved them to {} and started afresh", path_, aside));
    else
        NSLog(fmt::format("User defaults {} are damaged and could not be moved aside ({}); starting afresh", path_,
                          std::strerror(errno)));
}

Value NSUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored values win over registered ones. For example, a key registered as 5 and stored as 7
    // reads 7. A key found in neither gives a null Value.
    if (const Value* stored = values_.ifDictionary()->find(key)) return *stored;
    if (const Value* registered = registered_.ifDictionary()->find(key)) return *registered;
    return Value();
}

std::optional<std::string> NSUserDefaults::stringForKey(std::string_view key) const {
    Value value = objectForKey(key);
    // Numbers and text both convert, so a stored number comes back as its string form. Arrays,
    // data, dictionaries and missing keys give nullopt.
    if (value.isText() || value.isNumber()) return value.stringValue();
    return std::nullopt;
}

int64_t NSUserDefaults::integerForKey(std::string_view key) const {
    Value value = objectForKey(key);
    // Anything other than a number or text, including a missing key, reads as 0.
    return value.isNumber() || value.isText() ? value.integerValue() : 0;
}

bool NSUserDefaults::boolForKey(std::string_view key) const {
    Value value = objectForKey(key);
    // Anything other than a number or text reads as false.
    return (value.isNumber() || value.isText()) && value.boolValue();
}

double NSUserDefaults::doubleForKey(std::string_view key) const {
    Value value = objectForKey(key);
    return value.isNumber() || value.isText() ? value.doubleValue() : 0.0;
}

Value NSUserDefaults::arrayForKey(std::string_view key) const {
    Value value = objectForKey(key);
    return value.isArray() ? value : Value();
}

Value NSUserDefaults::dictionaryForKey(std::string_view key) const {
    Value value = objectForKey(key);
    return value.isDictionary() ? value : Value();
}

std::optional<NSData> NSUserDefaults::dataForKey(std::string_view key) const {
    Value value = objectForKey(key);
    if (const NSData* data = value.ifData()) return *data;
    return std::nullopt;
}

void NSUserDefaults::setObject(const Value& value, std::string_view key) {
    // Storing null means removal, so the file never holds a null entry.
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    // The check runs before values_ changes, so a rejected value leaves the settings untouched. It
    // is also why writeLocked can expect serialization to succeed.
    if (!NSPropertyListSerialization::propertyListIsValidForFormat(value, NSPropertyListBinaryFormat_v1_0))
        NSException::raise(NSInvalidArgumentException,
                           "attempt to store a value that is no property list for key " + std::string(key));
    std::lock_guard<std::mutex> lock(mutex_);
    values_.set(std::string(key), value);
    dirty_ = true;
    // The write's result is dropped here. If it failed, dirty_ stays true and a later synchronize
    // tries again.
    writeLocked();
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removing a key that is not stored writes nothing.
    if (!values_.ifDictionary()->contains(key)) return;
    values_.remove(key);
    dirty_ = true;
    writeLocked();
}

void NSUserDefaults::registerDefaults(const Value& registrationDictionary) {
    const Value::Dictionary* entries = registrationDictionary.ifDictionary();
    if (!entries) NSException::raise(NSInvalidArgumentException, "registerDefaults needs a dictionary");
    std::lock_guard<std::mutex> lock(mutex_);
    // Registered values live only in memory and are never written. Registering a key again
    // overwrites the earlier entry.
    for (const auto& [key, value] : *entries) registered_.set(key, value);
}

Value NSUserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored values overwrite the registered ones in the merge, with the same precedence as
    // objectForKey.
    Value merged = registered_;
    for (const auto& [key, value] : *values_.ifDictionary()) merged.set(key, value);
    return merged;
}

bool NSUserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    // With nothing unwritten, this returns true without touching the disk.
    return !dirty_ || writeLocked();
}

bool NSUserDefaults::writeLocked() {
    std::optional<NSData> data =
        NSPropertyListSerialization::dataWithPropertyList(values_, NSPropertyListBinaryFormat_v1_0);
    if (!data) return false;  // values are checked when set, so this does not happen
    std::shared_ptr<NSError> error;
    if (!NSWriteFileContents(path_, data->bytes(), data->length(), true, &error)) {
        NSLog("NSUserDefaults: could not write " + path_ + ": " + error->localizedDescription());
        return false;
    }
    // dirty_ is cleared only once the file has been written.
    dirty_ = false;
    return true;
}
