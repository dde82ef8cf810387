#include <gtest/gtest.h>

#include <memory>

#include "common/QDSubmissions.h"

TEST(QDSubmissions, ListsByOutcomeAndNothingForOtherNumbers) {
    auto accepted = std::make_shared<QDAcceptedSubmission>(NSDate(0), "Pie", NSDate(86400));
    auto rejected = std::make_shared<QDRejectedSubmission>(NSDate(0), "Cake", "too dark");
    auto pending = std::make_shared<QDPendingSubmission>(NSDate(0), "Tart");
    QDSubmissions submissions({accepted}, {rejected}, {pending});

    ASSERT_TRUE(submissions.submissionsWithOutcome(0).has_value());
    EXPECT_EQ(submissions.submissionsWithOutcome(0)->front(), accepted);
    EXPECT_EQ(submissions.submissionsWithOutcome(1)->front(), rejected);
    EXPECT_EQ(submissions.submissionsWithOutcome(2)->front(), pending);
    EXPECT_FALSE(submissions.submissionsWithOutcome(3).has_value());
    EXPECT_FALSE(submissions.submissionsWithOutcome(-1).has_value());

    QDSubmissions none;
    EXPECT_FALSE(none.submissionsWithOutcome(0).has_value());
}

TEST(QDSubmissions, EachOutcomeDescribesItself) {
    QDAcceptedSubmission accepted(NSDate(0), "Pie", NSDate(86400));
    EXPECT_EQ(accepted.description(),
              "<QDAcceptedSubmission title=Pie published=2001-01-02 00:00:00 +0000 submitted=2001-01-01 00:00:00 "
              "+0000>");
    QDRejectedSubmission rejected;
    rejected.setTitle("Cake");
    rejected.setFeedback("too dark");
    EXPECT_EQ(rejected.description(), "<QDRejectedSubmission title=Cake submitted=(null) feedback=too dark>");
    QDPendingSubmission pending(NSDate(0), "Tart");
    EXPECT_EQ(pending.description(), "<QDPendingSubmission title=Tart submitted=2001-01-01 00:00:00 +0000>");
}
