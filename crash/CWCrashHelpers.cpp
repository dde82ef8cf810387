#include "crash/CWCrashHelpers.h"

#include <algorithm>
#include <cctype>
#include <random>

#include <fmt/format.h>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/CommonDigest.h"
#include "platform/security/SecRandom.h"

namespace {
constexpr const char* kInstallationIdentifierKey = "com.crashwatch.iuuid";
}

std::string CWSHA1Text(const std::string& bytes) {
    NSData digest = CC_SHA1(bytes.data(), bytes.size());
    std::string text;
    for (std::size_t i = 0; i < digest.length(); ++i) text += fmt::format("{:02x}", digest.bytes()[i]);
    return text;
}

std::string CWNewUUIDString() {
    uint8_t bytes[16];
    if (SecRandomCopyBytes(nullptr, sizeof bytes, bytes) != 0) {
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<uint8_t>(device());
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += fmt::format("{:02X}", bytes[i]);
    }
    return text;
}

std::string CWIdentifierText(const std::string& text) {
    std::string result;
    for (char c : text)
        if (c != '-') result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string CWInstallationIdentifier(bool* created) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (created) *created = false;
    if (auto existing = defaults->stringForKey(kInstallationIdentifierKey)) return *existing;
    std::string identifier = CWNewUUIDString();
    defaults->setObject(Value(identifier), kInstallationIdentifierKey);
    defaults->synchronize();
    if (created) *created = true;
    return identifier;
}

std::string CWBundleIdentifierFileText() {
    std::string identifier = NSBundle::mainBundle()->bundleIdentifier().value_or("");
    std::replace(identifier.begin(), identifier.end(), '/', '_');
    return identifier;
}

std::string CWCrashFileDirectory() {
    const auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    const std::string root = (caches.empty() ? NSHomeDirectory() : caches.front()) + "/com.crashwatch.data";
    const std::string bundle = CWBundleIdentifierFileText();
    return bundle.empty() ? root : root + "/" + bundle;
}
