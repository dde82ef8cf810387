/*
 * Drives the friend picker screen against the fake Graph server. It covers the request the picker
 * builds, how rows are titled and bolded, and paging every friend into alphabetical sections. It
 * also covers refetching a list served from the cache, closing the session, the Done button, error
 * reporting and a screenshot. Every test shares one picker whose delegate counts data and
 * selection changes and collects errors. serveFriends answers two pages of friends, an empty third
 * page and a picture for each friend. The tests then spin the main run loop until the expected
 * requests or rows have arrived.
 */
#include "social/SNFriendPickerViewController.h"

#include <array>

#include "platform/foundation/NSException.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
#include "social/SNErrors.h"
#include "social/SNFriendPickerCacheDescriptor.h"
#include "social/SNGraphObject.h"
#include "social/SNGraphObjectTableCell.h"
#include "social/SNGraphObjectTableDataSource.h"
#include "social/SNGraphObjectTableSelection.h"
#include "social/SNPlacePickerCacheDescriptor.h"
#include "social/SNRequest.h"
#include "social/SNSession.h"
#include "tests/social/SocialScreenTestSupport.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/VirtualClock.h"

namespace {

// Records callbacks instead of acting on them, so tests can wait on the counts and read the errors
// in arrival order.
class RecordingFriendDelegate final : public SNFriendPickerDelegate {
public:
    void friendPickerViewControllerDataDidChange(SNFriendPickerViewController&) override { ++dataChanges; }
    void friendPickerViewControllerSelectionDidChange(SNFriendPickerViewController&) override { ++selectionChanges; }
    void friendPickerViewControllerHandleError(SNFriendPickerViewController&, const std::shared_ptr<NSError>& e) override {
        errors.push_back(e);
    }
    int dataChanges = 0;
    int selectionChanges = 0;
    std::vector<std::shared_ptr<NSError>> errors;
};

// Builds one friend's JSON with id, full name, first name and last name. middle_name and
// picture.data.url are added only when non-empty, so friendJSON("6", "Eve", "Stone") has neither.
std::string friendJSON(const std::string& id, const std::string& first, const std::string& last,
                       const std::string& middle = "", const std::string& pictureURL = "") {
    std::string json = "{\"id\":\"" + id + "\",\"name\":\"" + first + " " + last + "\",\"first_name\":\"" + first +
                       "\",\"last_name\":\"" + last + "\"";
    if (!middle.empty()) json += ",\"middle_name\":\"" + middle + "\"";
    if (!pictureURL.empty()) json += ",\"picture\":{\"data\":{\"url\":\"" + pictureURL + "\"}}";
    return json + "}";
}

}  // namespace

class SNFriendPickerViewControllerTest : public SocialScreenTest {
protected:
    void SetUp() override {
        SocialScreenTest::SetUp();
        // Pins the locale to US English with LC_ALL unset, because the alphabetical sections and
        // name order these tests expect depend on the collation in effect.
        environment_.set("LANG", "en_US.UTF-8");
        environment_.set("LC_ALL", nullptr);
        picker_->setDelegate(delegate_);
    }

    std::string pictureURL(const std::string& id) {
        // Picture URLs point at the fake server's own port, so the image downloads hit the routes
        // serveFriends sets up.
        return "http://graph.localhost:" + std::to_string(server_.http().port()) + "/pictures/" + id + ".png";
    }

