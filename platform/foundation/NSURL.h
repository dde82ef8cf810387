#pragma once
// A URL: an immutable reference (RFC 3986), possibly relative to a base URL.
//
// URLWithString() returns nullptr for text that is not a URL reference
// (blanks, characters outside printable ASCII, "<>\"{}|\\^`", a "%" without two
// hexadecimal digits, a bad port or authority, ...); it never raises. "[" and
// "]" are accepted in paths, queries and fragments, where query strings use
// them for field names. A relative reference resolved against a base keeps
// both: relativeString() is the text as given, absoluteString() the resolved
// URL (RFC 3986 section 5.2); an absolute text given with a base ignores the base.
//
// Immutable once made, so shared freely across threads; held by shared_ptr.
// Equality: the same relative text and equal base URLs. Archivable: the
// relative text and the base are stored, and a text that no longer parses
// reads back as nil. Replies carry dozens of links, so making one is a single
// parse and one allocation besides the resolved text, and a URL without a base
// keeps nothing but that text and where its parts lie in it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/URLReference.h"

class NSURL final : public NSObject, public NSCoding {
public:
    static std::shared_ptr<NSURL> URLWithString(std::string_view string);
    // URLWithString:relativeToURL:; a null base is the same as no base.
    static std::shared_ptr<NSURL> URLWithString(std::string_view string, const std::shared_ptr<NSURL>& baseURL);
    // A "file://" URL for a path (made absolute against the working folder);
    // a folder's URL ends in "/". The one-argument form asks the disk whether
    // the path is a folder.
    static std::shared_ptr<NSURL> fileURLWithPath(std::string_view path);
    static std::shared_ptr<NSURL> fileURLWithPath(std::string_view path, bool isDirectory);

    // The resolved URL as text.
    const std::string& absoluteString() const { return absoluteString_; }
    // The text the URL was made from.
    const std::string& relativeString() const { return relative_ ? relative_->text : absoluteString_; }
    // The base a relative URL was resolved against; nullptr for an absolute one.
    const std::shared_ptr<NSURL>& baseURL() const;
    // This URL without its base (itself when it has none).
    std::shared_ptr<NSURL> absoluteURL() const;

    // Parts of the resolved URL; nullopt when the URL has no such part.
    // Scheme, query and fragment are as written (escapes kept); user,
    // password, host and path are percent-decoded. Each is a new copy.
    std::optional<std::string> scheme() const { return parts_.scheme.copyIn(absoluteString_); }
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    std::optional<std::string> host() const;
    std::optional<int> port() const { return parts_.port; }
    // The decoded path without a trailing "/" (except the root "/"); "" when none.
    std::string path() const;
    std::optional<std::string> query() const { return parts_.query.copyIn(absoluteString_); }
    std::optional<std::string> fragment() const { return parts_.fragment.copyIn(absoluteString_); }

    // The last part of path(): "c" for ".../b/c/", "/" for the root, "" for none.
    std::string lastPathComponent() const;
    // path() split at "/": {"/", "b", "c"} for "/b/c/".
    std::vector<std::string> pathComponents() const;
    // The URL with one more path part (escaped for a path), keeping query and
    // fragment; an empty part just ends the path in "/".
    std::shared_ptr<NSURL> URLByAppendingPathComponent(std::string_view component) const;
    // True for the "file" scheme (any case).
    bool isFileURL() const;

    // The relative text, followed by " -- " and the base's description when there is a base.
    std::string description() const override;
    bool isEqual(const NSObject& other) const override;
    std::size_t hash() const override;

    // Archiving: keys "NS.relative" (text) and "NS.base" (URL or nil).
    void encodeWithCoder(NSCoder& coder) const override;
    static std::shared_ptr<NSURL> initWithCoder(NSCoder& decoder);

private:
    // Only NSURL can name the key, so only its factories make URLs, yet make_shared can.
    struct Key {
        explicit Key() = default;
    };

public:
    explicit NSURL(Key) {}

private:
    // A URL whose resolved text is `absoluteString`; nullptr when that text is
    // not a URL. A URL with a base also keeps the text it was made from.
    static std::shared_ptr<NSURL> make(std::string absoluteString, std::shared_ptr<NSURL> baseURL = nullptr,
                                       std::string relativeString = {});

    // What only a URL made relative to a base has.
    struct RelativeReference {
        std::string text;
        std::shared_ptr<NSURL> base;
    };

    std::string absoluteString_;
    std::unique_ptr<const RelativeReference> relative_;  // null for a URL without a base
    // Where each part lies in absoluteString_.
    URLReference parts_;
};
