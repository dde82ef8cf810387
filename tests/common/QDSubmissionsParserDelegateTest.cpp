/*
 * Tests QDSubmissionsParserDelegate, which reads the accepted, pending and rejected lists under a
 * posts element into QDSubmissions. The lists are reached by outcome number: 0 accepted, 1
 * rejected, 2 pending. Dates are read as seconds since 1970, and titles and feedback are trimmed.
 * The reader reports success, and holds submissions, only once a posts element has closed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/QDSubmissionsParserDelegate.h"
#include "tests/common/ReplyParsing.h"

namespace {

// The accepted item carries feedback and the rejected item carries a published date, neither of
// which its outcome has a field for. The first pending date lies past the signed 32-bit seconds
// range.
const std::string kSubmissionsReply = R"(<?xml version="1.0" encoding="UTF-8"?>
<quindara_response>
  <posts>
    <accepted>
      <item>
        <title> Rhubarb Pie </title>
        <submitted_date>1700000000</submitted_date>
        <published_date>1700086400</published_date>
        <feedback>no field for this</feedback>
      </item>
    </accepted>
    <pending>
      <item>
        <title>Fig Tart</title>
        <submitted_date>4102444800</submitted_date>
      </item>
      <item>
        <title>Plum Cake</title>
        <submitted_date>1700000100</submitted_date>
      </item>
    </pending>
    <rejected>
      <item>
        <title>Blurry Bun</title>
        <submitted_date>1600000000</submitted_date>
        <feedback>
          Out of focus.
        </feedback>
        <published_date>1</published_date>
      </item>
    </rejected>
  </posts>
</quindara_response>
)";

}  // namespace

TEST(QDSubmissionsParserDelegate, ReadsTheThreeOutcomesInReplyOrder) {
    auto reply = parseReply<QDSubmissionsParserDelegate>(kSubmissionsReply);
    ASSERT_TRUE(reply.parsed);
    ASSERT_TRUE(reply.reader->success());
    ASSERT_TRUE(reply.reader->submissions());
    const auto& submissions = *reply.reader->submissions();

    // Outcome 0 is the accepted list. Its order matches the reply, and each entry is the matching
    // subclass.
    auto accepted = submissions.submissionsWithOutcome(0);
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->size(), 1u);
    auto pie = std::dynamic_pointer_cast<QDAcceptedSubmission>(accepted->at(0));
    ASSERT_TRUE(pie);
    EXPECT_EQ(pie->title(), "Rhubarb Pie");
    EXPECT_EQ(pie->submitted(), NSDate::dateWithTimeIntervalSince1970(1700000000));
    EXPECT_EQ(pie->published(), NSDate::dateWithTimeIntervalSince1970(1700086400));

    auto pending = submissions.submissionsWithOutcome(2);
    ASSERT_TRUE(pending);
    ASSERT_EQ(pending->size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<QDPendingSubmission>(pending->at(0)));
    EXPECT_EQ(pending->at(0)->title(), "Fig Tart");
    // A date past January 2038 is read as it is.
    EXPECT_EQ(pending->at(0)->submitted(), NSDate::dateWithTimeIntervalSince1970(4102444800.0));
    EXPECT_EQ(pending->at(1)->title(), "Plum Cake");

    auto rejected = submissions.submissionsWithOutcome(1);
    ASSERT_TRUE(rejected);
    ASSERT_EQ(rejected->size(), 1u);
    auto bun = std::dynamic_pointer_cast<QDRejectedSubmission>(rejected->at(0));
    ASSERT_TRUE(bun);
    EXPECT_EQ(bun->feedback(), "Out of focus.");
    EXPECT_EQ(bun->submitted(), NSDate::dateWithTimeIntervalSince1970(1600000000));
}

// A success element in the reply does not count. Without a posts element nothing succeeds and
// submissions stay null.
TEST(QDSubmissionsParserDelegate, SucceedsExactlyWhenThePostsElementEnds) {
    auto without = parseReply<QDSubmissionsParserDelegate>(
        "<quindara_response><success>1</success><accepted><item><title>x</title></item></accepted>"
        "</quindara_response>");
    ASSERT_TRUE(without.parsed);
    EXPECT_FALSE(without.reader->success());
    EXPECT_EQ(without.reader->submissions(), nullptr);

    // A list the reply leaves out is empty, not missing.
    auto partial = parseReply<QDSubmissionsParserDelegate>(
        "<r><posts><pending><item><title>only</title></item></pending></posts></r>");
    ASSERT_TRUE(partial.parsed);
    EXPECT_TRUE(partial.reader->success());
    ASSERT_TRUE(partial.reader->submissions());
    // Lists missing from posts compare equal to an empty QDSubmissions::List.
    EXPECT_EQ(partial.reader->submissions()->submissionsWithOutcome(0), QDSubmissions::List());
    EXPECT_EQ(partial.reader->submissions()->submissionsWithOutcome(1), QDSubmissions::List());
    ASSERT_TRUE(partial.reader->submissions()->submissionsWithOutcome(2));
    EXPECT_EQ(partial.reader->submissions()->submissionsWithOutcome(2)->size(), 1u);
}

TEST(QDSubmissionsParserDelegate, TruncatedReplyFailsWithoutARecord) {
    // Cutting just before "</posts>" means the items are read but posts never closes, so there is
    // neither success nor a record.
    auto reply =
        parseReply<QDSubmissionsParserDelegate>(kSubmissionsReply.substr(0, kSubmissionsReply.find("</posts>")));
    EXPECT_FALSE(reply.parsed);
    ASSERT_TRUE(reply.error);
    EXPECT_FALSE(reply.reader->success());
    EXPECT_EQ(reply.reader->submissions(), nullptr);
}
