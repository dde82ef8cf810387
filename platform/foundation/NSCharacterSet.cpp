/*
 * A character set is a shared, frozen ICU UnicodeSet plus a 128-bit mirror of its ASCII members.
 * Copies share one Members block. Each mutating method first calls mutableMembers, which clones
 * the set into a fresh block, then edits it and calls freeze to refreeze the ICU set and rebuild
 * the ASCII bitmap. The named sets are built once, either from ICU patterns or from a fixed URL
 * alphabet plus each part's delimiters, and are held in ProcessLifetime statics.
 */
#include "platform/foundation/NSCharacterSet.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <bitset>
#include <memory>
#include <string>

#include "platform/foundation/NSException.h"
#include "platform/foundation/ProcessLifetime.h"

// The members live in a frozen ICU set (safe to read from any thread); the
// ASCII characters are mirrored in a bitmap because escaping and trimming ask
// about them all the time.
struct NSCharacterSet::Members {
    icu::UnicodeSet set;
    std::bitset<128> ascii;

    // This must run after every change: the bitmap is rebuilt only here, and characterIsMember
    // reads it for code points below 128.
    void freeze() {
        set.freeze();
        for (UChar32 c = 0; c < 128; ++c) ascii[static_cast<std::size_t>(c)] = set.contains(c);
    }
};

