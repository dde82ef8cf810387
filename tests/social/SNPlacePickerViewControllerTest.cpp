/*
 * Exercises the place picker against a scripted /search route: query throttling while typing, how
 * each row's subtitle is built, single selection with on-demand paging, filling a picker from a
 * prefetched cache descriptor, and a screenshot. SetUp fixes the locale, gives the picker a
 * delegate and a coordinate, and makes /search answer four places with a next link. A query that
 * carries `after` gets an empty page instead, so the list ends after one more fetch. searches()
 * reads the server's log afresh on each call, and VirtualClock moves the picker's timers forward
 * without real waiting.
 */
#include "social/SNPlacePickerViewController.h"

#include <array>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSTimer.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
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

// Counts delegate callbacks so tests can wait for a given number of data or selection changes.
class RecordingPlaceDelegate final : public SNPlacePickerDelegate {
public:
    void placePickerViewControllerDataDidChange(SNPlacePickerViewController&) override { ++dataChanges; }
    void placePickerViewControllerSelectionDidChange(SNPlacePickerViewController&) override { ++selectionChanges; }
    int dataChanges = 0;
    int selectionChanges = 0;
};

// `extra` is spliced in raw after a comma, so it must be valid JSON member text, and an empty one
// adds nothing; e.g. placeJSON("4", "Kiosque", "") gives {"id":"4","name":"Kiosque"}.
std::string placeJSON(const std::string& id, const std::string& name, const std::string& extra) {
    return "{\"id\":\"" + id + "\",\"name\":\"" + name + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

}  // namespace

class SNPlacePickerViewControllerTest : public SocialScreenTest {
protected:
    void SetUp() override {
        SocialScreenTest::SetUp();
        // The en_US locale decides number formatting, with LC_ALL cleared so it cannot override
        // LANG; e.g. 1234 is shown as "1,234".
        environment_.set("LANG", "en_US.UTF-8");
        environment_.set("LC_ALL", nullptr);
        picker_->setDelegate(delegate_);
        // The centre of every search; the query writes it to six decimals, 48.858400,2.294500.
        picker_->setLocationCoordinate({48.8584, 2.2945});
        server_.http().route("/search", [this](const RecordedRequest& request) {
            const Value query = FakeGraphServer::queryOf(request.target);
            // The `after` page is empty, so whichever request follows the next link ends the list.
            if (query["after"].isText()) return FakeGraphServer::json(pageJSON({}));
            return FakeGraphServer::json(pageJSON(
                {placeJSON("1", "Café de la Tour", R"("category":"local business","were_here_count":1234)"),
                 placeJSON("2", "Musée du Quai", R"("category":"museum/art gallery","were_here_count":98765)"),
                 placeJSON("3", "Jardin", R"("were_here_count":7)"), placeJSON("4", "Kiosque", "")},
                "http://graph.localhost:" + std::to_string(server_.http().port()) + "/search?after=4"));
        });
    }

    std::vector<RecordedRequest> searches() const {
        std::vector<RecordedRequest> found;
        for (const auto& request : server_.requests())
            if (request.path == "/search") found.push_back(request);
        return found;
    }

    ScopedEnvironment environment_;
    // Member initializers run when the fixture is built, before SetUp wires the delegate and the
    // coordinate into the picker.
    std::shared_ptr<SNPlacePickerViewController> picker_ = SNPlacePickerViewController::create();
    std::shared_ptr<RecordingPlaceDelegate> delegate_ = std::make_shared<RecordingPlaceDelegate>();
};

