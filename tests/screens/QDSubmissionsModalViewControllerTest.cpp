// The "my submissions" form over the card grid, against a server whose
// replies the test writes: the three tabs with their columns, lower-case
// two-line dates, the empty text, failures and replies that come too late.
#include "screens/QDSubmissionsModalViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>
#include <string>
#include <vector>

#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/NSOperationQueue.h"
#include "screens/QDAlertView.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UILabel.h"
#include "screens/QDFlashingCollectionView.h"
#include "screens/QDHeaderTableCell.h"
#include "screens/QDSubmissionsCollectionViewLayout.h"
#include "screens/QDSubmissionsDataSource.h"
#include "screens/QDTabButton.h"
#include "screens/QDTableCell.h"
#include "screens/QDTableEmptyCell.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// 1700000000 is Nov 14, 2023 22:13:20 UTC; 1700086400 a day later.
constexpr const char* kSubmissions =
    "<quindara_response><posts>"
    "<accepted><item><title>Rhubarb Pie</title><submitted_date>1700000000</submitted_date>"
    "<published_date>1700086400</published_date></item></accepted>"
    "<pending><item><title>Fig Tart</title><submitted_date>1700000000</submitted_date></item>"
    "<item><title>Plum Cake</title><submitted_date>1699990000</submitted_date></item></pending>"
    "<rejected><item><title>Blurry Bun</title><submitted_date>1600000000</submitted_date>"
    "<feedback>Out of Focus, sorry.</feedback></item></rejected>"
    "</posts></quindara_response>";

// Builds a scripted XML reply. Any status other than 200 gets the "Error" reason phrase, so the
// 500 used below reaches the client as an error response that still carries the given body.
ScriptedReply xml(std::string body, int status = 200) {
    return ScriptedReply{status, status == 200 ? "OK" : "Error", {{"Content-Type", "application/xml"}}, std::move(body)};
}

// Each test starts with the API pointed at the loopback server, the submissions path answering
// with kSubmissions, and the card grid shown. A test may replace that reply before it presents the
// form.
class SubmissionsFormTest : public CardGridTest {
protected:
    void SetUp() override {
        CardGridTest::SetUp();
        // Set before the grid is shown, so requests made from the grid and from the form it
        // presents go to the loopback server.
        useApi(server.URL("/api/"));
        server.reply("/api/submissions", xml(kSubmissions));
        showGrid(false);
    }

    // Presents the form from the grid (dates in UTC) and waits until the load ended.
    std::shared_ptr<QDSubmissionsModalViewController> present() {
        screen->showSubmissions();
        // The cast yields null when something other than the submissions form was presented, and
        // present then returns null for the caller to assert on.
        auto form = std::dynamic_pointer_cast<QDSubmissionsModalViewController>(screen->presentedViewController());
        if (!form) return nullptr;
        // Loading the view first means the data source and its date formatter exist when the time
        // zone is set. UTC makes the rendered dates match the expected strings in any local zone.
        form->view();
        form->dataSource()->dateFormatter().setTimeZone("UTC");
        // EXPECT rather than ASSERT, so a timed-out load still returns the form and the caller's
        // own checks report what state it was left in.
        EXPECT_TRUE(waitFor([&] { return loaded(*form); }));
        settleGrid();
        return form;
    }

    // The load has ended: the table shows, or the failure does.
    static bool loaded(QDSubmissionsModalViewController& form) {
        // Both parts are needed: the progress HUD gone, and a result on screen. That result is
        // either the table or an alert, so a successful load and a failed one both end the wait.
        return form.isViewLoaded() && PHProgressHUD::allHUDsForView(form.view()).empty() &&
               (!form.collectionView()->isHidden() || !shownAlerts().empty());
    }

    std::shared_ptr<QDTabButton> tab(const QDSubmissionsModalViewController& form, const std::string& title) {
        // Compares the normal-state title only. The result is nullptr when no button carries that
        // title.
        for (const auto& button : form.buttons())
            if (button->titleForState(UIControlStateNormal) == title) return button;
        return nullptr;
    }

