#include "platform/foundation/NSURL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <functional>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSString.h"

namespace {

// A URL reference split into its five parts (RFC 3986 section 3), as written.
struct Reference {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// The authority's parts, as written.
struct Authority {
    std::optional<std::string> userInfo;
    std::string host;  // without the brackets of an address literal
    std::optional<int> port;
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}

// Every "%" starts a two-digit escape.
bool escapesAreWellFormed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
        i += 2;
    }
    return true;
}

// Characters of a path, query or fragment: pchar, "/" and "?", plus "[" and
// "]", which query strings use in field names and which this system accepts.
bool isPartCharacter(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/' || c == '?' || c == '%' ||
           c == '[' || c == ']';
}

bool allOf(std::string_view text, bool (*predicate)(char)) {
    for (char c : text)
        if (!predicate(c)) return false;
    return true;
}

bool isSchemeText(std::string_view text) {
    if (text.empty() || !isAlpha(text[0])) return false;
    for (char c : text)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

std::optional<Authority> parseAuthority(std::string_view text) {
    Authority out;
    std::size_t at = text.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userInfo = text.substr(0, at);
        for (char c : userInfo)
            if (!isUnreserved(c) && !isSubDelim(c) && c != ':' && c != '%') return std::nullopt;
        out.userInfo = std::string(userInfo);
        text.remove_prefix(at + 1);
    }
    std::string_view portText;
    bool hasPort = false;
    if (!text.empty() && text[0] == '[') {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view literal = text.substr(1, close - 1);
        if (literal.empty()) return std::nullopt;
        for (char c : literal)
            if (!isHex(c) && c != ':' && c != '.' && !isUnreserved(c) && !isSubDelim(c)) return std::nullopt;
        out.host = std::string(literal);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return std::nullopt;
            hasPort = true;
            portText = rest.substr(1);
        }
    } else {
        std::size_t colon = text.rfind(':');
        std::string_view host = text.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            portText = text.substr(colon + 1);
        }
        for (char c : host)
            if (!isUnreserved(c) && !isSubDelim(c) && c != '%') return std::nullopt;
        out.host = std::string(host);
    }
    if (hasPort && !portText.empty()) {
        long port = 0;
        for (char c : portText) {
            if (!isDigit(c)) return std::nullopt;
            port = port * 10 + (c - '0');
            if (port > 65535) return std::nullopt;
        }
        out.port = static_cast<int>(port);
    }
    return out;
}

// Splits and checks a URL reference; nullopt when the text is not one.
std::optional<Reference> parseReference(std::string_view text) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return std::nullopt;  // blanks, controls, non-ASCII
        switch (c) {
            case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
                return std::nullopt;
            default:
                break;
        }
    }
    if (!escapesAreWellFormed(text)) return std::nullopt;

    Reference ref;
    std::string_view rest = text;
    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        std::string_view fragment = rest.substr(hash + 1);
        if (!allOf(fragment, isPartCharacter)) return std::nullopt;  // includes a second "#"
        ref.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        if (!allOf(query, isPartCharacter)) return std::nullopt;
        ref.query = std::string(query);
        rest = rest.substr(0, question);
    }
    // A ":" before the first "/" ends a scheme; a first segment holding a ":"
    // that is not after a valid scheme is no reference at all.
    std::size_t colon = rest.find(':');
    std::size_t slash = rest.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        std::string_view scheme = rest.substr(0, colon);
        if (!isSchemeText(scheme)) return std::nullopt;
        ref.scheme = std::string(scheme);
        rest = rest.substr(colon + 1);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        std::size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        if (!parseAuthority(authority)) return std::nullopt;
        ref.authority = std::string(authority);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    for (char c : rest)
        if (!isPartCharacter(c) || c == '?') return std::nullopt;
    ref.path = std::string(rest);
    return ref;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.substr(0, 3) == "../") {
            input.remove_prefix(3);
        } else if (input.substr(0, 2) == "./") {
            input.remove_prefix(2);
        } else if (input.substr(0, 3) == "/./") {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.substr(0, 4) == "/../" || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            std::size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input = next == std::string_view::npos ? std::string_view() : input.substr(next);
        }
    }
    return output;
}

// RFC 3986 section 5.2.3.
std::string mergePaths(const Reference& base, std::string_view relativePath) {
    if (base.authority && base.path.empty()) return "/" + std::string(relativePath);
    std::size_t slash = base.path.rfind('/');
    if (slash == std::string::npos) return std::string(relativePath);
    return base.path.substr(0, slash + 1) + std::string(relativePath);
}

// RFC 3986 section 5.2.2, for a reference without a scheme.
Reference resolve(const Reference& base, const Reference& ref) {
    Reference target;
    if (ref.authority) {
        target.authority = ref.authority;
        target.path = removeDotSegments(ref.path);
        target.query = ref.query;
    } else {
        if (ref.path.empty()) {
            target.path = base.path;
            target.query = ref.query ? ref.query : base.query;
        } else {
            target.path = removeDotSegments(ref.path[0] == '/' ? ref.path : mergePaths(base, ref.path));
            target.query = ref.query;
        }
        target.authority = base.authority;
    }
    target.scheme = base.scheme;
    target.fragment = ref.fragment;
    return target;
}

// RFC 3986 section 5.3.
std::string recompose(const Reference& ref) {
    std::string out;
    if (ref.scheme) out += *ref.scheme + ":";
    if (ref.authority) out += "//" + *ref.authority;
    out += ref.path;
    if (ref.query) out += "?" + *ref.query;
    if (ref.fragment) out += "#" + *ref.fragment;
    return out;
}