namespace {

icu::UnicodeString unicodeFromUTF8(std::string_view text) {
    // ICU takes an int32_t length, so the view's size is narrowed to that type.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

// Even the empty set is frozen, so its ICU set and its bitmap are ready for reading.
NSCharacterSet::NSCharacterSet() {
    auto members = std::make_shared<Members>();
    members->freeze();
    members_ = std::move(members);
}
NSCharacterSet::NSCharacterSet(std::shared_ptr<const Members> members) : members_(std::move(members)) {}
NSCharacterSet::~NSCharacterSet() = default;
NSCharacterSet::NSCharacterSet(const NSCharacterSet&) = default;
NSCharacterSet& NSCharacterSet::operator=(const NSCharacterSet&) = default;
NSCharacterSet::NSCharacterSet(NSCharacterSet&&) noexcept = default;
NSCharacterSet& NSCharacterSet::operator=(NSCharacterSet&&) noexcept = default;

// A fresh block is always built, even when no other copy shares the old one. Its bitmap starts
// empty, so every caller must finish with freeze().
NSCharacterSet::Members& NSCharacterSet::mutableMembers() {
    // Copy on write: other copies of this set may share the members.
    auto fresh = std::make_shared<Members>();
    // A frozen UnicodeSet cannot be edited, so a thawed clone is copied into the new block; the
    // unique_ptr deletes the clone afterwards.
    std::unique_ptr<icu::UnicodeSet> thawed(members_->set.cloneAsThawed());
    fresh->set = *thawed;
    members_ = fresh;
    return *fresh;
}

NSCharacterSet NSCharacterSet::withPattern(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto members = std::make_shared<Members>();
    // US_INV reads the pattern as invariant ASCII characters; an invalid pattern leaves a failure
    // code in status.
    members->set.applyPattern(icu::UnicodeString(pattern, -1, US_INV), status);
    // A bad pattern raises NSInternalInconsistencyException naming the pattern, instead of giving
    // an empty set.
    if (U_FAILURE(status))
        NSException::raise(NSInternalInconsistencyException, std::string("bad character set pattern ") + pattern);
    members->freeze();
    return NSCharacterSet(std::move(members));
}

NSCharacterSet NSCharacterSet::characterSetWithCharactersInString(std::string_view characters) {
    NSCharacterSet result;
    result.addCharactersInString(characters);
    return result;
}

NSCharacterSet NSCharacterSet::characterSetWithRange(char32_t first, std::size_t length) {
    NSCharacterSet result;
    result.addCharactersInRange(first, length);
    return result;
}

// The standard sets are read from any thread, also while the process exits:
// each is made once and never destroyed.
const NSCharacterSet& NSCharacterSet::whitespaceCharacterSet() {
    static const ProcessLifetime<NSCharacterSet> set(withPattern("[[:Zs:]\\u0009]"));
    return *set;
}

const NSCharacterSet& NSCharacterSet::whitespaceAndNewlineCharacterSet() {
    static const ProcessLifetime<NSCharacterSet> set(withPattern("[[:Zs:][:Zl:][:Zp:]\\u0009-\\u000D\\u0085]"));
    return *set;
}

const NSCharacterSet& NSCharacterSet::newlineCharacterSet() {
    static const ProcessLifetime<NSCharacterSet> set(withPattern("[\\u000A-\\u000D\\u0085\\u2028\\u2029]"));
    return *set;
}

const NSCharacterSet& NSCharacterSet::alphanumericCharacterSet() {
    // Marks are included, so a combining accent counts as alphanumeric.
    static const ProcessLifetime<NSCharacterSet> set(withPattern("[[:L:][:M:][:N:]]"));
    return *set;
}

const NSCharacterSet& NSCharacterSet::letterCharacterSet() {
    static const ProcessLifetime<NSCharacterSet> set(withPattern("[[:L:][:M:]]"));
    return *set;
}

const NSCharacterSet& NSCharacterSet::decimalDigitCharacterSet() {
    // Nd holds the decimal digits of every script, not just ASCII 0-9.
    static const ProcessLifetime<NSCharacterSet> set(withPattern("[:Nd:]"));
    return *set;
}

// The URL sets: letters, digits and "-._~" everywhere, plus the delimiters
// that each part may carry literally.
namespace {

NSCharacterSet urlSet(const char* delimiters) {
    // These are the unreserved characters; urlSet adds the given part's delimiters on top of them.
    NSCharacterSet set = NSCharacterSet::characterSetWithCharactersInString(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    set.addCharactersInString(delimiters);
    return set;
}

}  // namespace

const NSCharacterSet& NSCharacterSet::URLUserAllowedCharacterSet() {
    static const ProcessLifetime<NSCharacterSet> set(urlSet("!$&'()*+,;="));
    return *set;
}

const NSCharacterSet& NSCharacterSet::URLPasswordAllowedCharacterSet() {
    static const ProcessLifetime<NSCharacterSet> set(urlSet("!$&'()*+,;="));
    return *set;
}

const NSCharacterSet& NSCharacterSet::URLHostAllowedCharacterSet() {
    // The host set also allows ':' and square brackets, as used for a port or an IPv6 literal.
    static const ProcessLifetime<NSCharacterSet> set(urlSet("!$&'()*+,;=:[]"));
    return *set;
}

const NSCharacterSet& NSCharacterSet::URLPathAllowedCharacterSet() {
    static const ProcessLifetime<NSCharacterSet> set(urlSet("!$&'()*+,=:@/"));
    return *set;
}

const NSCharacterSet& NSCharacterSet::URLQueryAllowedCharacterSet() {
    // Query and fragment take the same delimiters, including '?' and '/'.
    static const ProcessLifetime<NSCharacterSet> set(urlSet("!$&'()*+,;=:@/?"));
    return *set;
}

const NSCharacterSet& NSCharacterSet::URLFragmentAllowedCharacterSet() {
    static const ProcessLifetime<NSCharacterSet> set(urlSet("!$&'()*+,;=:@/?"));
    return *set;
}

bool NSCharacterSet::characterIsMember(char32_t character) const {
    // ASCII code points are answered from the bitmap without an ICU lookup.
    if (character < 128) return members_->ascii[character];
    return members_->set.contains(static_cast<UChar32>(character));
}

bool NSCharacterSet::isEmpty() const { return members_->set.isEmpty(); }

NSCharacterSet NSCharacterSet::invertedSet() const {
    // The copy shares members with *this until invert() gives it its own block, so this set stays
    // unchanged.
    NSCharacterSet result = *this;
    result.invert();
    return result;
}

void NSCharacterSet::addCharactersInString(std::string_view characters) {
    Members& m = mutableMembers();
    m.set.addAll(unicodeFromUTF8(characters));
    m.freeze();
}

void NSCharacterSet::removeCharactersInString(std::string_view characters) {
    Members& m = mutableMembers();
    m.set.removeAll(unicodeFromUTF8(characters));
    m.freeze();
}

void NSCharacterSet::addCharactersInRange(char32_t first, std::size_t length) {
    Members& m = mutableMembers();
    // A zero length adds nothing and a start past U+10FFFF is ignored; the end is clamped, so
    // first 0x10FFF0 with length 100 adds 0x10FFF0 through 0x10FFFF. The copy and freeze happen
    // either way.
    if (length > 0 && first <= 0x10FFFF) {
        std::size_t last = std::min<std::size_t>(std::size_t(first) + length - 1, 0x10FFFF);
        m.set.add(static_cast<UChar32>(first), static_cast<UChar32>(last));
    }
    m.freeze();
}

void NSCharacterSet::formUnionWithCharacterSet(const NSCharacterSet& other) {
    auto keep = other.members_;  // other may be *this
    // mutableMembers replaces members_, so keep holds the original block alive and unchanged for
    // the union to read when other is this same set.
    Members& m = mutableMembers();
    m.set.addAll(keep->set);
    m.freeze();
}

void NSCharacterSet::formIntersectionWithCharacterSet(const NSCharacterSet& other) {
    auto keep = other.members_;
    Members& m = mutableMembers();
    // retainAll keeps only the characters present in both sets.
    m.set.retainAll(keep->set);
    m.freeze();
}

void NSCharacterSet::invert() {
    Members& m = mutableMembers();
    // complement flips membership over the whole range U+0000 to U+10FFFF.
    m.set.complement();
    m.freeze();
}

bool NSCharacterSet::operator==(const NSCharacterSet& other) const {
    // Copies that share one block compare equal at once; otherwise the two ICU sets are compared.
    return members_ == other.members_ || members_->set == other.members_->set;
}
