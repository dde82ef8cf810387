// The "my saved pages" form over the card grid: the table of a user's saved
// pages from the demo site, the homepage toggle, renaming through the prompt,
// deleting after a confirmation and opening a page in the grid; and, against
// a scripted server, refusals, failures and replies that come too late.
#include "screens/QDSavedSearchesModalViewController.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDConfiguration.h"
#include "common/QDQuindaraAPIClient.h"
#include "common/QDSavedPage.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UICollectionView.h"
#include "screens/ILInsetLabel.h"
#include "screens/QDBlockTextPromptAlertView.h"
#include "screens/QDTableCell.h"
#include "screens/QDTableEmptyCell.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Helpers shared by both fixtures below: presenting the form, waiting for its overlay to go,
// reading and tapping table cells, and answering alerts.
class SavedPagesFormTest : public CardGridTest {
protected:
    // Presents the form from the grid and waits until its pages are shown
    // (or its load failed).
    std::shared_ptr<QDSavedSearchesModalViewController> present() {
        // Nothing is waited for when the grid presents something other than this form; null is
        // then returned.
        screen->showSavedPages();
        auto shown = std::dynamic_pointer_cast<QDSavedSearchesModalViewController>(screen->presentedViewController());
        if (shown) {
            // The table stays hidden until the pages have loaded, so a visible table with no
            // overlay means they are shown; an explicit limit of 10 is passed to waitFor for this
            // first load.
            EXPECT_TRUE(waitFor([&] { return idle(*shown) && !shown->collectionView()->isHidden(); }, 10));
        }
        settleGrid();
        return shown;
    }

    // The form puts a progress overlay on its view while a call is out, so an empty overlay list
    // on a loaded view means the call has been answered.
    static bool idle(QDSavedSearchesModalViewController& form) {
        return form.isViewLoaded() && PHProgressHUD::allHUDsForView(form.view()).empty();
    }

    // Waits until the form's call has been answered and its overlay is gone.
    void waitForReply(QDSavedSearchesModalViewController& form) {
        EXPECT_TRUE(waitFor([&] { return idle(form); }));
        settleGrid();
    }

    // The texts of the table's rows, cell by cell.
    static Rows rowsOf(const QDSavedSearchesModalViewController& form) {
        return tableCellTexts(*form.collectionView());
    }

    // Lays the collection out first so cells for the current rows exist; the index path takes the
    // column as item and the row as section, so row 1, column 2 is item 2 of section 1.
    std::shared_ptr<QDTableCell> cellAt(const QDSavedSearchesModalViewController& form, long row, long column) {
        form.collectionView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<QDTableCell>(
            form.collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(column, row)));
    }

    // A finger on the cell.
    void tapCell(const QDSavedSearchesModalViewController& form, long row, long column) {
        auto cell = cellAt(form, row, column);
        ASSERT_TRUE(cell) << "row " << row << " column " << column << " is not shown";
        driver.tapView(cell);
        settleGrid();
    }

    // The front-most alert of the application, if any.
    static std::shared_ptr<QDAlertView> frontAlert() {
        // The last of the shown alerts is taken as the front-most.
        auto alerts = shownAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }

    // Finds the button by title and dismisses the alert with that index; an unknown title records
    // a failure without stopping the test.
    static void tapAlertButton(const std::shared_ptr<QDAlertView>& alert, const std::string& title) {
        for (long index = 0; index < alert->numberOfButtons(); ++index)
            if (alert->buttonTitleAtIndex(index) == title) {
                alert->dismissWithClickedButtonIndex(index, true);
                return;
            }
        ADD_FAILURE() << "no button " << title;
    }
};

// A logged-in user of the demo site with saved pages.
class SavedPagesOnTheSite : public SavedPagesFormTest {
protected:
    // Each test registers a user and logs it in before the grid is shown.
    void SetUp() override {
        SavedPagesFormTest::SetUp();
        user = RunningDemoSite::shared().registerUser("saved-pages-form");
        logIn(user.username, user.password);
        showGrid();
        // The site keeps only its latest requests: start this test's count
        // from an empty log, so that none of its requests drops out of it.
        httplib::Client client("127.0.0.1", RunningDemoSite::shared().port());
        client.Delete("/_demo/requests");
    }

