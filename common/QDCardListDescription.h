#pragma once
// Which cards a card list shows: the card source (all cards or the user's
// favourites), the sort, the time period, at most one filter of each kind and
// an optional forced title (the name of a saved search). From these it words
// the list's display title, its share title, the website path of a page of it
// and the saved-search text the server keeps with a saved page.
//
// The card list owns one description for its whole life; the screens edit it
// in place on the main thread. Every other setter (and every change of the filters)
// clears the forced title, since the list no longer is the saved search.
// Reading saved-search text never fails: what cannot be read is left at its
// default.
//
// Observable keys: "sort", "cardSource", "timePeriod", "forcedTitle" and
// "queryParameters", each announced by its own setters, and "title", which
// changes with any of them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/QDLoginState.h"
#include "common/QDQueryParameter.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class QDCardListDescription final : public NSObject {
public:
    // All cards, latest, all time, no filters, no forced title.
    QDCardListDescription() = default;

    // An independent description with the same values (the filters themselves,
    // being immutable, are shared).
    std::shared_ptr<QDCardListDescription> copy() const;

    // Back to all cards, latest, all time and no filters.
    void home();

    int sort() const { return sort_; }
    void setSort(int sort);
    int cardSource() const { return cardSource_; }
    // Leaving the favourites also leaves their "date added" order for the latest.
    void setCardSource(int cardSource);
    int timePeriod() const { return timePeriod_; }
    void setTimePeriod(int timePeriod);
    const std::optional<std::string>& forcedTitle() const { return forcedTitle_; }
    void setForcedTitle(std::optional<std::string> forcedTitle);

    // The filters, at most one of each kind; callers rely on no order.
    std::vector<QDQueryParameterPtr> queryParameters() const { return queryParameters_; }
    // Replaces a filter of the same kind.
    void addQueryParameter(QDQueryParameterPtr parameter);
    void clearQueryParameters();
    // The filters become those given (a later one of a kind wins).
    void replaceQueryParameters(const std::vector<QDQueryParameterPtr>& parameters);
    // Takes sort, source, time period, filters and forced title, in that order
    // (so sort 0 with source 0 ends as sort 1).
    void loadFromCardListDescription(const QDCardListDescription& other);

    // The forced title; else "my favorites" for the favourites and/or the
    // filters' title ("filtered results" where they make none), joined with
    // " - "; nothing for all cards without filters.
    std::optional<std::string> title() const;

    // The title the list is shared under, with the site's name and tag line
    // from the settings ("siteName", "tagLine") and the current login.
    std::string shareTitle() const;
    std::string shareTitle(const std::string& siteName, const std::string& tagLine, const QDLoginState& login) const;
    // The path of a page (counted from 1) of this list on the public website,
    // to be appended to the "siteUrl" setting; uses the current login.
    std::string websiteUrlForPage(int page) const;
    std::string websiteUrlForPage(int page, const QDLoginState& login) const;

    // The saved search as compact JSON text: filters, sort and time period (the
    // source, forced title and user tags are not kept).
    std::string toJsonString() const;
    // A description read from saved-search text: text that is not a JSON
    // object gives the defaults, members of the wrong type are ignored, and the
    // server's sort words are read as well as this system's.
    static std::shared_ptr<QDCardListDescription> fromJsonString(std::string_view text);
    // The same as a JSON object.
    Value toJsonObject() const;
    static std::shared_ptr<QDCardListDescription> fromJsonObject(const Value& json);

    Value valueForKey(const std::string& key) const override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override;

    // "<QDCardListDescription sort:1 cardSource:0 timePeriod:3 forcedTitle:(null) queryParams:{...}>"
    std::string description() const override;

private:
    void putQueryParameter(QDQueryParameterPtr parameter);
    template <typename Kind>
    std::shared_ptr<Kind> queryParameterOfKind() const;

    int sort_ = 1;
    int cardSource_ = 0;
    int timePeriod_ = 3;
    std::optional<std::string> forcedTitle_;
    // One entry per kind, in the order the kinds were first added.
    std::vector<QDQueryParameterPtr> queryParameters_;
};

using QDCardListDescriptionPtr = std::shared_ptr<QDCardListDescription>;
