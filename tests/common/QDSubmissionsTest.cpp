/*
 * Checks that QDSubmissions hands back its lists by outcome number, 0 for accepted, 1 for rejected
 * and 2 for pending, and an empty optional for any other number.
 */
#include "common/QDSubmissions.h"

#include <gtest/gtest.h>

#include <memory>

TEST(QDSubmissions, ListsByOutcomeAndNothingForOtherNumbers) {
    auto accepted = std::make_shared<QDAcceptedSubmission>(NSDate(0), "Pie", NSDate(86400));
    auto rejected = std::make_shared<QDRejectedSubmission>(NSDate(0), "Cake", "too dark");
    auto pending = std::make_shared<QDPendingSubmission>(NSDate(0), "Tart");
    QDSubmissions submissions({accepted}, {rejected}, {pending});

    ASSERT_TRUE(submissions.submissionsWithOutcome(0).has_value());
    EXPECT_EQ(submissions.submissionsWithOutcome(0)->front(), accepted);
    EXPECT_EQ(submissions.submissionsWithOutcome(1)->front(), rejected);
    EXPECT_EQ(submissions.submissionsWithOutcome(2)->front(), pending);
    // 3 and -1 sit just past both ends of the valid range, and both must give no list rather than
    // a wrong one.
    EXPECT_FALSE(submissions.submissionsWithOutcome(3).has_value());
    EXPECT_FALSE(submissions.submissionsWithOutcome(-1).has_value());

    // A default-made store gives nothing even for outcome 0.
    QDSubmissions none;
    EXPECT_FALSE(none.submissionsWithOutcome(0).has_value());
}
