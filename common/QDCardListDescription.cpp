/*
 * Keeps a card list description's state, edits it through announcing setters, and converts it to
 * and from saved-search JSON and key values. Each setter except setForcedTitle clears the forced
 * title. Filter edits go through putQueryParameter, which keeps one filter per dynamic type.
 * title() derives the display title from the forced title, the source and the filters, and the
 * "title" key is declared to depend on all five stored keys. JSON reading goes through the public
 * setters, so a freshly read description has already raised announcements.
 */
#include "common/QDCardListDescription.h"

#include <fmt/format.h>

#include <typeinfo>

#include "common/QDCardSource.h"
#include "common/QDSort.h"
#include "common/QDTimePeriod.h"
#include "platform/foundation/NSJSONSerialization.h"

namespace {

// Used where the filters give no title of their own, or where several filters do not reduce to a
// search title.
constexpr const char* kFilteredResults = "filtered results";

// Kinds are compared by most-derived type. Two filters of one class are the same kind whatever
// their content, and a subclass counts as a different kind.
bool sameKind(const QDQueryParameter& a, const QDQueryParameter& b) { return typeid(a) == typeid(b); }

Value textArray(const std::vector<std::string>& texts) {
    Value array = Value::array();
    for (const auto& text : texts) array.append(text);
    return array;
}

// The texts of a JSON array; members of another type are skipped.
std::vector<std::string> textsOf(const Value& array) {
    std::vector<std::string> texts;
    // Precondition: `array` holds a JSON array, as both callers check with isArray before calling.
    for (const Value& member : *array.ifArray()) {
        if (const std::string* text = member.ifText()) texts.push_back(*text);
    }
    return texts;
}

// A saved search may carry the words this system writes ("by-favorited") or
// the ones the server has used ("most-favorited"). "date-added" reads as the
// default: a saved search always comes back as all cards, where that order
// means nothing.
int sortForSavedWord(const std::string& word) {
    // This system's API words for sorts 1 to 4 are tried first. Any other word falls back to
    // QDSort::sortTypeForString.
    for (int sort = 1; sort <= 4; ++sort) {
        if (word == QDSort::apiStringForSortType(sort)) return sort;
    }
    return QDSort::sortTypeForString(word);
}

}  // namespace

// Fields are assigned directly, so the copy raises no announcements. Only the filter vector is
// copied; the filters it points to are shared.
std::shared_ptr<QDCardListDescription> QDCardListDescription::copy() const {
    auto copied = std::make_shared<QDCardListDescription>();
    copied->cardSource_ = cardSource_;
    copied->timePeriod_ = timePeriod_;
    copied->sort_ = sort_;
    copied->forcedTitle_ = forcedTitle_;
    copied->queryParameters_ = queryParameters_;
    return copied;
}

// The sort is reset before the source, so setCardSource's reset of sort 0 never applies here. Each
// setter announces on its own and clears the forced title.
void QDCardListDescription::home() {
    setSort(QDSort::defaultSort);
    setTimePeriod(QDTimePeriod::defaultTimePeriod);
    setCardSource(QDCardSource::all);
    clearQueryParameters();
}

// Each setter's announcement encloses everything the setter does, so an
// observer of a key sees the whole change when it is told.

void QDCardListDescription::setSort(int sort) {
    // Clearing the forced title inside the "sort" announcement nests the "forcedTitle"
    // announcement within it.
    willChangeValueForKey("sort");
    setForcedTitle(std::nullopt);
    sort_ = sort;
    didChangeValueForKey("sort");
}

void QDCardListDescription::setCardSource(int cardSource) {
    willChangeValueForKey("cardSource");
    setForcedTitle(std::nullopt);
    cardSource_ = cardSource;
    // Leaving favourites with sort 0 resets the sort to QDSort::defaultSort. The nested "sort"
    // announcement falls inside "cardSource".
    if (cardSource != QDCardSource::favorites && sort_ == 0) setSort(QDSort::defaultSort);
    didChangeValueForKey("cardSource");
}

void QDCardListDescription::setTimePeriod(int timePeriod) {
    willChangeValueForKey("timePeriod");
    setForcedTitle(std::nullopt);
    timePeriod_ = timePeriod;
    didChangeValueForKey("timePeriod");
}

void QDCardListDescription::setForcedTitle(std::optional<std::string> forcedTitle) {
    willChangeValueForKey("forcedTitle");
    // Touches no other field; passing nullopt clears the title.
    forcedTitle_ = std::move(forcedTitle);
    didChangeValueForKey("forcedTitle");
}

