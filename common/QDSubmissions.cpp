/*
 * Stores the three lists in a map keyed by outcome. The three-list constructor fills keys 0, 1 and
 * 2, while the default constructor leaves the map empty.
 */
#include "common/QDSubmissions.h"

#include <string>

#include "platform/foundation/Value.h"

QDSubmissions::QDSubmissions(List accepted, List rejected, List pending) {
    submissions_.emplace(0, std::move(accepted));
    submissions_.emplace(1, std::move(rejected));
    submissions_.emplace(2, std::move(pending));
}

std::optional<QDSubmissions::List> QDSubmissions::submissionsWithOutcome(int outcome) const {
    auto found = submissions_.find(outcome);
    if (found == submissions_.end()) return std::nullopt;
    // Returns a copy of the list, so the record itself stays unchanged.
    return found->second;
}

std::string QDSubmissions::description() const {
    Value table = Value::dictionary();
    for (const auto& [outcome, list] : submissions_) {
        Value items = Value::array();
        for (const auto& submission : list) items.append(Value(submission));
        // Keys are written as decimal strings; for example, outcome 1 becomes "1".
        table.set(std::to_string(outcome), std::move(items));
    }
    return table.description();
}