    // Seven friends over two pages, each with a picture.
    void serveFriends() {
        server_.http().route("/me/friends", [this](const RecordedRequest& request) {
            const Value query = FakeGraphServer::queryOf(request.target);
            // The first page has no "after" parameter and links to after=4, and the second page
            // links to after=7. Any other cursor gets an empty page, which ends the paging, so a
            // full load makes three requests.
            if (!query["after"].isText())
                return FakeGraphServer::json(pageJSON(
                    {friendJSON("1", "Zoe", "Adams", "", pictureURL("1")), friendJSON("2", "Émile", "Zola", "", pictureURL("2")),
                     friendJSON("3", "Anna", "Berg", "Maria", pictureURL("3")), friendJSON("4", "Bob", "Young", "", pictureURL("4"))},
                    "http://graph.localhost:" + std::to_string(server_.http().port()) + "/me/friends?after=4"));
            if (query["after"].stringValue() == "4")
                return FakeGraphServer::json(pageJSON({friendJSON("5", "carl", "Moss", "", pictureURL("5")),
                                                       friendJSON("6", "Eve", "Stone", "", pictureURL("6")),
                                                       friendJSON("7", "Ann", "Lee", "", pictureURL("7"))},
                                                      "http://graph.localhost:" +
                                                          std::to_string(server_.http().port()) + "/me/friends?after=7"));
            return FakeGraphServer::json(pageJSON({}));
        });
        for (int id = 1; id <= 7; ++id) {
            // id/8.0 stays below 1 and differs per friend. For example, id 4 gives 0.5, which
            // makes the last three arguments 0.45, 0.4 and 0.55.
            const double shade = id / 8.0;
            server_.http().reply("/pictures/" + std::to_string(id) + ".png",
                                 pngReply(50, 50, 0.2 + shade * 0.5, 0.4, 0.8 - shade * 0.5));
        }
    }

    std::size_t friendRequests() const {
        std::size_t n = 0;
        // Counts only /me/friends hits, because picture downloads go to the same server and must
        // not be included.
        for (const auto& request : server_.requests()) n += request.path == "/me/friends";
        return n;
    }

    std::vector<std::string> titlesInSection(long section) {
        std::vector<std::string> titles;
        // A missing section gives an empty list. Titles come from the picker's own title method,
        // so they follow its display ordering.
        if (const auto* items = picker_->dataSource()->sectionItemsForSection(section))
            for (const auto& item : *items)
                titles.push_back(picker_->graphObjectTableDataSourceTitleOfItem(*picker_->dataSource(), *item));
        return titles;
    }

    ScopedEnvironment environment_;
    std::shared_ptr<SNFriendPickerViewController> picker_ = SNFriendPickerViewController::create();
    std::shared_ptr<RecordingFriendDelegate> delegate_ = std::make_shared<RecordingFriendDelegate>();
};

TEST_F(SNFriendPickerViewControllerTest, TheRequestAsksForTheUsersFriendsWithEveryFieldARowNeeds) {
    auto session = openSession();
    picker_->setSession(session);
    // At screen scale 2 the picture field asks for 100 by 100, while at scale 1 below it is plain
    // "picture". In both cases the field list is expected sorted and without repeats.
    UIGraphicsSetMainScreenScale(2);
    auto request = picker_->requestForLoadData();
    EXPECT_EQ(request->graphPath(), std::optional<std::string>("me/friends"));
    EXPECT_EQ(request->session(), session);
    EXPECT_EQ(request->parameters()["fields"],
              Value("first_name,id,last_name,middle_name,name,picture.width(100).height(100)"));

    UIGraphicsSetMainScreenScale(1);
    // A set user ID replaces "me" in the path, and the extra field is merged into the sorted list.
    // Sorting by last name also regroups the data source by last_name.
    picker_->setUserID("1234");
    picker_->setSortOrdering(SNFriendSortByLastName);
    picker_->setFieldsForRequest({"birthday"});
    request = picker_->requestForLoadData();
    EXPECT_EQ(request->graphPath(), std::optional<std::string>("1234/friends"));
    EXPECT_EQ(request->parameters()["fields"], Value("birthday,first_name,id,last_name,middle_name,name,picture"));
    EXPECT_EQ(picker_->dataSource()->groupByField(), std::optional<std::string>("last_name"));
}

