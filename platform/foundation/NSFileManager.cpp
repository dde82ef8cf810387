/*
 * Wraps POSIX calls and std::filesystem into file operations that return a success flag or an
 * optional result and, on failure, fill an optional NSError out-parameter. Every failure goes
 * through report, which maps the errno or error_code value through fileError to an
 * NSCocoaErrorDomain code. That code depends on whether the operation reads or writes, and the
 * POSIX-domain error is nested under NSUnderlyingError. The private existence check uses lstat, so
 * a dangling link still counts as present, while fileExistsAtPath follows links. File creation is
 * handed to NSWriteFileContents.
 */
#include "platform/foundation/NSFileManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSFileWriting.h"
#include "platform/foundation/ProcessLifetime.h"

namespace fs = std::filesystem;

namespace {

enum class Access { Read, Write };

// The platform's file error for a system error, with the system's error and
// the path in the user info.
std::shared_ptr<NSError> fileError(int code, const std::string& path, Access access) {
    // Example: ENOENT while listing a folder (Read) gives NSFileReadNoSuchFileError 260, while
    // ENOENT from remove or move (Write) gives NSFileNoSuchFileError 4. Codes not listed fall to
    // the read or write unknown error.
    long cocoa;
    switch (code) {
        case ENOENT: cocoa = access == Access::Read ? NSFileReadNoSuchFileError : NSFileNoSuchFileError; break;
        case EEXIST: cocoa = NSFileWriteFileExistsError; break;
        case EACCES:
        case EPERM:
        case EROFS: cocoa = access == Access::Read ? NSFileReadNoPermissionError : NSFileWriteNoPermissionError; break;
        case ENOSPC:
        case EDQUOT: cocoa = NSFileWriteOutOfSpaceError; break;
        default: cocoa = access == Access::Read ? NSFileReadUnknownError : NSFileWriteUnknownError; break;
    }
    auto underlying = NSError::errorWithPOSIXCode(code, path);
    // The description is the POSIX message followed by ": " and the path, so it names the item
    // that failed.
    return NSError::errorWithDomain(NSCocoaErrorDomain, cocoa,
                                    Value::dictionary({{NSFilePathErrorKey, path},
                                                       {NSUnderlyingErrorKey, Value(underlying)},
                                                       {NSLocalizedDescriptionKey,
                                                        underlying->localizedDescription() + ": " + path}}));
}

// Always returns false so callers can write "return report(...)"; with a null error pointer no
// error is built at all.
bool report(std::shared_ptr<NSError>* error, int code, const std::string& path, Access access) {
    if (error) *error = fileError(code, path, access);
    return false;
}

bool exists(const std::string& path) {
    struct stat st {};
    // Uses lstat rather than stat, so a symbolic link counts as existing even when its target is
    // missing, and remove, move and copy act on the link itself.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
    // Never destroyed: any thread may use it until the process has ended.
    static const ProcessLifetime<std::shared_ptr<NSFileManager>> shared(std::make_shared<NSFileManager>());
    // Each call returns the same instance.
    return *shared;
}

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                          std::shared_ptr<NSError>* error) const {
    if (!withIntermediateDirectories) {
        // mkdir fails with EEXIST for an existing item and ENOENT for a missing parent, and both
        // are mapped as write errors.
        if (::mkdir(path.c_str(), 0755) != 0) return report(error, errno, path, Access::Write);
        return true;
    }
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return report(error, ec.value(), path, Access::Write);
    bool isDirectory = false;
    // Even when create_directories returned without error, the path must now be a folder; anything
    // else is reported as EEXIST, i.e. NSFileWriteFileExistsError.
    if (!fileExistsAtPath(path, &isDirectory) || !isDirectory) return report(error, EEXIST, path, Access::Write);
    return true;
}

bool NSFileManager::createFileAtPath(const std::string& path, const std::optional<NSData>& contents) const {
    // No contents means an empty file. The write is always atomic, and its error is discarded,
    // leaving only the boolean.
    NSData data = contents.value_or(NSData());
    return NSWriteFileContents(path, data.bytes(), data.length(), true);
}

bool NSFileManager::removeItemAtPath(const std::string& path, std::shared_ptr<NSError>* error) const {
    // Without this check a missing path would report success, since the removal would have nothing
    // to delete.
    if (!exists(path)) return report(error, ENOENT, path, Access::Write);
    std::error_code ec;
    // remove_all deletes a folder's whole tree as well as a single file or link.
    fs::remove_all(path, ec);
    if (ec) return report(error, ec.value(), path, Access::Write);
    return true;
}

bool NSFileManager::moveItemAtPath(const std::string& source, const std::string& destination,
                                   std::shared_ptr<NSError>* error) const {
    if (!exists(source)) return report(error, ENOENT, source, Access::Write);
    if (exists(destination)) return report(error, EEXIST, destination, Access::Write);
    if (std::rename(source.c_str(), destination.c_str()) == 0) return true;
    // rename fails with EXDEV across file systems; any other failure is reported against the
    // destination path.
    if (errno != EXDEV) return report(error, errno, destination, Access::Write);
    // Another file system: copy, then remove the original.
    if (!copyItemAtPath(source, destination, error)) return false;
    // If the copy succeeds but removing the source fails, the copy stays at the destination and
    // the error describes the removal.
    return removeItemAtPath(source, error);
}

bool NSFileManager::copyItemAtPath(const std::string& source, const std::string& destination,
                                   std::shared_ptr<NSError>* error) const {
    if (!exists(source)) return report(error, ENOENT, source, Access::Read);
    if (exists(destination)) return report(error, EEXIST, destination, Access::Write);
    std::error_code ec;
    // copy_symlinks copies links as links rather than their targets, and recursive copies a
    // folder's whole contents.
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return report(error, ec.value(), destination, Access::Write);
    return true;
}

std::optional<std::vector<std::string>> NSFileManager::contentsOfDirectoryAtPath(
    const std::string& path, std::shared_ptr<NSError>* error) const {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) {
        report(error, ec.value(), path, Access::Read);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // The iterator skips "." and ".." and yields entries in no fixed order, hence the byte-wise
    // sort of the names.
    for (const fs::directory_entry& entry : it) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Value> NSFileManager::attributesOfItemAtPath(const std::string& path,
                                                           std::shared_ptr<NSError>* error) const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        report(error, errno, path, Access::Read);
        return std::nullopt;
    }
    const char* type = S_ISREG(st.st_mode)   ? NSFileTypeRegular
                       : S_ISDIR(st.st_mode) ? NSFileTypeDirectory
                       : S_ISLNK(st.st_mode) ? NSFileTypeSymbolicLink
                                             : NSFileTypeUnknown;
    // Example: tv_sec 100 and tv_nsec 500000000 give 100.5 seconds since 1970.
    double modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return Value::dictionary({{NSFileSize, Value(static_cast<int64_t>(st.st_size))},
                              {NSFileModificationDate, Value(NSDate::dateWithTimeIntervalSince1970(modified))},
                              {NSFileType, type}});
}
