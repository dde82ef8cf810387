/*
 * Checks the description text of accepted, rejected and pending submissions. NSDate(0) prints as
 * 2001-01-01 00:00:00 +0000 and NSDate(86400) as one day later, and a submitted date never set
 * prints as "(null)".
 */
#include "common/QDSubmission.h"

#include <gtest/gtest.h>

TEST(QDSubmission, EachOutcomeDescribesItself) {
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