void QDCardListDescription::putQueryParameter(QDQueryParameterPtr parameter) {
    // A null filter is ignored. A filter of an existing kind replaces it in the same position; a
    // new kind is appended. This raises no announcements, so callers wrap it.
    if (!parameter) return;
    for (auto& existing : queryParameters_) {
        if (sameKind(*existing, *parameter)) {
            existing = std::move(parameter);
            return;
        }
    }
    queryParameters_.push_back(std::move(parameter));
}

void QDCardListDescription::addQueryParameter(QDQueryParameterPtr parameter) {
    // Even a null filter clears the forced title and announces "queryParameters". The forced title
    // change is announced fully before "queryParameters" starts.
    setForcedTitle(std::nullopt);
    willChangeValueForKey("queryParameters");
    putQueryParameter(std::move(parameter));
    didChangeValueForKey("queryParameters");
}

void QDCardListDescription::clearQueryParameters() {
    setForcedTitle(std::nullopt);
    willChangeValueForKey("queryParameters");
    queryParameters_.clear();
    didChangeValueForKey("queryParameters");
}

void QDCardListDescription::replaceQueryParameters(const std::vector<QDQueryParameterPtr>& parameters) {
    setForcedTitle(std::nullopt);
    willChangeValueForKey("queryParameters");
    queryParameters_.clear();
    // Null entries are dropped. Where two entries share a kind, the later one wins but takes the
    // position of the first.
    for (const auto& parameter : parameters) putQueryParameter(parameter);
    didChangeValueForKey("queryParameters");
}

void QDCardListDescription::loadFromCardListDescription(const QDCardListDescription& other) {
    // Read everything first: `other` may be this very description.
    const int sort = other.sort_, cardSource = other.cardSource_, timePeriod = other.timePeriod_;
    // Copying the vector keeps the filters alive through replaceQueryParameters' clear when
    // `other` is this description.
    const auto parameters = other.queryParameters_;
    const auto forcedTitle = other.forcedTitle_;
    setSort(sort);
    setCardSource(cardSource);
    setTimePeriod(timePeriod);
    replaceQueryParameters(parameters);
    // The forced title is set last because every setter before it clears it.
    setForcedTitle(forcedTitle);
}

template <typename Kind>
std::shared_ptr<Kind> QDCardListDescription::queryParameterOfKind() const {
    for (const auto& parameter : queryParameters_) {
        // dynamic_pointer_cast also matches subclasses of Kind, and the first match in storage
        // order is returned. Returns null when no filter matches.
        if (auto kind = std::dynamic_pointer_cast<Kind>(parameter)) return kind;
    }
    return nullptr;
}

std::optional<std::string> QDCardListDescription::title() const {
    if (forcedTitle_) return forcedTitle_;

    std::optional<std::string> prefix;
    if (cardSource_ == QDCardSource::favorites) prefix = "my favorites";

    std::optional<std::string> suffix;
    // For example, favourites with one filter titled "X" give "my favorites - X". All cards with
    // no filters give nullopt.
    if (queryParameters_.size() == 1) {
        suffix = queryParameters_.front()->title().value_or(kFilteredResults);
    } else if (queryParameters_.size() > 1) {
        suffix = kFilteredResults;
        // Search words refined by excluded words or a submitter still read as
        // the search.
        auto include = queryParameterOfKind<QDIncludeKeywordsQueryParameter>();
        const bool refined = queryParameterOfKind<QDExcludeKeywordsQueryParameter>() ||
                             queryParameterOfKind<QDSubmitterQueryParameter>();
        // An include filter with only a category filter stays "filtered results". Adding an
        // exclude or submitter filter switches the title to the include filter's title, if it has
        // one.
        if (include && refined) {
            if (auto searchTitle = include->title()) suffix = searchTitle;
        }
    }

    if (prefix && suffix) return fmt::format("{} - {}", *prefix, *suffix);
    // With only one part present, that part is the title; with neither, the result is nullopt.
    return prefix ? prefix : suffix;
}

