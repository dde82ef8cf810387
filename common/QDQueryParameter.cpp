/*
 * Implements the renderings of the five filter kinds. Each kind stores its list or text as given
 * and works out every rendering when asked. The server value joins the list with "," or ", ". A
 * title exists only when the filter names a single item. Category and user-tag filters put one
 * repeated array item per value in the website query, while keyword and submitter filters put one
 * escaped, comma-joined field there.
 */
#include "common/QDQueryParameter.h"

#include <fmt/format.h>

#include "common/NSString+Escaping.h"
#include "common/NSString+TagCleaner.h"
#include "networking/blocks/NSArray+BlockExtras.h"
#include "platform/foundation/NSString.h"

namespace {

// "key=escaped-1&key=escaped-2": one query item per element.
std::string queryItems(std::string_view key, const std::vector<std::string>& values) {
    // Turns each value into key=escaped-value and joins the results with "&". The key is not
    // escaped, so the brackets in keys such as "cats_inc[]" stay literal. Two values give two
    // items sharing the same key.
    return NSString::componentsJoinedByString(
        NSArrayBlockExtras::map(
            values, [&](const std::string& v) { return fmt::format("{}={}", key, NSStringEscaping::escape(v)); }),
        "&");
}

std::optional<std::string> onlyOneInLowerCase(const std::vector<std::string>& values) {
    // A title needs exactly one value: an empty list or a list of several gives no title.
    if (values.size() != 1) return std::nullopt;
    return NSString::lowercaseString(values.front());
}

}  // namespace

std::string QDQueryParameter::description() const {
    // Prints through the virtual name() and value(), so each kind logs its own renderings; the
    // base prints "(null)" for both.
    return fmt::format("<{} name:{} value:{}>", className(), name().value_or("(null)"), value().value_or("(null)"));
}

// Categories.

QDCategoryQueryParameter::QDCategoryQueryParameter(std::string category) : categories_{std::move(category)} {}

QDCategoryQueryParameter::QDCategoryQueryParameter(std::vector<std::string> categories)
    : categories_(std::move(categories)) {}

std::optional<std::string> QDCategoryQueryParameter::name() const { return "cats_included"; }
std::optional<std::string> QDCategoryQueryParameter::value() const {
    // Joined with a bare comma, and the category names go out as stored, without lower-casing.
    return NSString::componentsJoinedByString(categories_, ",");
}
// Lower-cased only for display; the server value keeps the original case.
std::optional<std::string> QDCategoryQueryParameter::title() const { return onlyOneInLowerCase(categories_); }
std::optional<std::string> QDCategoryQueryParameter::websiteUrlQueryString() const {
    // One repeated cats_inc[] item per category, unlike the single comma-joined field that keyword
    // and submitter filters use.
    return queryItems("cats_inc[]", categories_);
}

// User tags.

QDUserTagQueryParameter::QDUserTagQueryParameter(std::string userTag) : userTags_{std::move(userTag)} {}

QDUserTagQueryParameter::QDUserTagQueryParameter(std::vector<std::string> userTags) : userTags_(std::move(userTags)) {}

std::optional<std::string> QDUserTagQueryParameter::name() const { return "user_tags"; }
std::optional<std::string> QDUserTagQueryParameter::value() const {
    return NSString::componentsJoinedByString(userTags_, ",");
}
std::optional<std::string> QDUserTagQueryParameter::title() const { return onlyOneInLowerCase(userTags_); }
std::optional<std::string> QDUserTagQueryParameter::websiteUrlQueryString() const {
    // Same shape as categories, but under the key qv_tag[].
    return queryItems("qv_tag[]", userTags_);
}

// Included keywords.

QDIncludeKeywordsQueryParameter::QDIncludeKeywordsQueryParameter(std::string text) : text_(std::move(text)) {}

std::optional<std::string> QDIncludeKeywordsQueryParameter::name() const { return "term_included"; }
std::optional<std::string> QDIncludeKeywordsQueryParameter::value() const { return text_; }
// With "Cats" the title is "cats"; with "cats, dogs" there is no title at all.
std::optional<std::string> QDIncludeKeywordsQueryParameter::title() const {
    // Several comma-separated terms make no short title.
    if (text_.find(',') != std::string::npos) return std::nullopt;
    return NSString::lowercaseString(text_);
}
std::optional<std::string> QDIncludeKeywordsQueryParameter::websiteUrlQueryString() const {
    // The whole text, commas and spaces included, is escaped into a single s= field.
    return "s=" + NSStringEscaping::escape(text_);
}

// Excluded keywords.

QDExcludeKeywordsQueryParameter::QDExcludeKeywordsQueryParameter(std::string keyword)
    : keywords_(NSStringTagCleaner::tags(keyword)) {}

QDExcludeKeywordsQueryParameter::QDExcludeKeywordsQueryParameter(std::vector<std::string> keywords)
    : keywords_(std::move(keywords)) {}

std::optional<std::string> QDExcludeKeywordsQueryParameter::name() const { return "terms_excluded"; }
std::optional<std::string> QDExcludeKeywordsQueryParameter::value() const {
    // The server value joins with ", ", while the website string below joins with a bare ",".
    return NSString::componentsJoinedByString(keywords_, ", ");
}
std::optional<std::string> QDExcludeKeywordsQueryParameter::websiteUrlQueryString() const {
    // For {"a","b"} the joined text is "a,b", and that whole text is then escaped as one value.
    return "s_exclude=" + NSStringEscaping::escape(NSString::componentsJoinedByString(keywords_, ","));
}

// Submitters.

QDSubmitterQueryParameter::QDSubmitterQueryParameter(std::string submitter)
    : submitters_(NSStringTagCleaner::tags(submitter)) {}

QDSubmitterQueryParameter::QDSubmitterQueryParameter(std::vector<std::string> submitters)
    : submitters_(std::move(submitters)) {}

std::optional<std::string> QDSubmitterQueryParameter::name() const { return "authors"; }
std::optional<std::string> QDSubmitterQueryParameter::value() const {
    // Joined with ", " for the server, just like the excluded keywords.
    return NSString::componentsJoinedByString(submitters_, ", ");
}
std::optional<std::string> QDSubmitterQueryParameter::title() const {
    // Returned as stored, unlike the category and tag titles, which are lower-cased.
    if (submitters_.size() != 1) return std::nullopt;
    return submitters_.front();
}
std::optional<std::string> QDSubmitterQueryParameter::websiteUrlQueryString() const {
    // Every name goes into one author= field, joined with "," and then escaped.
    return "author=" + NSStringEscaping::escape(NSString::componentsJoinedByString(submitters_, ","));
}
