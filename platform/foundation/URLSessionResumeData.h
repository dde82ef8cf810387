#pragma once
// Internal to URL sessions: the resume data of a cancelled download, a
// binary property list naming the URL, the bytes already in the partial
// file, the file and the response's validator.
//
// Resume data comes back from callers and may have been stored or changed
// on the way, so reading it trusts nothing: the file must be a plain file
// name of the session's own making inside the temporary folder, and hold at
// least the bytes claimed (more are cut off).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSData.h"

class NSURL;

struct URLSessionResumeData {
    std::shared_ptr<NSURL> URL;
    int64_t bytesReceived = 0;
    std::string filePath;  // absolute, inside NSTemporaryDirectory()
    std::optional<std::string> entityTag;
    std::optional<std::string> lastModified;

    // The prefix of the partial files sessions make.
    static constexpr const char* kFilePrefix = "URLSessionDownload-";

    // A new, empty partial file in the temporary folder; empty on failure.
    static std::string makeTemporaryFile();
    std::optional<NSData> write() const;
    static std::optional<URLSessionResumeData> read(const NSData& data);
};
