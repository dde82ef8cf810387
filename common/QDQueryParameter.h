#pragma once
// One filter of a card list and its four renderings: the request parameter
// name and value sent to the site server, a short display title, and the
// query text of the same filter on the public website.
//
// QDQueryParameter is the abstract base (every rendering absent); five kinds
// derive from it. A parameter is immutable once made, so it may be shared
// between descriptions and read from any thread. Texts are UTF-8; "absent" is
// std::nullopt where the screens show nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"

class QDQueryParameter : public NSObject {
public:
    virtual std::optional<std::string> name() const { return std::nullopt; }
    virtual std::optional<std::string> value() const { return std::nullopt; }
    virtual std::optional<std::string> title() const { return std::nullopt; }
    virtual std::optional<std::string> websiteUrlQueryString() const { return std::nullopt; }

    // "<ClassName name:... value:...>", "(null)" for an absent rendering.
    std::string description() const override;
};

using QDQueryParameterPtr = std::shared_ptr<QDQueryParameter>;

// Cards in any of the given categories ("cats_included").
class QDCategoryQueryParameter final : public QDQueryParameter {
public:
    explicit QDCategoryQueryParameter(std::string category);
    explicit QDCategoryQueryParameter(std::vector<std::string> categories);

    const std::vector<std::string>& categories() const { return categories_; }

    std::optional<std::string> name() const override;
    std::optional<std::string> value() const override;                  // joined with ","
    std::optional<std::string> title() const override;                  // the only one, lower case
    std::optional<std::string> websiteUrlQueryString() const override;  // cats_inc[]=...&...

private:
    const std::vector<std::string> categories_;
};

// Cards the user tagged with any of the given tags ("user_tags").
class QDUserTagQueryParameter final : public QDQueryParameter {
public:
    explicit QDUserTagQueryParameter(std::string userTag);
    explicit QDUserTagQueryParameter(std::vector<std::string> userTags);

    const std::vector<std::string>& userTags() const { return userTags_; }

    std::optional<std::string> name() const override;
    std::optional<std::string> value() const override;                  // joined with ","
    std::optional<std::string> title() const override;                  // the only one, lower case
    std::optional<std::string> websiteUrlQueryString() const override;  // qv_tag[]=...&...

private:
    const std::vector<std::string> userTags_;
};

// Cards matching the words of a search text ("term_included"), kept as typed.
class QDIncludeKeywordsQueryParameter final : public QDQueryParameter {
public:
    explicit QDIncludeKeywordsQueryParameter(std::string text);

    const std::string& text() const { return text_; }

    std::optional<std::string> name() const override;
    std::optional<std::string> value() const override;                  // the text
    std::optional<std::string> title() const override;                  // lower case; absent with a ","
    std::optional<std::string> websiteUrlQueryString() const override;  // s=...

private:
    const std::string text_;
};

// Cards without any of the given words ("terms_excluded"). Never titled.
class QDExcludeKeywordsQueryParameter final : public QDQueryParameter {
public:
    // Splits free text into clean tags (lower case, trimmed, no repeats, sorted).
    explicit QDExcludeKeywordsQueryParameter(std::string keyword);
    // Keeps the words as given.
    explicit QDExcludeKeywordsQueryParameter(std::vector<std::string> keywords);

    const std::vector<std::string>& keywords() const { return keywords_; }

    std::optional<std::string> name() const override;
    std::optional<std::string> value() const override;                  // joined with ", "
    std::optional<std::string> websiteUrlQueryString() const override;  // s_exclude=a%2Cb

private:
    const std::vector<std::string> keywords_;
};

// Cards submitted by any of the given people ("authors").
class QDSubmitterQueryParameter final : public QDQueryParameter {
public:
    // Splits free text into clean tags (so the names come out in lower case).
    explicit QDSubmitterQueryParameter(std::string submitter);
    // Keeps the names as given.
    explicit QDSubmitterQueryParameter(std::vector<std::string> submitters);

    const std::vector<std::string>& submitters() const { return submitters_; }

    std::optional<std::string> name() const override;
    std::optional<std::string> value() const override;                  // joined with ", "
    std::optional<std::string> title() const override;                  // the only one, as it is
    std::optional<std::string> websiteUrlQueryString() const override;  // author=a%2Cb

private:
    const std::vector<std::string> submitters_;
};
