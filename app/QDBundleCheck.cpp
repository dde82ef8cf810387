/*
 * Checks the bundle folder step by step and returns the first problem as a message naming the
 * path. The folder must exist and Quindara.plist must be a regular file that reads and parses to a
 * dictionary. public.pem must be a regular file from which QDEncrypter gets an envelope key.
 * Filesystem errors go into failure and count as "not there".
 */
#include "app/QDBundleCheck.h"

#include <filesystem>

#include <fmt/format.h>

#include "common/QDEncrypter.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSPropertyListSerialization.h"

std::optional<std::string> bundleProblem(const std::string& bundleDir) {
    namespace fs = std::filesystem;
    std::error_code failure;
    if (!fs::is_directory(bundleDir, failure))
        return fmt::format("the bundle folder {} does not exist", bundleDir);

    const std::string settingsPath = (fs::path(bundleDir) / "Quindara.plist").string();
    if (!fs::is_regular_file(settingsPath, failure))
        return fmt::format("the settings file {} is missing", settingsPath);
    const auto data = NSData::dataWithContentsOfFile(settingsPath);
    if (!data) return fmt::format("the settings file {} cannot be read", settingsPath);
    const auto settings = NSPropertyListSerialization::propertyListWithData(*data);
    if (!settings || !settings->isDictionary())
        return fmt::format("the settings file {} is not a property list holding a dictionary", settingsPath);

    const std::string keyPath = (fs::path(bundleDir) / "public.pem").string();
    if (!fs::is_regular_file(keyPath, failure))
        return fmt::format("the site's public key {} is missing", keyPath);
    // A temporary encrypter is built only to test the key; a null envelope key means the file
    // holds no RSA public key.
    if (!QDEncrypter(keyPath).getEnvelopeKey())
        return fmt::format("the site's public key {} holds no RSA public key", keyPath);
    return std::nullopt;
}