    // A saved page of the most vantled cards of the week under that name; its id.
    std::string savePage(const std::string& name) {
        // Saved with sort 3 and time period 1, the same values the test that opens a page reads
        // back from the grid's description; the id is "" when there was no reply.
        QDCardListDescription description;
        description.setSort(3);
        description.setTimePeriod(1);
        auto reply = RunningDemoSite::shared().post(
            "saved_pages", {{"title", name}, {"search_params", description.toJsonString()}}, &user);
        EXPECT_TRUE(reply && reply->status == 200);
        return reply ? firstText(reply->body, "id") : "";
    }
    // Sets the homepage straight on the site, not through the form, so the form's first load must
    // already show the mark.
    void makeHomepageOnTheSite(const std::string& pageId) {
        auto reply = RunningDemoSite::shared().post("homepage", {{"page_id", pageId}}, &user);
        EXPECT_TRUE(reply && reply->status == 200);
    }
    // The names the site keeps for the user, and the id of the homepage ("" for none).
    std::vector<std::string> namesOnTheSite() {
        // An empty list without a reply.
        auto reply = RunningDemoSite::shared().get("saved_pages", &user);
        return reply ? allTexts(reply->body, "page_name") : std::vector<std::string>{};
    }
    std::string homepageOnTheSite() {
        auto reply = RunningDemoSite::shared().get("homepage", &user);
        return reply ? firstText(reply->body, "id") : "";
    }

    // This test's user: logged into the app and also used to sign the direct calls to the site.
    Credentials user;
};

}  // namespace

// The second saved page is made the homepage, so the rows keep saving order and only that row
// reads "undo homepage".
TEST_F(SavedPagesOnTheSite, ListsThePagesWithTheHomepageMarkedOnAFormSheetInBothOrientations) {
    savePage("harbour nights");
    makeHomepageOnTheSite(savePage("forest mornings"));
    auto form = present();
    ASSERT_TRUE(form);
    EXPECT_EQ(rowsOf(*form), (Rows{{"harbour nights", "make homepage", "edit", "delete"},
                                   {"forest mornings", "undo homepage", "edit", "delete"}}));
    EXPECT_EQ(tracker->views().back(), "/modal/saved_searches");
    EXPECT_EQ(form->titleLabel()->text(), "my saved pages");

    // Four columns across the 676 points, a line between them and between rows.
    const std::array<CGRect, 4> columns{{CGRectMake(0, 45, 423, 44), CGRectMake(424, 45, 130, 44),
                                         CGRectMake(555, 45, 55, 44), CGRectMake(611, 45, 65, 44)}};
    // Every column of a row, the name included, uses the configured link colour; only the name is
    // left-aligned.
    const auto link = QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorLink");
    for (long column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        auto cell = cellAt(*form, 1, column);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->frame(), columns[std::size_t(column)]);
        EXPECT_TRUE(cell->label()->textColor()->isEqual(*link));
        EXPECT_EQ(cell->label()->textAlignment(), column == 0 ? NSTextAlignmentLeft : NSTextAlignmentCenter);
    }

    // A form sheet of exactly the form's size, centred over the dimmed grid.
    for (UIDeviceOrientation orientation : {UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft}) {
        const bool portrait = orientation == UIDeviceOrientationPortrait;
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        driver.rotate(orientation);
        settleGrid();
        auto sheet = form->view()->superview();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->bounds().size, CGSizeMake(676, 676));
        EXPECT_EQ(form->view()->bounds().size, CGSizeMake(676, 676));
        screenshotOf(*window, portrait ? "saved-pages-portrait" : "saved-pages-landscape");
        EXPECT_EQ(rowsOf(*form).size(), 2u);
    }
}

TEST_F(SavedPagesOnTheSite, TheHomepageToggleMovesWithOneRequestAndUndoClearsIt) {
    const std::string first = savePage("harbour nights");
    const std::string second = savePage("forest mornings");
    makeHomepageOnTheSite(first);
    auto form = present();
    ASSERT_TRUE(form);
    ASSERT_EQ(rowsOf(*form)[0][1], "undo homepage");

    // Counts start here, so only this test's taps are measured.
    const int posted = siteAnswered("POST", "homepage");
    // "make homepage" on the second row: one POST moves the mark, and the first row flips to "make
    // homepage" as well.
    tapCell(*form, 1, 1);
    waitForReply(*form);
    EXPECT_EQ(siteAnswered("POST", "homepage"), posted + 1);
    EXPECT_EQ(rowsOf(*form), (Rows{{"harbour nights", "make homepage", "edit", "delete"},
                                   {"forest mornings", "undo homepage", "edit", "delete"}}));
    EXPECT_EQ(homepageOnTheSite(), second);

    const int cleared = siteAnswered("DELETE", "homepage");
    // The same cell now reads "undo homepage": it sends one DELETE and no further POST, and leaves
    // no row marked and no homepage on the site.
    tapCell(*form, 1, 1);
    waitForReply(*form);
    EXPECT_EQ(siteAnswered("DELETE", "homepage"), cleared + 1);
    EXPECT_EQ(siteAnswered("POST", "homepage"), posted + 1);
    for (const auto& row : rowsOf(*form)) EXPECT_EQ(row[1], "make homepage");
    EXPECT_EQ(homepageOnTheSite(), "");
    EXPECT_TRUE(shownAlerts().empty());
}

