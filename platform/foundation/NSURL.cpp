/*
 * Every factory ends in make, which parses the resolved text once and keeps where its parts lie;
 * only a URL made against a base also keeps the text it was given and that base. Accessors slice
 * absoluteString_ at those offsets, percent-decoding user, password, host and path. Relative text
 * is resolved against the base's text and already-parsed parts, then parsed again as a whole URL.
 * Equality and archiving use the relative text and the base; hashing uses the text alone.
 */
#include "platform/foundation/NSURL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <functional>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/ProcessLifetime.h"

namespace {

// Decoded text, or the text as written when its escapes are not UTF-8.
std::string decoded(std::string_view text) {
    // Text without "%" is copied without a decode attempt; when decoding yields nothing, the text
    // is kept as written, so a host "a%FFb" comes back unchanged.
    if (text.find('%') == std::string_view::npos) return std::string(text);
    return NSString::stringByRemovingPercentEncoding(text).value_or(std::string(text));
}

// A path made absolute against the working folder.
std::string absolutePath(std::string_view path) {
    std::string absolute(path);
    // An empty or relative path is joined to the working folder; if getcwd fails, the path stays
    // as given.
    if (absolute.empty() || absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) absolute = NSString::stringByAppendingPathComponent(cwd, absolute);
    }
    return absolute;
}

}  // namespace

std::shared_ptr<NSURL> NSURL::make(std::string absoluteString, std::shared_ptr<NSURL> baseURL,
                                   std::string relativeString) {
    // Parsing comes first, so text that is not a URL returns nullptr before anything is allocated.
    std::optional<URLReference> parts = parseURLReference(absoluteString);
    if (!parts) return nullptr;
    auto url = std::make_shared<NSURL>(Key());
    url->absoluteString_ = std::move(absoluteString);
    // Only a URL with a base allocates this record; without it, relativeString() returns
    // absoluteString_.
    if (baseURL) url->relative_.reset(new RelativeReference{std::move(relativeString), std::move(baseURL)});
    url->parts_ = *parts;
    return url;
}

const std::shared_ptr<NSURL>& NSURL::baseURL() const {
    // A base-less URL still has to return a reference, so it points at a static null pointer that
    // stays valid for the whole process.
    static const ProcessLifetime<std::shared_ptr<NSURL>> none;
    return relative_ ? relative_->base : *none;
}

std::shared_ptr<NSURL> NSURL::URLWithString(std::string_view string) {
    // Empty text is refused here instead of being parsed.
    if (string.empty()) return nullptr;  // nothing to refer to without a base
    return make(std::string(string));
}

