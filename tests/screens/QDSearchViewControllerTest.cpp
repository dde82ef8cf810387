// The search popover: its two modes, the form rebuilt from the grid's list
// at every opening, the query it builds, its tabs and its "save this
// search" button.
#include "screens/QDSearchViewController.h"

#include <gtest/gtest.h>

#include <array>

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDCategoriesStorage.h"
#include "common/QDQueryParameter.h"
#include "common/QDUserTags.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "screens/ILInsetLabel.h"
#include "screens/QDBlockTextPromptAlertView.h"
#include "screens/QDCategoriesCollectionDataSource.h"
#include "screens/QDFlashingCollectionView.h"
#include "screens/QDTabButton.h"
#include "screens/QDUserTagsCollectionDataSource.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "widgets/progress/PHProgressHUD.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// A card list that starts out loaded with a count of 100 and never loads a page, so the form is
// built from its description alone.
class StillCardList final : public QDCardList {
public:
    StillCardList() : QDCardList(nullptr) {
        setLoaded(true);
        setCount(100);
    }

protected:
    // Neither callback is ever called, so any page request stays pending and the list's contents
    // never change under a test.
    void doLoadPage(int32_t, PageSuccess, PageFailure) override {}
};

class FakeCategories final : public NSObject, public QDCategoriesStorage {
public:
    // Keeps the names it is given and returns them unchanged on every categories() call, in the
    // order given.
    explicit FakeCategories(std::vector<std::string> names) : names_(std::move(names)) {}
    std::vector<std::string> categories() const override { return names_; }

private:
    std::vector<std::string> names_;
};

// Stands in for the grid: keeps every description the form hands back, in order, and counts login
// requests; register requests are ignored.
class SearchRecorder final : public QDSearchViewControllerDelegate {
public:
    // Keeps what copy() returns, so a test reads each handed-back description later, after the
    // form has moved on.
    void didChangeCardList(const QDCardListDescription& description) override { searched.push_back(description.copy()); }
    void showLogin() override { ++logins; }
    void showRegister() override {}
    std::vector<QDCardListDescriptionPtr> searched;
    int logins = 0;
};

// Forty names, Theme 0 to Theme 39: more than the form lists, so Theme 35 in the opening test is
// chosen but has no row to mark.
std::vector<std::string> siteCategories() {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("Theme " + std::to_string(i));
    return names;
}

// Indexes of the selected rows, sorted so the order in which rows were ticked does not matter to a
// comparison.
std::vector<long> markedRows(UICollectionView& list) {
    std::vector<long> rows;
    for (const auto& path : list.indexPathsForSelectedItems()) rows.push_back(path->item());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A parameter's kind and value, for comparing queries.
std::vector<std::string> describe(const std::vector<QDQueryParameterPtr>& parameters) {
    std::vector<std::string> described;
    // A parameter with no name shows as "?" and one with no value as an empty string after "=".
    for (const auto& parameter : parameters) described.push_back(parameter->name().value_or("?") + "=" + parameter->value().value_or(""));
    return described;
}

// Builds the form from three sources, in this order: the forty site categories, the user's own
// categories (Theme 2, Theme 30, Mine) and the user's tags. The tests below read row numbers from
// these lists: Theme 30 is row 1 of the user's categories, Gift is row 2 of the tags.
class SearchTest : public UITestFixture {
protected:
    void SetUp() override {
        // Set before the controller is made, so the tags source already holds Hall, Blue and Gift,
        // in that order.
        userTags->setUserTags({"Hall", "Blue", "Gift"});
        search = std::make_shared<QDSearchViewController>(
            std::make_shared<QDMultiCategoryCollectionDataSource>(std::make_shared<FakeCategories>(siteCategories())),
            std::make_shared<QDMultiCategoryCollectionDataSource>(
                std::make_shared<FakeCategories>(std::vector<std::string>{"Theme 2", "Theme 30", "Mine"})),
            std::make_shared<QDUserTagsCollectionDataSource>(userTags));
        search->setDelegate(recorder);
        // The form's view sits in a key window at y 64, 768 wide and kHeight tall, so its rows lay
        // out and text fields can become first responder.
        window = makeKeyWindow();
        window->addSubview(search->view());
        search->view()->setFrame(CGRectMake(0, 64, 768, QDSearchViewController::kHeight));
    }

    // Changes the grid's own list and then reopens the form over it, the way the grid does at each
    // opening.
    void open(int source, std::vector<QDQueryParameterPtr> parameters) {
        list->cardListDescription()->setCardSource(source);
        list->cardListDescription()->replaceQueryParameters(parameters);
        search->updateViewWithCardList(list, 1);
        // Lays out at once, so collection view rows exist before their marks are read.
        search->view()->layoutIfNeeded();
    }

    // Edits through the first responder and insertText, the path a keyboard takes, where other
    // tests set the text with setText.
    void type(const std::shared_ptr<UITextField>& field, const std::string& text) {
        field->becomeFirstResponder();
        field->insertText(text);
    }

    // Each test gets fresh members, so tags, list and recorded searches never carry over between
    // tests.
    std::shared_ptr<QDUserTags> userTags = QDUserTags::create();
    std::shared_ptr<StillCardList> list = std::make_shared<StillCardList>();
    std::shared_ptr<SearchRecorder> recorder = std::make_shared<SearchRecorder>();
    std::shared_ptr<QDSearchViewController> search;
    std::shared_ptr<UIWindow> window;
};

}  // namespace

