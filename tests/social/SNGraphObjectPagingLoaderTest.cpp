/*
 * Tests the paging loader, which fills a table data source from a Graph request page by page by
 * following each reply's next link. A fake /me/friends route serves Ann and Bo, then Cy, then an
 * empty page that ends the list. A recording delegate counts the URLs, pages, finishes, cancels
 * and errors. The tests cover eager loading with and without a table, on-demand loading driven by
 * the loading row, protocol errors, cancellation and results from the cache.
 */
#include "social/SNGraphObjectPagingLoader.h"

#include "platform/ui/UITableView.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNGraphObjectTableDataSource.h"
#include "social/SNRequest.h"
#include "social/SNSession.h"
#include "tests/social/SocialScreenTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Records each callback, so tests can wait for a count and check the order of URLs.
class RecordingLoaderDelegate final : public SNGraphObjectPagingLoaderDelegate {
public:
    void pagingLoaderWillLoadURL(SNGraphObjectPagingLoader&, const std::string& url) override { urls.push_back(url); }
    void pagingLoaderDidLoadData(SNGraphObjectPagingLoader&, const Value&) override { ++pages; }
    void pagingLoaderDidFinishLoading(SNGraphObjectPagingLoader&) override { ++finished; }
    void pagingLoaderHandleError(SNGraphObjectPagingLoader&, const std::shared_ptr<NSError>& e) override {
        errors.push_back(e);
    }
    void pagingLoaderWasCancelled(SNGraphObjectPagingLoader&) override { ++cancelled; }

    std::vector<std::string> urls;
    int pages = 0;
    int finished = 0;
    int cancelled = 0;
    std::vector<std::shared_ptr<NSError>> errors;
};

// Gives each row its "name" as title, which the data source uses when it groups rows.
class Titles final : public SNGraphObjectViewControllerDelegate {
public:
    std::string graphObjectTableDataSourceTitleOfItem(SNGraphObjectTableDataSource&, SNGraphObject& item) override {
        return item.objectForKey("name").stringValue();
    }
};

}  // namespace

class SNGraphObjectPagingLoaderTest : public SocialScreenTest {
protected:
    void SetUp() override {
        SocialScreenTest::SetUp();
        session_ = openSession();
        // Three pages: two people, one person, then the empty page that ends the list.
        server_.http().route("/me/friends", [this](const RecordedRequest& request) {
            const Value query = FakeGraphServer::queryOf(request.target);
            // A missing or non-text "after" means the first page, and after=2 gives the second.
            // Anything else gives the empty page.
            const std::string after = query["after"].isText() ? query["after"].stringValue() : "";
            if (after.empty())
                return FakeGraphServer::json(pageJSON({R"({"id":"1","name":"Ann"})", R"({"id":"2","name":"Bo"})"},
                                                      link("2")));
            if (after == "2") return FakeGraphServer::json(pageJSON({R"({"id":"3","name":"Cy"})"}, link("3")));
            return FakeGraphServer::json(pageJSON({}));
        });
        // Grouping by name places Ann, Bo and Cy in sections A, B and C, which the section counts
        // below rely on.
        dataSource_->setControllerDelegate(titles_);
        dataSource_->setGroupByField(std::string("name"));
    }

    std::string link(const std::string& after) {
        return "http://graph.localhost:" + std::to_string(server_.http().port()) + "/me/friends?after=" + after;
    }

    // Every loader made here shares the fixture's data source, session and delegate, so counts add
    // up across loaders in one test.
    std::shared_ptr<SNGraphObjectPagingLoader> makeLoader(SNGraphObjectPagingMode mode) {
        auto loader = SNGraphObjectPagingLoader::create(dataSource_, mode);
        loader->setSession(session_);
        loader->setDelegate(delegate_);
        return loader;
    }

    std::shared_ptr<SNRequest> friendsRequest() { return SNRequest::create(session_, std::string("me/friends")); }