TEST_F(SNPlacePickerViewControllerTest, TypingQueriesAtOnceAndThenAtMostOnceATick) {
    openSession();
    VirtualClock clock;
    // The first text is queried at once; the four edits that follow, 0.25 s apart (1.0 s in all),
    // come before the first tick and only mark the text as changed.
    picker_->setSearchText(std::string("c"));
    picker_->loadData();
    for (const char* text : {"ca", "caf", "cafe", "cafe d"}) {
        clock.advance(0.25);
        picker_->setSearchText(std::string(text));
        picker_->loadData();
    }
    // So far only the first keystroke's query has gone out, carrying q=c.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return searches().size() == 1; }));
    EXPECT_EQ(FakeGraphServer::queryOf(searches()[0].target)["q"], Value("c"));
    EXPECT_TRUE(picker_->hasSearchTextChangedSinceLastQuery());

    clock.advance(1.0);  // the first tick, 2 s after the first keystroke
    // The tick sends only the latest text and clears the changed flag; the timer stays armed for
    // another tick.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return searches().size() == 2; }));
    EXPECT_EQ(FakeGraphServer::queryOf(searches()[1].target)["q"], Value("cafe d"));
    EXPECT_FALSE(picker_->hasSearchTextChangedSinceLastQuery());
    ASSERT_NE(picker_->searchTextChangedTimer(), nullptr);

    clock.advance(2.0);  // a quiet tick stops the timer
    // Another 2 s with no edit: the timer is dropped and no third search goes out.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return picker_->searchTextChangedTimer() == nullptr; }));
    EXPECT_EQ(searches().size(), 2u);

    picker_->setSearchText(std::nullopt);
    picker_->loadData();  // queries at once again, for everything near
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return searches().size() == 3; }));
    const Value query = FakeGraphServer::queryOf(searches()[2].target);
    // With no text the query has no q, and the picker's defaults show: distance 1000, limit 100
    // and the fields in alphabetical order.
    EXPECT_FALSE(query["q"].isText());
    EXPECT_EQ(query["type"], Value("place"));
    EXPECT_EQ(query["center"], Value("48.858400,2.294500"));
    EXPECT_EQ(query["distance"], Value("1000"));
    EXPECT_EQ(query["limit"], Value("100"));
    EXPECT_EQ(query["fields"], Value("category,id,location,name,picture,were_here_count"));
}

TEST_F(SNPlacePickerViewControllerTest, RowsShowTheCategoryAndHowManyWereThere) {
    struct Case {
        const char* name;
        const char* json;
        const char* subtitle;
    };
    // The category is title-cased and joined to the grouped count with a bullet; with neither
    // field the subtitle is an empty string, not a missing one.
    const std::array cases{
        Case{"category and count", R"({"category":"local business","were_here_count":1234})",
             "Local Business \u2022 1,234 were here"},
        Case{"category only", R"({"category":"museum/art gallery"})", "Museum/Art Gallery"},
        Case{"count only", R"({"were_here_count":7})", "7 were here"},
        Case{"neither", R"({"name":"Kiosque"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto place = graphObjectFromJSON(c.json);
        EXPECT_EQ(picker_->graphObjectTableDataSourceSubtitleOfItem(*picker_->dataSource(), *place),
                  std::optional<std::string>(c.subtitle));
    }
}

TEST_F(SNPlacePickerViewControllerTest, OnePlaceIsPickedAndMorePlacesLoadOnDemand) {
    openSession();
    auto root = std::make_shared<UIViewController>();
    showInWindow(root);
    // Presenting from a root that is shown in a window gives the picker a live table to fill.
    picker_->presentModallyFromViewController(root, false, nullptr);
    picker_->loadData();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return picker_->dataSource()->data().size() == 4; }));
    EXPECT_EQ(searches().size(), 1u);
    auto table = picker_->tableView();
    ASSERT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 5) << "four places in the server's order, then the loading row";
    EXPECT_EQ(picker_->dataSource()->itemAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->objectForKey("name"),
              Value("Café de la Tour"));

    VirtualClock clock;
    // Tapping row 1 and then row 0 leaves only row 0 picked: the picker keeps a single selection,
    // here place 1.
    picker_->selectionManager()->didSelectRowAtIndexPath(*table, NSIndexPath::indexPathForRow(1, 0));
    picker_->selectionManager()->didSelectRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0));
    ASSERT_NE(picker_->selection(), nullptr);
    EXPECT_EQ(picker_->selection()->objectForKey("id"), Value("1"));
    EXPECT_EQ(picker_->selectionManager()->selection().size(), 1u);
    // Moving the clock lets the deferred notifications run; each tap counts, so two arrive.
    clock.advance(0.1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->selectionChanges == 2; }));

    // Scrolling to the loading row asks for the next page, which ends the list.
    picker_->dataSource()->cellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(4, 0));
    // Asking for the loading row's cell fetches the after page; that page is empty, so the loading
    // row goes and four rows remain.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return searches().size() == 2 &&
                                                  !picker_->dataSource()->expectingMoreGraphObjects(); }));
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);

    // Cancelling logs one usage event, which still reports the one place picked before the cancel.
    picker_->cancelButton()->sendAction();
    ASSERT_EQ(usageEvents_.size(), 1u);
    EXPECT_EQ(usageEvents_[0].name, "fb_place_picker_usage");
    EXPECT_EQ(usageEvents_[0].parameters,
              Value::dictionary({{"fb_dialog_outcome", "Cancelled"}, {"num_places_picked", 1}}));
}

