#pragma once
// Files and folders: existence, creating, removing, moving, copying,
// listing and attributes, with failures reported as NSErrors in
// NSCocoaErrorDomain (NSFileNoSuchFileError, NSFileWriteFileExistsError, ...;
// the path under NSFilePath, the system's error under NSUnderlyingError).
//
// Holds no state: the shared defaultManager() and any private instance may be
// used from any thread at once. Paths are used as given; callers that build
// them from outside input check them first.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/Value.h"

class NSError;

// Keys and values of attributesOfItemAtPath().
inline constexpr const char* NSFileSize = "NSFileSize";                          // integer, bytes
inline constexpr const char* NSFileModificationDate = "NSFileModificationDate";  // date
inline constexpr const char* NSFileType = "NSFileType";                          // one of the types below
inline constexpr const char* NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* NSFileTypeUnknown = "NSFileTypeUnknown";

class NSFileManager final {
public:
    NSFileManager() = default;
    static std::shared_ptr<NSFileManager> defaultManager();

    // Follows symbolic links; *isDirectory (when given) tells whether the item is a folder.
    bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
    // Without intermediates the parent must exist and the folder must not;
    // with them, an existing folder is success.
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                               std::shared_ptr<NSError>* error = nullptr) const;
    // Writes the file atomically (empty when no contents); false on failure.
    bool createFileAtPath(const std::string& path, const std::optional<NSData>& contents) const;
    // Removes a file, a link or a whole folder.
    bool removeItemAtPath(const std::string& path, std::shared_ptr<NSError>* error = nullptr) const;
    // Fails with NSFileWriteFileExistsError when the destination exists.
    bool moveItemAtPath(const std::string& source, const std::string& destination,
                        std::shared_ptr<NSError>* error = nullptr) const;
    bool copyItemAtPath(const std::string& source, const std::string& destination,
                        std::shared_ptr<NSError>* error = nullptr) const;
    // The names in a folder (not "." or ".."), sorted.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path,
                                                                      std::shared_ptr<NSError>* error = nullptr) const;
    // NSFileSize, NSFileModificationDate and NSFileType of the item itself (a
    // link is not followed).
    std::optional<Value> attributesOfItemAtPath(const std::string& path,
                                                std::shared_ptr<NSError>* error = nullptr) const;
};