TEST_F(SNFriendPickerViewControllerTest, RowsShowTheNamesWithTheSortingPartInBold) {
    struct Case {
        const char* name;
        int sort;
        int display;
        const char* json;
        const char* title;
        std::optional<std::string> suffix;
        bool boldTitle;
        bool boldSuffix;
    };
    // The name that drives sorting is the bold one: the title when it leads the row, otherwise the
    // suffix. For example, sort 1 with display 0 shows "Anna" with "Berg" as a bold suffix.
    const std::array cases{
        Case{"first name first, sorted by it", 0, 0, R"({"first_name":"Anna","last_name":"Berg"})", "Anna",
             "Berg", true, false},
        Case{"a middle name follows the first", 0, 0, R"({"first_name":"Anna","middle_name":"Maria","last_name":"Berg"})",
             "Anna Maria", "Berg", true, false},
        Case{"sorted by last name, shown first name first", 1, 0, R"({"first_name":"Anna","last_name":"Berg"})",
             "Anna", "Berg", false, true},
        Case{"last name first, sorted by it", 1, 1,
             R"({"first_name":"Anna","middle_name":"Maria","last_name":"Berg"})", "Berg", "Anna Maria", true, false},
        Case{"last name first, sorted by first name", 0, 1, R"({"first_name":"Anna","last_name":"Berg"})", "Berg",
             "Anna", false, true},
    };
    // One cell is reused across the cases, so a bold flag left over from one case would make the
    // next case fail.
    auto cell = std::make_shared<SNGraphObjectTableCell>(UITableViewCellStyleSubtitle, "row");
    auto& dataSource = *picker_->dataSource();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picker_->setSortOrdering(c.sort);
        picker_->setDisplayOrdering(c.display);
        auto item = graphObjectFromJSON(c.json);
        EXPECT_EQ(picker_->graphObjectTableDataSourceTitleOfItem(dataSource, *item), c.title);
        EXPECT_EQ(picker_->graphObjectTableDataSourceTitleSuffixOfItem(dataSource, *item), c.suffix);
        picker_->graphObjectTableDataSourceCustomizeTableCell(dataSource, *cell);
        EXPECT_EQ(cell->boldTitle(), c.boldTitle);
        EXPECT_EQ(cell->boldTitleSuffix(), c.boldSuffix);
    }
    // The picture URL is read from picture.data.url, or from picture itself when that is plain
    // text.
    auto pictured = graphObjectFromJSON(R"({"picture":{"data":{"url":"http://x/p.png"}}})");
    EXPECT_EQ(picker_->graphObjectTableDataSourcePictureUrlOfItem(dataSource, *pictured),
              std::optional<std::string>("http://x/p.png"));
    auto plain = graphObjectFromJSON(R"({"picture":"http://x/q.png"})");
    EXPECT_EQ(picker_->graphObjectTableDataSourcePictureUrlOfItem(dataSource, *plain),
              std::optional<std::string>("http://x/q.png"));
}

TEST_F(SNFriendPickerViewControllerTest, AllPagesLoadIntoAlphabeticalSectionsAndPicksAreReported) {
    serveFriends();
    openSession();
    showInWindow(picker_);
    picker_->loadData();
    // Three requests means both pages plus the empty one that ends the list, and the stopped
    // spinner shows that loading is over.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return friendRequests() == 3 && !picker_->spinner()->isAnimating(); }));
    // No session was set on the picker, so it follows the active session opened above.
    EXPECT_TRUE(picker_->trackActiveSession());
    EXPECT_EQ(picker_->session(), SNSession::activeSessionIfOpen());
    EXPECT_GE(delegate_->dataChanges, 3);
    // Section indexes follow a 27-section alphabet: 0 is A, 2 is C holding lower-case "carl", and
    // 25 is Z. Section 4 is E, where "Émile" sorts with plain E and ahead of "Eve". Rows are
    // titled by first name, with any middle name after it.
    EXPECT_EQ(titlesInSection(0), (std::vector<std::string>{"Ann", "Anna Maria"}));
    EXPECT_EQ(titlesInSection(1), (std::vector<std::string>{"Bob"}));
    EXPECT_EQ(titlesInSection(2), (std::vector<std::string>{"carl"}));
    EXPECT_EQ(titlesInSection(4), (std::vector<std::string>{"Émile", "Eve"}));
    EXPECT_EQ(titlesInSection(25), (std::vector<std::string>{"Zoe"}));
    EXPECT_TRUE(picker_->dataSource()->showSections());
    EXPECT_EQ(picker_->tableView()->numberOfSections(), 27);

    // Pictures of the rows on screen arrive after the placeholder.
    picker_->tableView()->layoutIfNeeded();
    // Laying out the table starts picture downloads for the visible rows. The wait lasts until
    // none of them is pending.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return picker_->dataSource()->pendingConnectionCount() == 0; }));
    auto firstRow = std::dynamic_pointer_cast<SNGraphObjectTableCell>(
        picker_->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_NE(firstRow, nullptr);
    ASSERT_NE(firstRow->picture(), nullptr);
    // Row 0 of section 0 is Ann, and its picture must be the downloaded one rather than the
    // placeholder.
    EXPECT_NE(firstRow->picture(), picker_->dataSource()->defaultPicture());

    // Selection callbacks are awaited only after the virtual clock has moved 0.1 seconds forward.
    VirtualClock clock;
    // Row 1 of A is Anna Maria (id 3) and row 0 of Z is Zoe (id 1). The picked list keeps this
    // click order.
    picker_->selectionManager()->didSelectRowAtIndexPath(*picker_->tableView(), NSIndexPath::indexPathForRow(1, 0));
    picker_->selectionManager()->didSelectRowAtIndexPath(*picker_->tableView(), NSIndexPath::indexPathForRow(0, 25));
    clock.advance(0.1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->selectionChanges == 2; }));
    auto picked = picker_->selection();
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0]->objectForKey("id"), Value("3"));
    EXPECT_EQ(picked[1]->objectForKey("id"), Value("1"));

    // Friends not in the list are kept in the selection but not reported.
    picker_->setSelection({graphObjectFromJSON(friendJSON("99", "Nobody", "Here"))});
    EXPECT_EQ(picker_->selectionManager()->selection().size(), 3u);
    EXPECT_EQ(picker_->selection().size(), 2u);
}

