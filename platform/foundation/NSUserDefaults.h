#pragma once
// The user's persistent settings: a dictionary of property-list values kept
// in a file under the home's Library/Preferences, plus registered defaults
// that answer for keys never set.
//
// Every change is written at once, atomically (the file is either the old or
// the new dictionary, never a mix), so settings survive however the process
// ends; a write that fails is logged and retried by synchronize() or the
// next change. A missing file reads as empty; a damaged one is moved aside
// to "<file>.damaged" with one log line, and the defaults start empty. Reads and writes may come from any thread (one lock).
// Storing a value that is no property list (null removes the key; sets,
// objects) raises NSInvalidArgumentException.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSData.h"
#include "platform/foundation/Value.h"

class NSUserDefaults final {
public:
    // The application's defaults, in the file named by the main bundle's
    // identifier ("quindara" when the bundle has none).
    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    // Forgets the shared instance; the next standardUserDefaults() reads the
    // file again (from the home of that moment), as after a restart.
    static void resetStandardUserDefaults();

    // Defaults kept in Library/Preferences/<suiteName>.plist under the current home.
    explicit NSUserDefaults(const std::string& suiteName);
    NSUserDefaults(const NSUserDefaults&) = delete;
    NSUserDefaults& operator=(const NSUserDefaults&) = delete;

    // The stored value, else the registered default, else null.
    Value objectForKey(std::string_view key) const;
    // A text, or the text form of a number; nullopt for anything else.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // The number (or a text read as a number); 0 / false when absent.
    int64_t integerForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const { return static_cast<float>(doubleForKey(key)); }
    // The value when it is of that kind, else null / nullopt.
    Value arrayForKey(std::string_view key) const;
    Value dictionaryForKey(std::string_view key) const;
    std::optional<NSData> dataForKey(std::string_view key) const;

    void setObject(const Value& value, std::string_view key);
    void setInteger(int64_t value, std::string_view key) { setObject(Value(value), key); }
    void setBool(bool value, std::string_view key) { setObject(Value(value), key); }
    void setDouble(double value, std::string_view key) { setObject(Value(value), key); }
    void setFloat(float value, std::string_view key) { setObject(Value(static_cast<double>(value)), key); }
    void removeObjectForKey(std::string_view key);

    // Adds defaults for keys never set (kept in memory only, not written).
    void registerDefaults(const Value& registrationDictionary);
    // The registered defaults overlaid with the stored values.
    Value dictionaryRepresentation() const;
    // Writes what an earlier failure left unwritten; true when the file is current.
    bool synchronize();

    const std::string& filePath() const { return path_; }

private:
    bool writeLocked();

    mutable std::mutex mutex_;
    std::string path_;
    Value values_ = Value::dictionary();
    Value registered_ = Value::dictionary();
    bool dirty_ = false;
};