// One table row per mode: source 0 is all cards (site mode, no tabs, site categories listed) and
// source 1 is the favourites (tabs shown, the user's categories listed).
TEST_F(SearchTest, TheCardSourceChoosesTheMode) {
    struct Row {
        const char* name;
        int source;
        bool tabsShown;
        const char* mainTitle;
        bool siteCategoriesListed;
    };
    const std::array<Row, 2> rows{{{"all cards", 0, false, "search", true}, {"favourites", 1, true, "search favorites", false}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(row.source, {std::make_shared<QDIncludeKeywordsQueryParameter>("sea")});
        EXPECT_EQ(search->isSiteMode(), !row.tabsShown);
        EXPECT_EQ(search->categoriesButton()->isHidden(), !row.tabsShown);
        EXPECT_EQ(search->tagsButton()->isHidden(), !row.tabsShown);
        EXPECT_EQ(search->categoriesHeader()->isHidden(), row.tabsShown);
        // At every opening the categories tab is the active one, in both modes.
        EXPECT_TRUE(search->categoriesButton()->active());
        EXPECT_FALSE(search->tagsButton()->active());
        EXPECT_EQ(search->startSearchButton()->titleForState(UIControlStateNormal), row.mainTitle);
        const auto shown = search->collectionView()->dataSource();
        EXPECT_EQ(shown == search->categoriesDataSource(), row.siteCategoriesListed);
        // A filter present: the button shows over all cards, never over the favourites.
        EXPECT_EQ(search->saveSearchButton()->isHidden(), row.tabsShown);
    }
    // The popover size is the same after either mode was last shown.
    EXPECT_EQ(search->contentSizeForViewInPopover(), CGSizeMake(768, 491));
    EXPECT_TRUE(search->popoverIsFullWidth());
}

TEST_F(SearchTest, OpeningRebuildsTheFormFromTheList) {
    // Theme 3 is named twice and Gone is absent from every list, so the form should keep only
    // Theme 3 and Theme 35.
    open(0, {std::make_shared<QDIncludeKeywordsQueryParameter>("Red Sea"),
             std::make_shared<QDExcludeKeywordsQueryParameter>("night, snow"),
             std::make_shared<QDSubmitterQueryParameter>("ann"),
             std::make_shared<QDCategoryQueryParameter>(
                 std::vector<std::string>{"Theme 3", "Theme 35", "Gone", "Theme 3"})});
    // Each text field takes the value of its matching parameter.
    EXPECT_EQ(search->includeField()->text(), "Red Sea");
    EXPECT_EQ(search->excludeField()->text(), "night, snow");
    EXPECT_EQ(search->submitterField()->text(), "ann");
    // Named twice, chosen once; past the 32 shown it stays chosen without a
    // mark; unknown to the store it goes.
    EXPECT_EQ(search->categoriesDataSource()->selectedCategories(), (std::vector<std::string>{"Theme 3", "Theme 35"}));
    EXPECT_EQ(markedRows(*search->collectionView()), std::vector<long>{3});
    // Built in a fixed order, include, exclude, authors, categories, with chosen categories joined
    // by commas without spaces.
    EXPECT_EQ(describe(search->buildQueryParameters()),
              (std::vector<std::string>{"term_included=Red Sea", "terms_excluded=night, snow", "authors=ann",
                                        "cats_included=Theme 3,Theme 35"}));

    // Edits that were not searched are lost at the next opening.
    search->includeField()->setText("changed");
    // Opening with no filters empties the fields and selections, and with no filter left the save
    // button hides.
    open(0, {});
    EXPECT_EQ(search->includeField()->text(), "");
    EXPECT_TRUE(search->categoriesDataSource()->selectedCategories().empty());
    EXPECT_TRUE(markedRows(*search->collectionView()).empty());
    EXPECT_TRUE(search->saveSearchButton()->isHidden());
}

TEST_F(SearchTest, SearchingHandsBackTheDescriptionWithTheNewFilters) {
    // Sort 2 and a forced title are set before opening; the search keeps the sort and drops the
    // title.
    list->cardListDescription()->setSort(2);
    list->cardListDescription()->setForcedTitle("old page");
    open(0, {std::make_shared<QDIncludeKeywordsQueryParameter>("sea")});
    // Clearing the only field leaves the form empty.
    search->includeField()->setText("");
    search->startSearch();
    ASSERT_EQ(recorder->searched.size(), 1u);
    EXPECT_TRUE(recorder->searched[0]->queryParameters().empty()) << "an empty form searches everything";
    EXPECT_EQ(recorder->searched[0]->sort(), 2);
    EXPECT_FALSE(recorder->searched[0]->forcedTitle());
    // Searching hands back a new description and leaves the grid's list with its one parameter.
    EXPECT_EQ(list->cardListDescription()->queryParameters().size(), 1u) << "the grid's list is the grid's to change";

    // Return in any field searches at once.
    search->submitterField()->setText("Bo, ann");
    // Row 4 of the site categories is Theme 4.
    search->didSelectItemAtIndexPath(*search->collectionView(), NSIndexPath::indexPathForItem(4, 0));
    // Return in the exclude field answers true and hands back a second description at once.
    EXPECT_TRUE(search->textFieldShouldReturn(*search->excludeField()));
    ASSERT_EQ(recorder->searched.size(), 2u);
    EXPECT_EQ(describe(recorder->searched[1]->queryParameters()),
              (std::vector<std::string>{"authors=ann, bo", "cats_included=Theme 4"}));
}

TEST_F(SearchTest, SaveThisSearchFadesInWithInputOverAllCardsOnly) {
    open(0, {});
    ASSERT_TRUE(search->saveSearchButton()->isHidden());
    type(search->includeField(), "s");
    EXPECT_FALSE(search->saveSearchButton()->isHidden());
    // The button takes its end alpha at once; the fade in shows only in its presentation.
    EXPECT_EQ(search->saveSearchButton()->alpha(), 1) << "the model value of the fade";
    // 0.15 seconds runs past the fade in, and the button stays shown.
    clock.advance(0.15);
    settle();
    EXPECT_FALSE(search->saveSearchButton()->isHidden());

    // Deleting it fades the button out; input back during the fade keeps it.
    search->includeField()->deleteBackward();
    EXPECT_FALSE(search->saveSearchButton()->isHidden()) << "hidden only once faded";
    // 0.1 seconds and one pass of the run loop leave the fade out under way when the new letter
    // comes.
    clock.advance(0.1);
    NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
    search->includeField()->insertText("t");
    settle();
    EXPECT_FALSE(search->saveSearchButton()->isHidden());
    EXPECT_EQ(search->saveSearchButton()->alpha(), 1);
    // Emptied again and settled, the fade out finishes and only then is the button hidden.
    search->includeField()->deleteBackward();
    settle();
    EXPECT_TRUE(search->saveSearchButton()->isHidden());

    // A ticked category counts as input too.
    search->didSelectItemAtIndexPath(*search->collectionView(), NSIndexPath::indexPathForItem(0, 0));
    settle();
    EXPECT_FALSE(search->saveSearchButton()->isHidden());

    // Over the favourites it never shows.
    open(1, {});
    type(search->includeField(), "sea");
    search->didSelectItemAtIndexPath(*search->collectionView(), NSIndexPath::indexPathForItem(0, 0));
    settle();
    EXPECT_TRUE(search->saveSearchButton()->isHidden());
}

TEST_F(SearchTest, TabsKeepBothSelectionsAndFavouritesSearchBoth) {
    // Theme 9 is not among the user's categories and Lost is not among the tags.
    open(1, {std::make_shared<QDCategoryQueryParameter>(std::vector<std::string>{"Theme 30", "Theme 9"}),
             std::make_shared<QDUserTagQueryParameter>(std::vector<std::string>{"Gift", "Lost"})});
    // Only the user's own categories count over the favourites.
    EXPECT_EQ(search->userCategoriesDataSource()->selectedCategories(), std::vector<std::string>{"Theme 30"});
    EXPECT_EQ(markedRows(*search->collectionView()), std::vector<long>{1});

    search->filterButtonPressed(search->tagsButton());
    EXPECT_TRUE(search->tagsButton()->active());
    EXPECT_FALSE(search->categoriesButton()->active());
    EXPECT_EQ(search->collectionView()->dataSource(), search->userTagsDataSource());
    // Gift is row 2 of the tags. Lost has no row, yet it stays in the search built below.
    EXPECT_EQ(markedRows(*search->collectionView()), std::vector<long>{2}) << "a tag the list lacks is not marked";
    // Row 0 of the tags is Hall; it is added after the tags from the list, giving Gift,Lost,Hall.
    search->didSelectItemAtIndexPath(*search->collectionView(), NSIndexPath::indexPathForItem(0, 0));

    // Back on the categories tab, Theme 30 is still marked: each tab keeps its own selection.
    search->filterButtonPressed(search->categoriesButton());
    EXPECT_EQ(markedRows(*search->collectionView()), std::vector<long>{1});
    search->startSearch();
    ASSERT_EQ(recorder->searched.size(), 1u);
    EXPECT_EQ(describe(recorder->searched[0]->queryParameters()),
              (std::vector<std::string>{"cats_included=Theme 30", "user_tags=Gift,Lost,Hall"}));

    // "clear form" leaves nothing for the next search.
    search->startNewSearch(search->newSearchButton());
    search->startSearch();
    EXPECT_TRUE(recorder->searched.back()->queryParameters().empty());
    EXPECT_TRUE(markedRows(*search->collectionView()).empty());
}

// The fixture never logs in, so saving asks the delegate for a login once and hands back no
// description.
TEST_F(SearchTest, SavingWithoutALoginAsksForOne) {
    open(0, {std::make_shared<QDIncludeKeywordsQueryParameter>("sea")});
    search->saveThisSearch();
    EXPECT_EQ(recorder->logins, 1);
    EXPECT_TRUE(recorder->searched.empty());
}

namespace {

// Saving against the demo site, logged in as its demo account.
class SearchSavingTest : public CardGridTest {
protected:
    // Uses the controller's default sources and opens it once over a list filtered on "harbour"
    // before logging in to the demo account.
    void SetUp() override {
        CardGridTest::SetUp();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        search = std::make_shared<QDSearchViewController>();
        search->setDelegate(recorder);
        window->addSubview(search->view());
        list->cardListDescription()->replaceQueryParameters({std::make_shared<QDIncludeKeywordsQueryParameter>("harbour")});
        search->updateViewWithCardList(list, 1);
        const auto& account = RunningDemoSite::demoAccount();
        logIn(account.username, account.password);
    }
    // Shows the name prompt and answers it.
    void saveAs(const std::string& name, long button) {
        // An ASSERT failing here ends only this helper, and the calling test goes on.
        search->saveThisSearch();
        settleGrid();
        const auto alerts = shownAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        auto prompt = std::dynamic_pointer_cast<QDBlockTextPromptAlertView>(alerts[0]);
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->title(), "save this search");
        EXPECT_EQ(prompt->message(), "please enter page name");
        EXPECT_EQ(prompt->buttonTitleAtIndex(0), "cancel");
        EXPECT_EQ(prompt->buttonTitleAtIndex(1), "ok");
        EXPECT_EQ(prompt->textField()->autocapitalizationType(), UITextAutocapitalizationTypeNone);
        prompt->textField()->setText(name);
        // Button 0 is cancel and 1 is ok; the name is typed into the field before the prompt is
        // dismissed.
        prompt->dismissWithClickedButtonIndex(button, true);
        settleGrid();
    }

    std::shared_ptr<StillCardList> list = std::make_shared<StillCardList>();
    std::shared_ptr<SearchRecorder> recorder = std::make_shared<SearchRecorder>();
    std::shared_ptr<QDSearchViewController> search;
};

}  // namespace