// Decoded text, or the text as written when its escapes are not UTF-8.
std::string decoded(const std::string& text) {
    return NSString::stringByRemovingPercentEncoding(text).value_or(text);
}

// A path made absolute against the working folder.
std::string absolutePath(std::string_view path) {
    std::string absolute(path);
    if (absolute.empty() || absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) absolute = NSString::stringByAppendingPathComponent(cwd, absolute);
    }
    return absolute;
}

}  // namespace

std::shared_ptr<NSURL> NSURL::make(std::string relativeString, std::shared_ptr<NSURL> baseURL,
                                   std::string absoluteString) {
    std::optional<Reference> parts = parseReference(absoluteString);
    if (!parts) return nullptr;
    std::optional<Authority> authority;
    if (parts->authority) {
        authority = parseAuthority(*parts->authority);
        if (!authority) return nullptr;
    }
    std::shared_ptr<NSURL> url(new NSURL());
    url->relativeString_ = std::move(relativeString);
    url->baseURL_ = std::move(baseURL);
    url->absoluteString_ = std::move(absoluteString);
    url->scheme_ = parts->scheme;
    url->authority_ = parts->authority;
    if (authority) {
        url->userInfo_ = authority->userInfo;
        url->host_ = authority->host;
        url->port_ = authority->port;
    }
    url->path_ = parts->path;
    url->query_ = parts->query;
    url->fragment_ = parts->fragment;
    return url;
}

std::shared_ptr<NSURL> NSURL::URLWithString(std::string_view string) {
    if (string.empty()) return nullptr;  // nothing to refer to without a base
    return make(std::string(string), nullptr, std::string(string));
}

std::shared_ptr<NSURL> NSURL::URLWithString(std::string_view string, const std::shared_ptr<NSURL>& baseURL) {
    if (!baseURL) return URLWithString(string);
    std::optional<Reference> ref = parseReference(string);
    if (!ref) return nullptr;
    if (ref->scheme) return make(std::string(string), nullptr, std::string(string));
    std::optional<Reference> base = parseReference(baseURL->absoluteString());
    if (!base) return nullptr;
    return make(std::string(string), baseURL, recompose(resolve(*base, *ref)));
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(std::string_view path) {
    std::string absolute = absolutePath(path);
    struct stat st {};
    bool isDirectory = ::stat(absolute.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return fileURLWithPath(absolute, isDirectory);
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(std::string_view path, bool isDirectory) {
    std::string absolute = absolutePath(path);
    if (isDirectory && (absolute.empty() || absolute.back() != '/')) absolute += '/';
    std::string text = "file://" + NSString::stringByAddingPercentEncodingWithAllowedCharacters(
                                       absolute, NSCharacterSet::URLPathAllowedCharacterSet());
    return make(text, nullptr, text);
}

std::shared_ptr<NSURL> NSURL::absoluteURL() const {
    if (!baseURL_) return std::const_pointer_cast<NSURL>(sharedFromThis<NSURL>());
    return make(absoluteString_, nullptr, absoluteString_);
}

std::optional<std::string> NSURL::user() const {
    if (!userInfo_) return std::nullopt;
    return decoded(userInfo_->substr(0, userInfo_->find(':')));
}

std::optional<std::string> NSURL::password() const {
    if (!userInfo_) return std::nullopt;
    std::size_t colon = userInfo_->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return decoded(userInfo_->substr(colon + 1));
}

std::optional<std::string> NSURL::host() const {
    if (!host_ || host_->empty()) return std::nullopt;
    return decoded(*host_);
}

std::string NSURL::path() const {
    std::string p = decoded(path_);
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string NSURL::lastPathComponent() const { return NSString::lastPathComponent(path()); }

std::vector<std::string> NSURL::pathComponents() const { return NSString::pathComponents(path()); }

std::shared_ptr<NSURL> NSURL::URLByAppendingPathComponent(std::string_view component) const {
    Reference parts{scheme_, authority_, path_, query_, fragment_};
    if (parts.path.empty() && parts.authority) parts.path = "/";
    if (parts.path.empty() || parts.path.back() != '/') {
        if (!parts.path.empty() || !component.empty()) parts.path += '/';
    }
    parts.path += NSString::stringByAddingPercentEncodingWithAllowedCharacters(
        component, NSCharacterSet::URLPathAllowedCharacterSet());
    std::string text = recompose(parts);
    return make(text, nullptr, text);
}

bool NSURL::isFileURL() const {
    if (!scheme_ || scheme_->size() != 4) return false;
    std::string lower;
    for (char c : *scheme_) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "file";
}

std::string NSURL::description() const {
    if (!baseURL_) return relativeString_;
    return relativeString_ + " -- " + baseURL_->description();
}

bool NSURL::isEqual(const NSObject& other) const {
    auto o = dynamic_cast<const NSURL*>(&other);
    if (!o) return false;
    if (o == this) return true;
    if (relativeString_ != o->relativeString_) return false;
    if (!baseURL_ || !o->baseURL_) return !baseURL_ && !o->baseURL_;
    return baseURL_->isEqual(*o->baseURL_);
}

std::size_t NSURL::hash() const { return std::hash<std::string>()(relativeString_); }

void NSURL::encodeWithCoder(NSCoder& coder) const {
    coder.encodeObject(baseURL_, "NS.base");
    coder.encodeObject(relativeString_, "NS.relative");
}

std::shared_ptr<NSURL> NSURL::initWithCoder(NSCoder& decoder) {
    Value relative = decoder.decodeObjectForKey("NS.relative");
    if (!relative.isText()) return nullptr;
    return URLWithString(*relative.ifText(), decoder.decodeObjectOfClass<NSURL>("NS.base"));
}
