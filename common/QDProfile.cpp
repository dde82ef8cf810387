/*
 * Implements the profile's locked accessors, its loggable description and the e-mail address
 * check. Each getter and setter holds the profile's mutex for the whole read or write, and getters
 * return copies taken under that lock. The check compiles one case-insensitive ICU pattern on
 * first use and keeps it for the rest of the process. It then matches the whole UTF-8 text against
 * that pattern. If the pattern does not compile, every address counts as invalid and nothing is
 * thrown.
 */
#include "common/QDProfile.h"

#include <fmt/format.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "platform/foundation/ProcessLifetime.h"

namespace {

// The general e-mail expression of RFC 5322 (its official-standard form), with
// "&" and "^" escaped inside the character classes so that ICU reads them as
// themselves. Lower-case classes suffice: the match ignores case.
constexpr const char* kEmailExpression =
    R"((?:[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+)*)"
    R"(|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*"))"
    R"(@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)"
    R"(|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3})"
    R"((?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)"
    R"(|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))";

// Compiled once; a compiled pattern hands out matchers to any thread, also
// while the process exits, so it is never destroyed.
const icu::RegexPattern* emailPattern() {
    // A function-local static is initialised once, even when several threads call first at the
    // same moment, so the pattern is compiled a single time.
    static const ProcessLifetime<std::unique_ptr<icu::RegexPattern>> pattern([] {
        UParseError parseError{};
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(kEmailExpression), UREGEX_CASE_INSENSITIVE, parseError, status));
        // Any compile error leaves the stored pattern null, and isValidEmailAddress turns that
        // into a plain false.
        if (U_FAILURE(status)) compiled.reset();
        return compiled;
    }());
    // Null when the compile failed.
    return pattern->get();
}

}  // namespace

// Returns a copy made under the lock rather than a reference, so the caller keeps a stable value
// while another thread sets a new one.
std::optional<std::string> QDProfile::email() const {
    std::lock_guard guard(lock_);
    return email_;
}

void QDProfile::setEmail(std::optional<std::string> email) {
    std::lock_guard guard(lock_);
    email_ = std::move(email);
}

std::optional<std::string> QDProfile::username() const {
    std::lock_guard guard(lock_);
    return username_;
}

void QDProfile::setUsername(std::optional<std::string> username) {
    std::lock_guard guard(lock_);
    username_ = std::move(username);
}

std::optional<std::string> QDProfile::password() const {
    std::lock_guard guard(lock_);
    return password_;
}

void QDProfile::setPassword(std::optional<std::string> password) {
    std::lock_guard guard(lock_);
    password_ = std::move(password);
}

bool QDProfile::emailMe() const {
    std::lock_guard guard(lock_);
    return emailMe_;
}

void QDProfile::setEmailMe(bool emailMe) {
    std::lock_guard guard(lock_);
    emailMe_ = emailMe;
}

bool QDProfile::publicFavorites() const {
    std::lock_guard guard(lock_);
    return publicFavorites_;
}

void QDProfile::setPublicFavorites(bool publicFavorites) {
    std::lock_guard guard(lock_);
    publicFavorites_ = publicFavorites;
}

// An absent address and an uncompiled pattern both answer false before any matching is done.
bool QDProfile::isValidEmailAddress(const std::optional<std::string>& address) {
    if (!address) return false;
    const icu::RegexPattern* pattern = emailPattern();
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    // The UTF-8 bytes are decoded first, so the pattern works on characters and not on single
    // bytes.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(*address);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status)) return false;
    const bool matches = matcher->matches(status);
    // A matching error counts as not valid, whatever matches came back as.
    return U_SUCCESS(status) && matches;
}

std::string QDProfile::description() const {
    std::lock_guard guard(lock_);
    // The password text is never formatted; only whether one is present shows. {:d} prints each
    // flag as 0 or 1.
    return fmt::format("<QDProfile email='{}' username='{}' password='{}' emailMe='{:d}' publicFavorites='{:d}' />",
                       email_.value_or("(null)"), username_.value_or("(null)"), password_ ? "<hidden>" : "(null)",
                       emailMe_ ? 1 : 0, publicFavorites_ ? 1 : 0);
}