TEST_F(SavedPagesOnTheSite, RenamesThroughThePromptAndAnUnchangedNameIsStillSent) {
    const std::string page = savePage("harbour nights");
    auto form = present();
    ASSERT_TRUE(form);
    const std::string path = "saved_page/" + page;

    struct Row {
        const char* name;
        std::optional<std::string> typed;  // nothing: the name as the prompt offers it
        int requests;
        const char* shown;
    };
    // An unchanged name still costs one request; an empty name sends nothing and keeps the last
    // name, so the site ends with "harbour days".
    const std::array<Row, 3> rows{{
        {"unchanged", std::nullopt, 1, "harbour nights"},
        {"a new name", "harbour days", 1, "harbour days"},
        {"an empty name", "", 0, "harbour days"},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = siteAnswered("POST", path);
        tapCell(*form, 0, 2);
        auto prompt = std::dynamic_pointer_cast<QDBlockTextPromptAlertView>(frontAlert());
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->title(), "edit saved page");
        EXPECT_EQ(prompt->message(), "please enter new name");
        // Compared against the table's current name, so each pass checks the name left by the
        // previous one.
        EXPECT_EQ(prompt->textField()->text(), rowsOf(*form)[0][0]) << "the prompt offers the current name";
        EXPECT_EQ(prompt->textField()->autocapitalizationType(), UITextAutocapitalizationTypeNone);
        if (row.typed) prompt->textField()->setText(*row.typed);
        tapAlertButton(prompt, "ok");
        waitForReply(*form);
        EXPECT_EQ(siteAnswered("POST", path), before + row.requests);
        EXPECT_EQ(rowsOf(*form)[0][0], row.shown);
        EXPECT_TRUE(shownAlerts().empty());
    }
    EXPECT_EQ(namesOnTheSite(), std::vector<std::string>{"harbour days"});

    // Cancel sends nothing.
    const int before = siteAnswered("POST", path);
    tapCell(*form, 0, 2);
    ASSERT_TRUE(frontAlert());
    tapAlertButton(frontAlert(), "cancel");
    settleGrid();
    EXPECT_EQ(siteAnswered("POST", path), before);
}

TEST_F(SavedPagesOnTheSite, DeletesOnlyAfterConfirmingAndTheLastDeletionLeavesNoSavedPages) {
    const std::string page = savePage("harbour nights");
    auto form = present();
    ASSERT_TRUE(form);
    const std::string path = "saved_page/" + page;

    // Delete asks first; cancelling sends no DELETE and keeps the row.
    tapCell(*form, 0, 3);
    auto question = frontAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), "are you sure?");
    EXPECT_EQ(question->message(), "the saved page will be deleted");
    tapAlertButton(question, "cancel");
    settleGrid();
    EXPECT_EQ(siteAnswered("DELETE", path), 0);
    EXPECT_EQ(rowsOf(*form).size(), 1u);

    // Confirming sends exactly one DELETE and empties both the table and the site's list.
    tapCell(*form, 0, 3);
    ASSERT_TRUE(frontAlert());
    tapAlertButton(frontAlert(), "ok");
    waitForReply(*form);
    EXPECT_EQ(siteAnswered("DELETE", path), 1);
    EXPECT_TRUE(rowsOf(*form).empty());
    EXPECT_TRUE(namesOnTheSite().empty());

    // One row across the table says so, and there is nothing to tap.
    std::shared_ptr<QDTableEmptyCell> empty;
    // The empty row is searched for among the collection view's subviews; the last match is kept.
    for (const auto& subview : form->collectionView()->subviews())
        if (auto cell = std::dynamic_pointer_cast<QDTableEmptyCell>(subview)) empty = cell;
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "no saved pages");
    EXPECT_EQ(empty->frame(), CGRectMake(0, 0, 676, 44));
    EXPECT_EQ(empty->label()->textAlignment(), NSTextAlignmentLeft);
    screenshotOf(*window, "saved-pages-empty-portrait");
    driver.rotate(UIDeviceOrientationLandscapeLeft);
    settleGrid();
    screenshotOf(*window, "saved-pages-empty-landscape");
}

