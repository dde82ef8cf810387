/*
 * Normalizes comma-separated text into tags: tags() lowercases, splits at commas, trims each
 * piece, drops empty pieces and repeats, and sorts by locale ignoring case; cleanTags() joins the
 * result with ", ".
 */
#include "common/NSString+TagCleaner.h"

#include <algorithm>
#include <set>

#include "networking/blocks/NSArray+BlockExtras.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"

std::vector<std::string> NSStringTagCleaner::tags(std::string_view text) {
    // Lowering case before the split lets "Cats" and "cats" meet as repeats later; " Cats,
    // dogs,,cats " splits into " cats", " dogs", "" and "cats ".
    const auto pieces = NSString::componentsSeparatedByString(NSString::lowercaseString(text), ",");
    const auto trimmed = NSArrayBlockExtras::map(pieces, [](const std::string& piece) {
        return NSString::stringByTrimmingCharactersInSet(piece, NSCharacterSet::whitespaceAndNewlineCharacterSet());
    });
    // The empty piece from ",," or a trailing comma is dropped here, leaving "cats", "dogs",
    // "cats"; the set then keeps one "cats".
    const auto nonEmpty = NSArrayBlockExtras::select(trimmed, [](const std::string& piece) { return !piece.empty(); });

    // Unique first (in byte order), then a stable sort, so tags the locale
    // orders alike still come out the same way every time.
    const std::set<std::string> unique(nonEmpty.begin(), nonEmpty.end());
    std::vector<std::string> sorted(unique.begin(), unique.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return NSString::localizedCaseInsensitiveCompare(a, b) == NSOrderedAscending;
    });
    return sorted;
}

std::string NSStringTagCleaner::cleanTags(std::string_view text) {
    return NSString::componentsJoinedByString(tags(text), ", ");
}