TEST_F(SNFriendPickerViewControllerTest, AListFromTheCacheIsFetchedAgainTwoSecondsLater) {
    serveFriends();
    auto session = openSession();
    // The descriptor prefetches the same friend list, so the picker's later load can be answered
    // from the disk cache.
    auto prefetch = SNFriendPickerCacheDescriptor::create();
    prefetch->prefetchAndCacheForSession(session);
    prefetch = nullptr;  // it keeps itself alive until the fetch is done
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return friendRequests() == 3; }));
    // The cache writes must land before the picker reads, or the load would go to the server.
    flushDiskCacheQueues();

    VirtualClock clock;
    showInWindow(picker_);
    picker_->loadData();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return picker_->dataSource()->data().size() == 7 &&
                                                  !picker_->dataSource()->expectingMoreGraphObjects(); }));
    EXPECT_TRUE(picker_->loader()->isResultFromCache());
    EXPECT_EQ(friendRequests(), 3u) << "served from the cache";
    // At 1.9 virtual seconds no refetch starts within the short wait. At 2.0 the three pages are
    // requested again, making six, and the fresh result is no longer marked as cached.
    clock.advance(1.9);
    spinMainRunLoopUntil([&] { return friendRequests() > 3; }, 0.2);
    EXPECT_EQ(friendRequests(), 3u);
    clock.advance(0.1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return friendRequests() == 6; }));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !picker_->dataSource()->expectingMoreGraphObjects(); }));
    EXPECT_FALSE(picker_->loader()->isResultFromCache());
}