// Tapping the name closes the form and loads the grid with the saved description: the page name as
// forced title, and the sort and time period savePage stored.
TEST_F(SavedPagesOnTheSite, TappingANameShowsThatPageInTheGridAndClosesTheForm) {
    savePage("harbour nights");
    auto form = present();
    ASSERT_TRUE(form);
    tapCell(*form, 0, 0);
    EXPECT_TRUE(waitFor([&] { return screen->presentedViewController() == nullptr; }));
    auto description = screen->cardList()->cardListDescription();
    EXPECT_EQ(description->forcedTitle(), std::optional<std::string>("harbour nights"));
    EXPECT_EQ(description->sort(), 3);
    EXPECT_EQ(description->timePeriod(), 1);
    EXPECT_TRUE(waitFor([&] { return screenPageFilled(); }));
}

namespace {

// The form against a server whose replies the test writes.
class SavedPagesFormScriptedTest : public SavedPagesFormTest {
protected:
    // Page 11 is the homepage and page 12 is not; these ids appear in the rename and delete paths
    // the refusal test scripts.
    static constexpr const char* kTwoPages =
        "<quindara_response><saved_pages>"
        "<item><id>11</id><page_name>harbour nights</page_name><search_params>{\"sort\":\"by-date\"}</search_params>"
        "<homepage>1</homepage></item>"
        "<item><id>12</id><page_name>forest mornings</page_name><search_params>{\"sort\":\"random\"}</search_params>"
        "<homepage>0</homepage></item>"
        "</saved_pages></quindara_response>";
    // A refusal with success 0 and a message, which the form shows lower-cased.
    static constexpr const char* kRefusal =
        "<quindara_response><success>0</success><message>This Page Is Locked</message></quindara_response>";

    // The API is pointed at the loopback server before the grid is shown, and saved_pages answers
    // with two pages unless a test scripts otherwise.
    void SetUp() override {
        SavedPagesFormTest::SetUp();
        useApi(server.URL("/api/"));
        server.reply("/api/saved_pages", xml(kTwoPages));
        showGrid(false);
    }

    // Any status other than 200 gets the reason "Error".
    static ScriptedReply xml(std::string body, int status = 200) {
        return ScriptedReply{status, status == 200 ? "OK" : "Error", {{"Content-Type", "application/xml"}}, std::move(body)};
    }

    LoopbackHTTPServer server;
};

}  // namespace

TEST_F(SavedPagesFormScriptedTest, ARefusedChangeShowsTheServersMessageUnderItsTitleAndLeavesTheRow) {
    auto form = present();
    ASSERT_TRUE(form);
    const Rows before = rowsOf(*form);
    ASSERT_EQ(before.size(), 2u);

    struct Row {
        const char* name;
        const char* path;
        long row, column;
        std::function<void()> confirm;
        const char* title;
    };
    // Builds the step that answers a confirmation or prompt: sets the prompt's text when given,
    // then taps the named button.
    const auto answer = [](const char* button, std::optional<std::string> text = std::nullopt) {
        return [button, text] {
            auto alert = frontAlert();
            ASSERT_TRUE(alert);
            if (auto prompt = std::dynamic_pointer_cast<QDBlockTextPromptAlertView>(alert); prompt && text)
                prompt->textField()->setText(*text);
            tapAlertButton(alert, button);
        };
    };
    // Rows follow kTwoPages: row 0 is page 11 (the homepage), row 1 is page 12, so "make homepage"
    // targets row 1 and "undo homepage" row 0.
    const std::array<Row, 4> rows{{
        {"make homepage", "/api/homepage", 1, 1, nullptr, "could not update homepage"},
        {"undo homepage", "/api/homepage", 0, 1, nullptr, "could not update homepage"},
        {"rename", "/api/saved_page/12", 1, 2, answer("ok", "forest evenings"), "could not update saved page"},
        {"delete", "/api/saved_page/11", 0, 3, answer("ok"), "could not delete saved page"},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the path this row hits is scripted to refuse, before its cell is tapped.
        server.reply(row.path, xml(kRefusal));
        const std::size_t requests = server.requestCount();
        tapCell(*form, row.row, row.column);
        if (row.confirm) row.confirm();
        waitForReply(*form);
        // Exactly one request per action, including the ones confirmed through an alert.
        EXPECT_EQ(server.requestCount(), requests + 1);
        auto alert = frontAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), row.title);
        EXPECT_EQ(alert->message(), "this page is locked");
        tapAlertButton(alert, "ok");
        settleGrid();
        // A refused change leaves every row as it was.
        EXPECT_EQ(rowsOf(*form), before);
    }
}

