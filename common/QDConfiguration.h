#pragma once
// The site settings: everything that differs between the sites of the family
// (names, addresses, identifiers of outside services, the colour scheme), read
// once from the settings file "Quindara.plist" (a property list whose root is
// a dictionary) shipped in the application bundle. Values are read by key as
// stored, as a boolean, as an integer, or as a colour written "#" and six
// hexadecimal digits (red, green, blue).
//
// The settings never change after creation, so every member is safe from any
// thread; colours already made are kept in a thread-safe cache. A missing or
// unreadable settings file is no failure: every value then reads as absent
// (null, false, 0) and every colour as magenta, which shows up at once on a
// screen.

#include <memory>
#include <string>

#include "platform/foundation/NSCache.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSBundle;
class UIColor;

class QDConfiguration final : public NSObject {
public:
    // The one settings object of the process, read from the main bundle on
    // first use (safe to race for).
    static const std::shared_ptr<QDConfiguration>& sharedConfiguration();

    // Settings read from the main bundle's settings file.
    QDConfiguration();
    // Settings read from a bundle's settings file.
    explicit QDConfiguration(const NSBundle& bundle);
    // Settings from a property list's root dictionary; a value of another kind
    // (or null, for a missing file) means no settings at all.
    explicit QDConfiguration(Value configValues);

    // The value stored under the key (text, number, ...); null when absent.
    const Value& configValueForName(const std::string& name) const;
    // The value read as a boolean / an integer; false / 0 when absent.
    bool boolConfigValueForName(const std::string& name) const;
    int intConfigValueForName(const std::string& name) const;
    // The colour written under the key: its text read from the second character
    // (the "#") as a hexadecimal number, up to the first other character, giving
    // red, green and blue bytes; alpha 1. Magenta (not cached, so the key is
    // looked up again next time) when the key is absent or holds no text.
    std::shared_ptr<UIColor> colorConfigValueForName(const std::string& name);

private:
    Value configValues_;
    NSCache colorCache_;
};
