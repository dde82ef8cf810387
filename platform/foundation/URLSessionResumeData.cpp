/*
 * Makes partial download files and turns resume data to and from a binary property list. write
 * stores only the file's base name, and read rebuilds the path inside the temporary folder, so
 * both must agree on that folder and on kFilePrefix. read also cuts the file back to
 * bytesReceived, so the partial file ends exactly at the count the data claims.
 */
#include "platform/foundation/URLSessionResumeData.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

std::string URLSessionResumeData::makeTemporaryFile() {
    std::string folder = NSTemporaryDirectory();
    std::error_code ignored;
    // Errors are ignored here; if the folder is still missing, mkstemp fails and the empty return
    // reports it.
    std::filesystem::create_directories(folder, ignored);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string pattern = folder + kFilePrefix + "XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

std::optional<NSData> URLSessionResumeData::write() const {
    // Without a URL there is nothing to resume, so no data is made.
    if (!URL) return std::nullopt;
    Value plist = Value::dictionary();
    plist.set("URL", Value(URL->absoluteString()));
    plist.set("bytesReceived", Value(bytesReceived));
    // Only the base name is stored, which is the only form read accepts.
    plist.set("file", Value(std::filesystem::path(filePath).filename().string()));
    if (entityTag) plist.set("entityTag", Value(*entityTag));
    if (lastModified) plist.set("lastModified", Value(*lastModified));
    return NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0);
}

std::optional<URLSessionResumeData> URLSessionResumeData::read(const NSData& data) {
    auto plist = NSPropertyListSerialization::propertyListWithData(data);
    if (!plist || !plist->isDictionary()) return std::nullopt;
    const Value& URLText = (*plist)["URL"];
    const Value& bytes = (*plist)["bytesReceived"];
    const Value& file = (*plist)["file"];
    if (!URLText.isText() || !bytes.isInteger() || !file.isText()) return std::nullopt;

    URLSessionResumeData resume;
    resume.URL = NSURL::URLWithString(*URLText.ifText());
    resume.bytesReceived = bytes.integerValue();
    const std::string& name = *file.ifText();
    // Only a file this layer made: a name with a folder in it could point
    // the download at any file of the user's.
    if (!resume.URL || resume.bytesReceived < 0 || !NSString::hasPrefix(name, kFilePrefix) ||
        name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return std::nullopt;
    std::string folder = NSTemporaryDirectory();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    resume.filePath = folder + name;
    // lstat does not follow a link, so a symbolic link in the folder fails S_ISREG and is refused.
    struct stat info {};
    if (::lstat(resume.filePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < resume.bytesReceived)
        return std::nullopt;
    // A file longer than claimed, say 5000 bytes against a bytesReceived of 4096, is cut to 4096
    // so nothing past the recorded point is kept. A shorter file was refused above.
    if (info.st_size > resume.bytesReceived && ::truncate(resume.filePath.c_str(), resume.bytesReceived) != 0)
        return std::nullopt;
    // The validators are optional: a missing or non-text value just leaves them empty.
    if (const Value& tag = (*plist)["entityTag"]; tag.isText()) resume.entityTag = *tag.ifText();
    if (const Value& modified = (*plist)["lastModified"]; modified.isText()) resume.lastModified = *modified.ifText();
    return resume;
}
