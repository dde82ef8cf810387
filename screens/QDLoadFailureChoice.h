#pragma once
// Which error overlay a failed load of the card list shows. The card list
// reports a failure with an error, or with no error when the server found no
// cards; the grid screen turns that into one overlay type (QDErrorView.h) and
// tells the broadcast-message checker about failures that may come from the
// site itself (the site being down, or anything not otherwise explained).
//
// A pure function of its inputs; any thread.

#include <cstdint>
#include <memory>

class NSError;
class QDCardListDescription;

struct QDLoadFailureChoice {
    int32_t errorType;
    // Whether the message checker should be asked for a message now.
    bool tellsMessageChecker;
};

// The choice for `error` (nullptr when the server found no cards), given what
// the list shows and how many cards it counts.
QDLoadFailureChoice QDChooseLoadFailure(const std::shared_ptr<NSError>& error,
                                        const QDCardListDescription& description, long count);