Value QDCardListDescription::toJsonObject() const {
    Value json = Value::dictionary();
    // Filter members are written only for filters that are present, while "sort" and "time_period"
    // are always written.
    if (auto categories = queryParameterOfKind<QDCategoryQueryParameter>())
        json.set("cats_included", textArray(categories->categories()));
    json.set("sort", QDSort::apiStringForSortType(sort_));
    json.set("time_period", QDTimePeriod::apiStringForTimePeriodType(timePeriod_));
    if (auto include = queryParameterOfKind<QDIncludeKeywordsQueryParameter>())
        json.set("term_included", include->text());
    if (auto exclude = queryParameterOfKind<QDExcludeKeywordsQueryParameter>())
        json.set("terms_excluded", textArray(exclude->keywords()));
    if (auto submitters = queryParameterOfKind<QDSubmitterQueryParameter>())
        json.set("authors", textArray(submitters->submitters()));
    return json;
}

std::string QDCardListDescription::toJsonString() const {
    // Texts, arrays of texts and a dictionary: always writable.
    const auto data = NSJSONSerialization::dataWithJSONObject(toJsonObject());
    return data ? data->toString() : "{}";
}

std::shared_ptr<QDCardListDescription> QDCardListDescription::fromJsonString(std::string_view text) {
    // Text that fails to parse becomes a null Value, which fromJsonObject turns into a description
    // with the defaults.
    const auto json = NSJSONSerialization::JSONObjectWithData(NSData::fromString(text));
    return fromJsonObject(json.value_or(Value()));
}

std::shared_ptr<QDCardListDescription> QDCardListDescription::fromJsonObject(const Value& json) {
    auto description = std::make_shared<QDCardListDescription>();
    if (!json.isDictionary()) return description;

    if (const Value& categories = json["cats_included"]; categories.isArray())
        description->addQueryParameter(std::make_shared<QDCategoryQueryParameter>(textsOf(categories)));
    if (const std::string* period = json["time_period"].ifText())
        description->setTimePeriod(QDTimePeriod::timePeriodTypeForString(*period));
    if (const std::string* sort = json["sort"].ifText()) description->setSort(sortForSavedWord(*sort));
    if (const std::string* term = json["term_included"].ifText())
        description->addQueryParameter(std::make_shared<QDIncludeKeywordsQueryParameter>(*term));

    // "terms_excluded" and "authors" may be an array of texts or a single text. Any other type
    // leaves that filter out.
    if (const Value& excluded = json["terms_excluded"]; excluded.isArray()) {
        description->addQueryParameter(std::make_shared<QDExcludeKeywordsQueryParameter>(textsOf(excluded)));
    } else if (const std::string* text = excluded.ifText()) {
        description->addQueryParameter(std::make_shared<QDExcludeKeywordsQueryParameter>(*text));
    }

    if (const Value& authors = json["authors"]; authors.isArray()) {
        description->addQueryParameter(std::make_shared<QDSubmitterQueryParameter>(textsOf(authors)));
    } else if (const std::string* text = authors.ifText()) {
        description->addQueryParameter(std::make_shared<QDSubmitterQueryParameter>(*text));
    }
    return description;
}

Value QDCardListDescription::valueForKey(const std::string& key) const {
    // An absent optional becomes a null Value.
    auto text = [](const std::optional<std::string>& value) { return value ? Value(*value) : Value(); };
    if (key == "sort") return sort_;
    if (key == "cardSource") return cardSource_;
    if (key == "timePeriod") return timePeriod_;
    if (key == "forcedTitle") return text(forcedTitle_);
    if (key == "title") return text(title());
    if (key == "queryParameters") {
        Value parameters = Value::array();
        // Each filter is wrapped as a Value in storage order.
        for (const auto& parameter : queryParameters_) parameters.append(Value(parameter));
        return parameters;
    }
    return NSObject::valueForKey(key);
}

std::vector<std::string> QDCardListDescription::keyPathsForValuesAffectingValueForKey(const std::string& key) const {
    // Observers of "title" are told whenever any of these five keys change.
    if (key == "title") return {"forcedTitle", "sort", "timePeriod", "cardSource", "queryParameters"};
    return NSObject::keyPathsForValuesAffectingValueForKey(key);
}

std::string QDCardListDescription::description() const {
    Value table = Value::dictionary();
    // The table is keyed by each filter's className(). An absent forced title prints as "(null)".
    for (const auto& parameter : queryParameters_) table.set(parameter->className(), Value(parameter));
    return fmt::format("<QDCardListDescription sort:{} cardSource:{} timePeriod:{} forcedTitle:{} queryParams:{}>",
                       sort_, cardSource_, timePeriod_, forcedTitle_.value_or("(null)"), table.description());
}
