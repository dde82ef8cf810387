/*
 * Picks the overlay for a failed card-list load, testing in order for no connection, a 503, a
 * card-list error on favorites, then an empty result; anything else, including no error while
 * cards are counted, gets the generic overlay and asks the message checker.
 */
#include "screens/QDLoadFailureChoice.h"

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURLError.h"
#include "screens/QDErrorView.h"

namespace {

constexpr int kFavoritesSource = 1;
constexpr long kServiceUnavailable = 503;

}  // namespace

QDLoadFailureChoice QDChooseLoadFailure(const std::shared_ptr<NSError>& error,
                                        const QDCardListDescription& description, long count) {
    const bool showsFavorites = description.cardSource() == kFavoritesSource;
    if (error) {
        if (error->domain() == NSURLErrorDomain && error->code() == NSURLErrorNotConnectedToInternet) {
            return {QDErrorTypeNoInternet, false};
        }
        // The site answers 503 while it is down, whichever layer reports it.
        if (error->code() == kServiceUnavailable) return {QDErrorTypeSiteUnavailable, true};
        // A card-list error while favorites are shown is read as a login being needed.
        if (error->domain() == QDCardListErrorDomain && showsFavorites) return {QDErrorTypeLoginRequired, false};
    } else if (count == 0) {
        // Only unfiltered favorites mean there are none yet; an empty favorites list with query
        // parameters counts as no results.
        if (showsFavorites && description.queryParameters().empty()) return {QDErrorTypeNoFavorites, false};
        return {QDErrorTypeNoResults, false};
    }
    return {QDErrorTypeGeneric, true};
}