TEST_F(SearchSavingTest, ANamedSearchIsSavedOnTheSiteAndShown) {
    // Counts the site's answered POSTs to saved_pages before the save, so exactly one more can be
    // checked afterwards.
    const int before = siteAnswered("POST", "saved_pages");
    std::vector<std::string> tracked;
    // Collects the userInfo of every TrackEvent notification posted during the test.
    auto tracking = NSNotificationCenter::defaultCenter()->addObserverForName(
        "TrackEvent", nullptr, nullptr,
        [&](const NSNotification& notification) { tracked.push_back(notification.userInfo().stringValue()); });
    // The form is changed after opening, so the saved query has to come from the form and not from
    // the grid's list.
    search->includeField()->setText("harbour lights");
    saveAs("evening harbour", 1);
    ASSERT_TRUE(waitFor([&] { return !recorder->searched.empty(); }));
    EXPECT_EQ(siteAnswered("POST", "saved_pages"), before + 1);
    const auto& saved = recorder->searched[0];
    // The page name typed in the prompt becomes the forced title of the description handed back.
    EXPECT_EQ(saved->forcedTitle(), "evening harbour");
    EXPECT_EQ(describe(saved->queryParameters()), std::vector<std::string>{"term_included=harbour lights"});
    EXPECT_TRUE(waitFor([&] { return !PHProgressHUD::HUDForView(search->view()); })) << "the overlay goes";
    // Saving leaves the grid's own list with its single parameter.
    EXPECT_EQ(list->cardListDescription()->queryParameters().size(), 1u);
    // One save posts exactly one tracked event, CreateSavedSearch.
    EXPECT_EQ(tracked, std::vector<std::string>{"CreateSavedSearch"});
}