    // Header texts first (when shown), then every row's cells.
    static Rows tableOf(const QDSubmissionsModalViewController& form) {
        // The first row holds only the visible headers. It is an empty vector when none are shown,
        // so the expected tables must still start with a header row.
        Rows rows;
        auto view = form.collectionView();
        view->layoutIfNeeded();
        std::vector<std::pair<CGFloat, std::string>> headers;
        for (const auto& subview : view->subviews())
            if (auto header = std::dynamic_pointer_cast<QDHeaderTableCell>(subview); header && !header->isHidden())
                headers.emplace_back(header->frame().origin.x, header->text());
        // Pairs sort by x first, so the header texts come out in column order whatever the order
        // of the subviews.
        std::sort(headers.begin(), headers.end());
        rows.emplace_back();
        for (const auto& [x, text] : headers) rows.back().push_back(text);
        for (auto& row : tableCellTexts(*view)) rows.push_back(std::move(row));
        return rows;
    }

    static std::vector<CGRect> firstRowFrames(const QDSubmissionsModalViewController& form) {
        std::vector<CGRect> frames;
        // Only section 0, the first data row, is read. Items without a current cell are skipped,
        // so a missing cell shows up as a shorter vector.
        for (long column = 0; column < form.collectionView()->numberOfItemsInSection(0); ++column)
            if (auto cell = form.collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(column, 0)))
                frames.push_back(cell->frame());
        return frames;
    }

    LoopbackHTTPServer server;
};

}  // namespace

TEST_F(SubmissionsFormTest, ThreeTabsWithTheirColumnsAndTwoLineLowerCaseDates) {
    screen->showSubmissions();
    auto form = std::dynamic_pointer_cast<QDSubmissionsModalViewController>(screen->presentedViewController());
    ASSERT_TRUE(form);
    form->view();
    // Checked right after the view loads and before any waiting, while the submissions request is
    // still unanswered.
    EXPECT_TRUE(form->collectionView()->isHidden()) << "hidden until the submissions arrived";
    form->dataSource()->dateFormatter().setTimeZone("UTC");
    ASSERT_TRUE(waitFor([&] { return loaded(*form); }));
    settleGrid();
    EXPECT_FALSE(form->collectionView()->isHidden());
    EXPECT_EQ(tracker->views().back(), "/modal/submissions");
    EXPECT_EQ(form->titleLabel()->text(), "my submissions");
    ASSERT_EQ(form->buttons().size(), 3u);

    // One row per tab: its title, the tag that must equal the outcome the layout and data source
    // switch to, the expected table, and the first row's column frames.
    struct Row {
        const char* tab;
        long outcome;
        Rows table;
        std::vector<CGRect> columns;
    };
    // Columns sit at y 45, below the 44-high header row and a 1-point line. Plum Cake's 1699990000
    // is 10000 s (2:46:40) before 22:13:20, which gives 7:26:40 pm.
    const std::array<Row, 3> rows{{
        {"pending", 2,
         {{"submitted", "title"}, {"nov 14, 2023\n10:13:20 pm", "fig tart"}, {"nov 14, 2023\n7:26:40 pm", "plum cake"}},
         {CGRectMake(0, 45, 100, 44), CGRectMake(101, 45, 574, 44)}},
        {"accepted", 0,
         {{"submitted", "title", "published"}, {"nov 14, 2023\n10:13:20 pm", "rhubarb pie", "nov 15, 2023\n10:13:20 pm"}},
         {CGRectMake(0, 45, 100, 44), CGRectMake(101, 45, 474, 44), CGRectMake(576, 45, 100, 44)}},
        // What the date leaves is split evenly between title and feedback.
        {"declined", 1,
         {{"submitted", "title", "feedback"}, {"sep 13, 2020\n12:26:40 pm", "blurry bun", "out of focus, sorry."}},
         {CGRectMake(0, 45, 100, 44), CGRectMake(101, 45, 287, 44), CGRectMake(389, 45, 287, 44)}},
    }};
    // All three tabs are checked in each orientation against the same frames and sheet size, so
    // neither may change when the device turns.
    for (UIDeviceOrientation orientation : {UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft}) {
        const std::string turn = orientation == UIDeviceOrientationPortrait ? "portrait" : "landscape";
        driver.rotate(orientation);
        settleGrid();
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.tab) + " " + turn);
            auto button = tab(*form, row.tab);
            ASSERT_TRUE(button);
            EXPECT_EQ(button->tag(), row.outcome);
            driver.tapView(button);
            settleGrid();
            // Exactly the tapped tab is active; every other button must report inactive.
            for (const auto& other : form->buttons()) EXPECT_EQ(other->active(), other == button);
            EXPECT_EQ(form->layout()->outcome(), row.outcome);
            EXPECT_EQ(form->dataSource()->outcome(), row.outcome);
            EXPECT_EQ(tableOf(*form), row.table);
            EXPECT_EQ(firstRowFrames(*form), row.columns);
            ASSERT_TRUE(form->view()->superview());
            EXPECT_EQ(form->view()->superview()->bounds().size, CGSizeMake(676, 676)) << "the sheet is the form's size";
            screenshotOf(*window, "submissions-" + std::string(row.tab) + "-" + turn);
        }
    }
    std::size_t loads = 0;
    // One request in total, across six tab switches and two rotations.
    for (const auto& request : server.requests()) loads += request.path == "/api/submissions";
    EXPECT_EQ(loads, 1u) << "tabs switch without asking the site";
}