    std::size_t requestsTo(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : server_.requests()) n += request.path == path;
        return n;
    }

    std::shared_ptr<SNSession> session_;
    std::shared_ptr<Titles> titles_ = std::make_shared<Titles>();
    std::shared_ptr<SNGraphObjectTableDataSource> dataSource_ = std::make_shared<SNGraphObjectTableDataSource>();
    std::shared_ptr<RecordingLoaderDelegate> delegate_ = std::make_shared<RecordingLoaderDelegate>();
    std::shared_ptr<UITableView> table_ = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
};

TEST_F(SNGraphObjectPagingLoaderTest, EagerLoadingWithATableFollowsEveryNextLinkToTheEnd) {
    auto loader = makeLoader(SNGraphObjectPagingModeEager);
    dataSource_->bindTableView(table_);
    loader->setTableView(table_);
    loader->startLoadingWithRequest(friendsRequest(), std::string("Friends"), false);
    // Two data pages are reported, while the third, empty reply only ends the load. The first URL
    // is the built request with its query, and the others are the next links exactly as served.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->finished == 1; }));
    EXPECT_EQ(dataSource_->data().size(), 3u);
    EXPECT_EQ(delegate_->pages, 2);
    EXPECT_FALSE(dataSource_->expectingMoreGraphObjects());
    EXPECT_EQ(requestsTo("/me/friends"), 3u);
    ASSERT_EQ(delegate_->urls.size(), 3u);
    EXPECT_NE(delegate_->urls[0].find("/me/friends?"), std::string::npos);
    EXPECT_EQ(delegate_->urls[1], link("2"));
    EXPECT_EQ(delegate_->urls[2], link("3"));
    EXPECT_EQ(table_->numberOfSections(), 3);
    EXPECT_TRUE(delegate_->errors.empty());
}

TEST_F(SNGraphObjectPagingLoaderTest, EagerLoadingWaitsForATableAndViewlessLoadingDoesNot) {
    auto eager = makeLoader(SNGraphObjectPagingModeEager);
    eager->startLoadingWithRequest(friendsRequest(), std::string("Friends"), false);
    // Without a table the eager loader stops after page one and keeps the next link, so only one
    // request has gone out.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->pages == 1; }));
    EXPECT_EQ(eager->nextLink(), std::optional<std::string>(link("2")));
    EXPECT_EQ(requestsTo("/me/friends"), 1u);
    // Binding a table follows the waiting link.
    eager->setTableView(table_);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->finished == 1; }));
    EXPECT_EQ(dataSource_->data().size(), 3u);

    auto otherSource = std::make_shared<SNGraphObjectTableDataSource>();
    // The viewless mode pages to the end with no table. It uses its own data source and delegate
    // so the counts above stay separate.
    auto viewless = SNGraphObjectPagingLoader::create(otherSource, SNGraphObjectPagingModeEagerViewless);
    auto otherDelegate = std::make_shared<RecordingLoaderDelegate>();
    viewless->setSession(session_);
    viewless->setDelegate(otherDelegate);
    viewless->startLoadingWithRequest(friendsRequest(), std::string("Friends"), false);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return otherDelegate->finished == 1; }));
    EXPECT_EQ(otherSource->data().size(), 3u);
}