TEST_F(SearchSavingTest, AFailedSaveIsReportedAndChangesNothing) {
    // Arms the demo site to answer the next saved_pages request with status 500; 204 confirms it
    // is armed.
    httplib::Client control("127.0.0.1", RunningDemoSite::shared().port());
    auto armed = control.Post("/_demo/fail", httplib::Params{{"path", "saved_pages"}, {"times", "1"}, {"status", "500"}});
    ASSERT_TRUE(armed && armed->status == 204);
    saveAs("lost harbour", 1);
    // The failure shows an alert and hands back no description.
    ASSERT_TRUE(waitFor([&] { return !shownAlerts().empty(); }));
    EXPECT_TRUE(recorder->searched.empty());
    EXPECT_TRUE(waitFor([&] { return !PHProgressHUD::HUDForView(search->view()); })) << "the overlay goes";
    // The field still holds "harbour", the value set at opening in SetUp.
    EXPECT_EQ(search->includeField()->text(), "harbour") << "the form stays as it was";
}

TEST_F(SearchSavingTest, CancelOrAnEmptyNameSavesNothing) {
    const int before = siteAnswered("POST", "saved_pages");
    // Cancel with a name, then ok with an empty name: neither posts to saved_pages nor hands back
    // a description.
    saveAs("kept for later", 0);
    saveAs("", 1);
    settleGrid();
    EXPECT_TRUE(recorder->searched.empty());
    EXPECT_EQ(siteAnswered("POST", "saved_pages"), before);
}
