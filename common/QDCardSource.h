#pragma once
// Where a card list's cards come from, a plain int: 0 all cards (the
// default), 1 the logged-in user's favourites. Its API, display and analytics
// words are the same: "all" and "favorites".
//
// Class functions only; pure and safe from any thread. A value outside 0-1
// gives an empty text.

#include <string>

class QDCardSource {
public:
    QDCardSource() = delete;

    static constexpr int all = 0;
    static constexpr int favorites = 1;

    static std::string apiStringForCardSourceType(int source);
    static std::string stringForCardSourceType(int source);
    static std::string analyticsStringForCardSourceType(int source);
};