std::shared_ptr<NSURL> NSURL::URLWithString(std::string_view string, const std::shared_ptr<NSURL>& baseURL) {
    if (!baseURL) return URLWithString(string);
    std::optional<URLReference> reference = parseURLReference(string);
    if (!reference) return nullptr;
    // Text with its own scheme is absolute: the base is dropped and not kept, so baseURL() is null
    // and relativeString() equals absoluteString().
    if (reference->scheme.present) return make(std::string(string));
    std::string target = resolveURLReference(baseURL->absoluteString_, baseURL->parts_, string, *reference);
    return make(std::move(target), baseURL, std::string(string));
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(std::string_view path) {
    std::string absolute = absolutePath(path);
    struct stat st {};
    // A failed stat, such as for a path that does not exist, counts as not a folder.
    bool isDirectory = ::stat(absolute.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return fileURLWithPath(absolute, isDirectory);
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(std::string_view path, bool isDirectory) {
    std::string absolute = absolutePath(path);
    // For example, "/tmp/x" as a folder becomes "/tmp/x/"; a path already ending in "/" gets no
    // second one.
    if (isDirectory && (absolute.empty() || absolute.back() != '/')) absolute += '/';
    return make("file://" + NSString::stringByAddingPercentEncodingWithAllowedCharacters(
                                absolute, NSCharacterSet::URLPathAllowedCharacterSet()));
}

std::shared_ptr<NSURL> NSURL::absoluteURL() const {
    // Returns a pointer to this same object, not a copy; the const_pointer_cast only removes const
    // from the pointer type.
    if (!relative_) return std::const_pointer_cast<NSURL>(sharedFromThis<NSURL>());
    // Parses the resolved text again into a new URL that keeps no base.
    return make(absoluteString_);
}

std::optional<std::string> NSURL::user() const {
    if (!parts_.userInfo.present) return std::nullopt;
    const std::string_view userInfo = parts_.userInfo.in(absoluteString_);
    // The user is everything before the first ":", or the whole user info when there is no colon.
    return decoded(userInfo.substr(0, userInfo.find(':')));
}

std::optional<std::string> NSURL::password() const {
    if (!parts_.userInfo.present) return std::nullopt;
    const std::string_view userInfo = parts_.userInfo.in(absoluteString_);
    const std::size_t colon = userInfo.find(':');
    // "u@" has a user but no password, while "u:@" has an empty one.
    if (colon == std::string_view::npos) return std::nullopt;
    return decoded(userInfo.substr(colon + 1));
}

std::optional<std::string> NSURL::host() const {
    if (parts_.host.length == 0) return std::nullopt;
    return decoded(parts_.host.in(absoluteString_));
}

std::string NSURL::path() const {
    std::string p = decoded(parts_.path.in(absoluteString_));
    // Only one trailing "/" is dropped: "/a/b/" becomes "/a/b", while "/" stays "/".
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string NSURL::lastPathComponent() const { return NSString::lastPathComponent(path()); }

std::vector<std::string> NSURL::pathComponents() const { return NSString::pathComponents(path()); }

std::shared_ptr<NSURL> NSURL::URLByAppendingPathComponent(std::string_view component) const {
    const std::string_view text = absoluteString_;
    const std::string_view path = parts_.path.in(text);
    const std::size_t pathEnd = std::size_t{parts_.path.offset} + parts_.path.length;
    const std::string escaped = NSString::stringByAddingPercentEncodingWithAllowedCharacters(
        component, NSCharacterSet::URLPathAllowedCharacterSet());
    std::string appended;
    appended.reserve(text.size() + 2 + escaped.size());
    appended.append(text.substr(0, pathEnd));
    // The part goes after a "/", added unless the path ends in one; an empty
    // path gets one when there is a host (its path is the root) or a part to add.
    const bool addSlash = path.empty() ? parts_.authority.present || !component.empty() : path.back() != '/';
    if (addSlash) appended.push_back('/');
    appended.append(escaped);
    appended.append(text.substr(pathEnd));  // query and fragment
    // The result is parsed again and keeps no base, even when this URL has one.
    return make(std::move(appended));
}

bool NSURL::isFileURL() const {
    const std::string_view scheme = parts_.scheme.in(absoluteString_);
    // Casting to unsigned char before tolower keeps bytes above 127 from being passed as negative
    // values.
    if (!parts_.scheme.present || scheme.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != "file"[i]) return false;
    return true;
}

std::string NSURL::description() const {
    if (!relative_) return absoluteString_;
    // Bases are described recursively, so a chain of bases prints each one in turn.
    return relative_->text + " -- " + relative_->base->description();
}

bool NSURL::isEqual(const NSObject& other) const {
    auto o = dynamic_cast<const NSURL*>(&other);
    if (!o) return false;
    if (o == this) return true;
    if (relativeString() != o->relativeString()) return false;
    // When either URL has no base, the two are equal only if neither has one.
    if (!relative_ || !o->relative_) return !relative_ && !o->relative_;
    return relative_->base->isEqual(*o->relative_->base);
}

// Only the relative text is hashed, so equal URLs always hash alike, and URLs that differ only in
// their base share a hash.
std::size_t NSURL::hash() const { return std::hash<std::string>()(relativeString()); }

void NSURL::encodeWithCoder(NSCoder& coder) const {
    coder.encodeObject(baseURL(), "NS.base");
    coder.encodeObject(relativeString(), "NS.relative");
}

std::shared_ptr<NSURL> NSURL::initWithCoder(NSCoder& decoder) {
    Value relative = decoder.decodeObjectForKey("NS.relative");
    if (!relative.isText()) return nullptr;
    // Going back through URLWithString makes text that no longer parses read back as nullptr; a
    // missing base falls back to parsing without one.
    return URLWithString(*relative.ifText(), decoder.decodeObjectOfClass<NSURL>("NS.base"));
}
