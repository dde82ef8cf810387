#pragma once
// A set of Unicode characters (code points), used to trim, split and
// percent-escape text.
//
// A value type: copies are cheap (the members are shared until one copy is
// changed) and a set may be read from several threads at once; changing one
// copy never affects another. The named sets are built once, on first use,
// and are safe to use from any thread.

#include <memory>
#include <string_view>

class NSCharacterSet {
public:
    // The empty set.
    NSCharacterSet();
    ~NSCharacterSet();
    NSCharacterSet(const NSCharacterSet&);
    NSCharacterSet& operator=(const NSCharacterSet&);
    NSCharacterSet(NSCharacterSet&&) noexcept;
    NSCharacterSet& operator=(NSCharacterSet&&) noexcept;

    // Every character of a UTF-8 text.
    static NSCharacterSet characterSetWithCharactersInString(std::string_view characters);
    // The code points first ... first + length - 1.
    static NSCharacterSet characterSetWithRange(char32_t first, std::size_t length);

    // Spaces and tabs (general category Zs, plus U+0009).
    static const NSCharacterSet& whitespaceCharacterSet();
    // Whitespace plus line and paragraph separators, U+000A-U+000D and U+0085.
    static const NSCharacterSet& whitespaceAndNewlineCharacterSet();
    // U+000A-U+000D, U+0085, U+2028 and U+2029.
    static const NSCharacterSet& newlineCharacterSet();
    // Letters, marks and numbers (categories L*, M*, N*).
    static const NSCharacterSet& alphanumericCharacterSet();
    // Letters and marks (categories L*, M*).
    static const NSCharacterSet& letterCharacterSet();
    // Decimal digits (category Nd).
    static const NSCharacterSet& decimalDigitCharacterSet();
    // The characters each part of a URL may hold without escaping.
    static const NSCharacterSet& URLUserAllowedCharacterSet();
    static const NSCharacterSet& URLPasswordAllowedCharacterSet();
    static const NSCharacterSet& URLHostAllowedCharacterSet();
    static const NSCharacterSet& URLPathAllowedCharacterSet();
    static const NSCharacterSet& URLQueryAllowedCharacterSet();
    static const NSCharacterSet& URLFragmentAllowedCharacterSet();

    bool characterIsMember(char32_t character) const;
    bool isEmpty() const;
    NSCharacterSet invertedSet() const;

    // The mutable set's operations; each changes only this copy.
    void addCharactersInString(std::string_view characters);
    void removeCharactersInString(std::string_view characters);
    void addCharactersInRange(char32_t first, std::size_t length);
    void formUnionWithCharacterSet(const NSCharacterSet& other);
    void formIntersectionWithCharacterSet(const NSCharacterSet& other);
    void invert();

    bool operator==(const NSCharacterSet& other) const;

private:
    struct Members;
    explicit NSCharacterSet(std::shared_ptr<const Members> members);
    static NSCharacterSet withPattern(const char* pattern);
    Members& mutableMembers();

    std::shared_ptr<const Members> members_;
};
