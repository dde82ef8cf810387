// Path texts: "/"-separated file paths handled as text, without touching the disk.

#include "platform/foundation/NSString.h"

namespace {

// The path with runs of "/" collapsed and a trailing "/" removed (except for "/" itself).
std::string standardSlashes(std::string_view path) {
    // Skipping a "/" whenever the output already ends in one keeps only the first of each run, so
    // "a//b///c" becomes "a/b/c".
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    // The size check keeps a lone "/" as the root, while "/a/" becomes "/a".
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

std::string NSString::lastPathComponent(std::string_view path) {
    std::string p = standardSlashes(path);
    // The root is its own last component; without this, rfind would give the empty text after its
    // slash.
    if (p == "/") return p;
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string NSString::stringByAppendingPathComponent(std::string_view path, std::string_view component) {
    // An empty side adds no separator, so joining "" and "a" gives "a", not "/a".
    if (path.empty()) return standardSlashes(component);
    if (component.empty()) return standardSlashes(path);
    std::string joined(path);
    joined += '/';
    joined += component;
    return standardSlashes(joined);
}

std::string NSString::stringByDeletingLastPathComponent(std::string_view path) {
    std::string p = standardSlashes(path);
    if (p == "/") return p;
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return {};
    // A slash at index 0 means the parent is the root: "/a" gives "/". A path with no slash at all
    // gives empty text.
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string NSString::pathExtension(std::string_view path) {
    std::string last = lastPathComponent(path);
    std::size_t dot = last.rfind('.');
    // A dot at index 0 marks a hidden name, not an extension: ".profile" has none, while
    // "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return {};
    return last.substr(dot + 1);
}

std::string NSString::stringByDeletingPathExtension(std::string_view path) {
    std::string p = standardSlashes(path);
    std::string extension = pathExtension(p);
    if (extension.empty()) {
        // "name." has an empty extension but still loses its dot.
        std::string last = lastPathComponent(p);
        if (last.size() > 1 && last.back() == '.') p.pop_back();
        return p;
    }
    // Drops the extension and its dot from the end: "/x/a.txt" gives "/x/a".
    return p.substr(0, p.size() - extension.size() - 1);
}

std::string NSString::stringByAppendingPathExtension(std::string_view path, std::string_view extension) {
    std::string p = standardSlashes(path);
    // Empty text and the root take no extension and come back only standardized.
    if (p.empty() || p == "/") return p;
    return p + "." + std::string(extension);
}

std::vector<std::string> NSString::pathComponents(std::string_view path) {
    std::vector<std::string> out;
    if (path.empty()) return out;
    // An absolute path's first component is "/", and a trailing slash adds a final "/": "/a/b/"
    // gives "/", "a", "b", "/". Empty pieces between doubled slashes are skipped, because a piece
    // is kept only when i > start.
    if (path.front() == '/') out.emplace_back("/");
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (i > start) out.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    if (path.size() > 1 && path.back() == '/') out.emplace_back("/");
    return out;
}