TEST_F(SNPlacePickerViewControllerTest, ACacheDescriptorFillsInDefaultsAndServesALaterPicker) {
    // A radius and a limit of 0 are replaced by the defaults 1000 and 100.
    auto descriptor = SNPlacePickerCacheDescriptor::create({1.5, -2.25}, 0, std::string("tea"), 0, {"phone"});
    EXPECT_EQ(descriptor->radiusInMeters(), 1000);
    EXPECT_EQ(descriptor->resultsLimit(), 100);
    auto session = openSession();
    descriptor->prefetchAndCacheForSession(session);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return descriptor->hasCompletedFetch(); }));
    EXPECT_EQ(searches().size(), 1u) << "only the first page";
    // The cached reply is written to disk before the picker is asked to read it.
    flushDiskCacheQueues();

    picker_->configureUsingCachedDescriptor(descriptor);
    EXPECT_EQ(picker_->searchText(), std::optional<std::string>("tea"));
    EXPECT_EQ(picker_->fieldsForRequest(), (std::set<std::string>{"phone"}));
    // A friend picker's descriptor is refused with an exception.
    EXPECT_THROW(picker_->configureUsingCachedDescriptor(SNFriendPickerCacheDescriptor::create()), NSException);

    // Served from the cache; once the list has ended it is fetched again at once from the network.
    showInWindow(picker_);
    picker_->loadData();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return picker_->dataSource()->data().size() == 4; }));
    EXPECT_EQ(searches().size(), 1u);
    // The four places come from the cache, with no new search.
    EXPECT_TRUE(picker_->loader()->isResultFromCache());
    // The loading row fetches the after page, which is empty; because the list has ended, the
    // first page is fetched again from the network. That makes three searches, and the last one
    // has no after but keeps the descriptor's text and centre.
    picker_->dataSource()->cellForRowAtIndexPath(*picker_->tableView(), NSIndexPath::indexPathForRow(4, 0));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return searches().size() == 3 && picker_->dataSource()->data().size() == 4; }));
    const Value query = FakeGraphServer::queryOf(searches()[2].target);
    EXPECT_EQ(query["q"], Value("tea"));
    EXPECT_EQ(query["center"], Value("1.500000,-2.250000"));
    EXPECT_FALSE(query["after"].isText());
}

TEST_F(SNPlacePickerViewControllerTest, ScreenshotOfThePlacePicker) {
    openSession();
    auto root = std::make_shared<UIViewController>();
    showInWindow(root);
    picker_->setTitle("Pick a Place");
    picker_->presentModallyFromViewController(root, false, nullptr);
    picker_->loadData();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return picker_->dataSource()->data().size() == 4; }));
    // Row 0 is picked so that the screenshot shows a selected row; layout is settled before the
    // image is written.
    picker_->selectionManager()->didSelectRowAtIndexPath(*picker_->tableView(), NSIndexPath::indexPathForRow(0, 0));
    picker_->view()->layoutIfNeeded();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/place-picker.png", 1));
}
