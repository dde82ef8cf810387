#pragma once
// The user's submissions grouped by outcome: 0 accepted, 1 rejected,
// 2 pending, each in the order of the server's reply.
//
// Immutable once made; safe to read from any thread.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/QDSubmission.h"
#include "platform/foundation/NSObject.h"

class QDSubmissions final : public NSObject {
public:
    using List = std::vector<QDSubmissionPtr>;

    // No submissions of any outcome.
    QDSubmissions() = default;
    QDSubmissions(List accepted, List rejected, List pending);

    // The list of that outcome; nothing for an outcome other than 0, 1, 2 (or
    // for any outcome of an empty record).
    std::optional<List> submissionsWithOutcome(int outcome) const;

    // The outcome table as the platform prints a dictionary.
    std::string description() const override;

private:
    std::map<int, List> submissions_;
};

using QDSubmissionsPtr = std::shared_ptr<QDSubmissions>;