TEST_F(SNGraphObjectPagingLoaderTest, OnDemandLoadingFetchesTheNextPageWhenTheLoadingRowShows) {
    auto loader = makeLoader(SNGraphObjectPagingModeOnDemand);
    dataSource_->bindTableView(table_);
    loader->setTableView(table_);
    loader->startLoadingWithRequest(friendsRequest(), std::string("Friends"), false);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->pages == 1; }));
    EXPECT_EQ(requestsTo("/me/friends"), 1u);
    // Ann and Bo, then the loading row in the last section.
    ASSERT_EQ(table_->numberOfSections(), 2);
    ASSERT_EQ(table_->numberOfRowsInSection(1), 2);
    auto loadingRow = NSIndexPath::indexPathForRow(1, 1);
    ASSERT_TRUE(dataSource_->isActivityIndicatorIndexPath(loadingRow));
    dataSource_->cellForRowAtIndexPath(*table_, loadingRow);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->pages == 2; }));
    EXPECT_EQ(dataSource_->data().size(), 3u);
    // Section C now holds Cy and the loading row. Asking for that row fetches the empty page,
    // which ends the list.
    EXPECT_EQ(table_->numberOfRowsInSection(2), 2);

    dataSource_->cellForRowAtIndexPath(*table_, NSIndexPath::indexPathForRow(1, 2));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->finished == 1; }));
    EXPECT_EQ(table_->numberOfRowsInSection(2), 1) << "the end of the list takes the loading row away";
    EXPECT_EQ(requestsTo("/me/friends"), 3u);
}

TEST_F(SNGraphObjectPagingLoaderTest, RepliesWithoutADataArrayAreProtocolErrorsThatEndTheLoad) {
    // A "data" that is an object rather than an array is a protocol mismatch. The error carries
    // the parsed reply and the session, and the load still finishes instead of being cancelled.
    server_.http().reply("/me/likes", FakeGraphServer::json(R"({"data":{"not":"a list"}})"));
    auto loader = makeLoader(SNGraphObjectPagingModeEager);
    loader->startLoadingWithRequest(SNRequest::create(session_, std::string("me/likes")), std::nullopt, false);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->finished == 1; }));
    ASSERT_EQ(delegate_->errors.size(), 1u);
    const auto& error = delegate_->errors[0];
    EXPECT_EQ(error->domain(), SNErrorDomain);
    EXPECT_EQ(error->code(), SNErrorProtocolMismatch);
    auto parsed = error->userInfo()[SNErrorParsedJSONResponseKey].objectAs<SNGraphObject>();
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->jsonValue()["data"]["not"], Value("a list"));
    EXPECT_EQ(error->userInfo()[SNErrorSessionKey].objectAs<SNSession>(), session_);
    EXPECT_FALSE(dataSource_->expectingMoreGraphObjects());
    EXPECT_EQ(delegate_->cancelled, 0);
}

TEST_F(SNGraphObjectPagingLoaderTest, ACancelledLoadIsReportedOnlyAsCancelled) {
    server_.http().route("/me/slow", [](const RecordedRequest&) {
        ScriptedReply reply = FakeGraphServer::json(pageJSON({R"({"id":"1"})"}));
        // hold keeps the reply from being sent, so the request is still open when cancel runs.
        reply.hold = true;
        return reply;
    });
    auto loader = makeLoader(SNGraphObjectPagingModeEager);
    loader->startLoadingWithRequest(SNRequest::create(session_, std::string("me/slow")), std::nullopt, false);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server_.http().requestCount() == 1; }));
    // Cancelling reports only the cancel, with neither an error nor a finish afterwards.
    loader->cancel();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->cancelled == 1; }));
    EXPECT_TRUE(delegate_->errors.empty());
    EXPECT_EQ(delegate_->finished, 0);
}

TEST_F(SNGraphObjectPagingLoaderTest, APageFromTheCacheMarksTheWholeLoadAsCached) {
    auto first = makeLoader(SNGraphObjectPagingModeEagerViewless);
    // The first load passes false as its last argument and is not marked cached. After its cache
    // writes are flushed, a second load that passes true is marked cached.
    first->startLoadingWithRequest(friendsRequest(), std::string("Friends"), false);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->finished == 1; }));
    EXPECT_FALSE(first->isResultFromCache());
    flushDiskCacheQueues();

    auto second = makeLoader(SNGraphObjectPagingModeEagerViewless);
    second->startLoadingWithRequest(friendsRequest(), std::string("Friends"), true);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->finished == 2; }));
    EXPECT_TRUE(second->isResultFromCache());
}