TEST_F(SNFriendPickerViewControllerTest, AClosingSessionEmptiesTheListAndDoneLogsTheUsage) {
    serveFriends();
    auto session = openSession(false);
    // The picker is given this session directly, so it does not track the active session.
    picker_->setSession(session);
    EXPECT_FALSE(picker_->trackActiveSession());
    auto root = std::make_shared<UIViewController>();
    showInWindow(root);
    std::vector<bool> outcomes;
    picker_->presentModallyFromViewController(root, false,
                                              [&](SNViewController&, bool done) { outcomes.push_back(done); });
    picker_->loadData();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return picker_->dataSource()->data().size() == 7 &&
                                                  !picker_->dataSource()->expectingMoreGraphObjects(); }));
    EXPECT_EQ(picker_->session(), session) << "its own session is kept";
    picker_->setSelection({graphObjectFromJSON(friendJSON("6", "Eve", "Stone"))});

    // Done passes true to the completion and logs one usage event with the outcome and the number
    // of picked friends, tied to the picker's session.
    picker_->doneButton()->sendAction();
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    ASSERT_EQ(usageEvents_.size(), 1u);
    EXPECT_EQ(usageEvents_[0].name, "fb_friend_picker_usage");
    EXPECT_EQ(usageEvents_[0].parameters,
              Value::dictionary({{"fb_dialog_outcome", "Completed"}, {"num_friends_picked", 1}}));
    EXPECT_EQ(usageEvents_[0].session, session);

    // Closing the session empties the rows and the selection. With collation, the 27 sections
    // remain, each with no rows.
    session->close();
    EXPECT_TRUE(picker_->dataSource()->data().empty());
    EXPECT_TRUE(picker_->selectionManager()->selection().empty());
    EXPECT_EQ(picker_->tableView()->numberOfSections(), 27) << "the alphabet stays, empty";
    EXPECT_EQ(picker_->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(SNFriendPickerViewControllerTest, LoadingNeedsASessionAndErrorsReachTheDelegate) {
    // With no session, loading sends no request at all.
    picker_->loadData();
    EXPECT_TRUE(server_.requests().empty());

    // A 400 Graph error reaches the delegate as an error in SNErrorDomain.
    server_.http().reply("/me/friends", FakeGraphServer::json(R"({"error":{"message":"bad","code":100}})", 400));
    openSession();
    picker_->loadData();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !delegate_->errors.empty(); }));
    EXPECT_EQ(delegate_->errors[0]->domain(), SNErrorDomain);

    // A place picker descriptor throws. A friend picker descriptor is accepted, and its user ID
    // and fields are copied into the picker.
    EXPECT_THROW(picker_->configureUsingCachedDescriptor(SNPlacePickerCacheDescriptor::create({1, 2}, 0, std::nullopt, 0)),
                 NSException);
    picker_->configureUsingCachedDescriptor(SNFriendPickerCacheDescriptor::create(std::string("77"), {"birthday"}));
    EXPECT_EQ(picker_->userID(), "77");
    EXPECT_EQ(picker_->fieldsForRequest(), (std::set<std::string>{"birthday"}));
}

TEST_F(SNFriendPickerViewControllerTest, ScreenshotOfTheFriendPicker) {
    serveFriends();
    openSession();
    auto root = std::make_shared<UIViewController>();
    showInWindow(root);
    picker_->setTitle("Pick Friends");
    picker_->presentModallyFromViewController(root, false, nullptr);
    picker_->loadData();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return picker_->dataSource()->data().size() == 7 &&
                                                  !picker_->dataSource()->expectingMoreGraphObjects(); }));
    picker_->view()->layoutIfNeeded();
    // Waiting for picture downloads and then selecting Anna Maria makes the screenshot show real
    // pictures and a selected row.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return picker_->dataSource()->pendingConnectionCount() == 0; }));
    picker_->setSelection({graphObjectFromJSON(friendJSON("3", "Anna", "Berg", "Maria"))});
    picker_->view()->layoutIfNeeded();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/friend-picker.png", 1));
}