TEST_F(SubmissionsFormTest, ATabWithoutSubmissionsSaysSo) {
    // Every list in the reply is empty, so the default tab has no rows.
    server.reply("/api/submissions",
                 xml("<quindara_response><posts><accepted/><pending/><rejected/></posts></quindara_response>"));
    auto form = present();
    ASSERT_TRUE(form);
    std::shared_ptr<QDTableEmptyCell> empty;
    // Keeps the last empty cell found among the subviews.
    for (const auto& subview : form->collectionView()->subviews())
        if (auto cell = std::dynamic_pointer_cast<QDTableEmptyCell>(subview)) empty = cell;
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "you have no submissions");
    // One 44-high row at the very top that spans the whole 676-point width, with no header row
    // above it.
    EXPECT_EQ(empty->frame(), CGRectMake(0, 0, 676, 44));
}

TEST_F(SubmissionsFormTest, AFailedLoadIsReportedAndTheTableStaysHidden) {
    // The failure path: present waits until an alert is shown, and exactly one must be.
    server.reply("/api/submissions", xml("<quindara_response/>", 500));
    auto form = present();
    ASSERT_TRUE(form);
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_EQ(shownAlerts().front()->title(), "could not load submissions");
    EXPECT_TRUE(form->collectionView()->isHidden());
}

TEST_F(SubmissionsFormTest, AReplyThatComesAfterTheFormClosedIsDropped) {
    // Runs once with a successful reply and once with a failing one, since neither may surface
    // after the form has closed.
    for (const ScriptedReply& reply : {xml(kSubmissions), xml("<quindara_response/>", 500)}) {
        // Labels any failure with 200 or 500.
        SCOPED_TRACE(reply.status);
        std::promise<void> open;
        std::shared_future<void> opened = open.get_future().share();
        // The handler holds a copy of the shared future and blocks on it. The reply therefore
        // cannot leave the server before open.set_value, which comes only after close.
        server.route("/api/submissions", [opened, reply](const RecordedRequest&) {
            opened.wait();
            return reply;
        });
        // The request counts as in flight while the shared client's operation queue is not empty.
        const auto inFlight = [] { return !QDQuindaraAPIClient::sharedClient()->operationQueue()->operations().empty(); };
        screen->showSubmissions();
        auto form = std::dynamic_pointer_cast<QDSubmissionsModalViewController>(screen->presentedViewController());
        ASSERT_TRUE(form);
        // Waiting for the operation to be queued makes close happen while the request is pending,
        // not before it was sent.
        ASSERT_TRUE(waitFor(inFlight));
        form->close();
        settleGrid();
        open.set_value();
        // Waits until the delayed reply has been handled and the operation has left the queue.
        EXPECT_TRUE(waitFor([&] { return !inFlight(); }));
        settleGrid();
        // On failure, the message shows the title and message of the first alert shown.
        EXPECT_TRUE(shownAlerts().empty()) << (shownAlerts().empty() ? "" : shownAlerts().front()->title().value_or("") + ": " + shownAlerts().front()->message().value_or(""));
        EXPECT_TRUE(form->collectionView()->isHidden());
        EXPECT_TRUE(PHProgressHUD::allHUDsForView(form->view()).empty());
    }
}