// present is not used here, because it waits for a visible table, which stays hidden after a
// failed load.
TEST_F(SavedPagesFormScriptedTest, AFailedLoadIsReportedAndTheTableStaysHidden) {
    server.reply("/api/saved_pages", xml("<quindara_response/>", 500));
    screen->showSavedPages();
    auto form = std::dynamic_pointer_cast<QDSavedSearchesModalViewController>(screen->presentedViewController());
    ASSERT_TRUE(form);
    ASSERT_TRUE(waitFor([&] { return frontAlert() != nullptr; }));
    EXPECT_EQ(frontAlert()->title(), "could not load saved pages");
    EXPECT_TRUE(form->collectionView()->isHidden());
    EXPECT_TRUE(waitFor([&] { return idle(*form); }));
}

TEST_F(SavedPagesFormScriptedTest, AReplyThatComesAfterTheFormClosedIsDropped) {
    // The site answers only when the test lets it.
    struct Gate {
        std::promise<void> open;
        std::shared_future<void> opened = open.get_future().share();
    };
    // Routes the path to a handler that blocks until the gate opens, then returns the reply; the
    // gate is shared so the handler's copy outlives this call.
    const auto held = [&](const std::string& path, ScriptedReply reply) {
        auto gate = std::make_shared<Gate>();
        server.route(path, [gate, reply](const RecordedRequest&) {
            gate->opened.wait();
            return reply;
        });
        return gate;
    };
    // A request is taken to be out while the API client's queue holds any operation.
    const auto inFlight = [&] { return !QDQuindaraAPIClient::sharedClient()->operationQueue()->operations().empty(); };

    struct Row {
        const char* name;
        ScriptedReply reply;
    };
    // Both a good reply and a failure must be dropped once the form has closed.
    const std::array<Row, 2> rows{{{"pages", xml(kTwoPages)}, {"a failure", xml("<quindara_response/>", 500)}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto gate = held("/api/saved_pages", row.reply);
        screen->showSavedPages();
        auto form = std::dynamic_pointer_cast<QDSavedSearchesModalViewController>(screen->presentedViewController());
        ASSERT_TRUE(form);
        // Closing only after the request is out makes the reply arrive for a form that is gone.
        ASSERT_TRUE(waitFor(inFlight));
        form->close();
        settleGrid();
        ASSERT_EQ(screen->presentedViewController(), nullptr);
        // Releases the held reply after the form has closed.
        gate->open.set_value();
        EXPECT_TRUE(waitFor([&] { return !inFlight(); }));
        settleGrid();
        EXPECT_TRUE(shownAlerts().empty()) << "no alert over the grid for a closed form";
        // Neither pages nor an overlay reach the closed form.
        EXPECT_TRUE(form->dataSource()->savedPages().empty());
        EXPECT_TRUE(PHProgressHUD::allHUDsForView(form->view()).empty());
    }

    // A change whose confirmation comes after the form closed.
    server.reply("/api/saved_pages", xml(kTwoPages));
    auto form = present();
    ASSERT_TRUE(form);
    auto gate = held("/api/saved_page/11",
                     xml("<quindara_response><success>1</success><message/></quindara_response>"));
    // Confirms deleting row 0, which is page 11, then closes while the DELETE is held.
    tapCell(*form, 0, 3);
    tapAlertButton(frontAlert(), "ok");
    ASSERT_TRUE(waitFor(inFlight));
    form->close();
    settleGrid();
    gate->open.set_value();
    EXPECT_TRUE(waitFor([&] { return !inFlight(); }));
    settleGrid();
    // Both pages remain in the closed form's data source although the deletion succeeded.
    EXPECT_EQ(form->dataSource()->savedPages().size(), 2u) << "a closed form's table is left alone";
    EXPECT_TRUE(shownAlerts().empty());
}
