#pragma once
// SNGraphObjectPagingLoader: loads a paged Graph API list into a
// graph-object data source. It sends the first request (through the disk
// cache under a cache identity), appends each page's "data" and follows the
// reply's "paging.next" link:
//   PagingModeEager          at once, but only while a table view is bound;
//   PagingModeEagerViewless  at once, with or without a table view;
//   PagingModeOnDemand       when the data source's loading row is displayed.
// An empty page ends the list. A reply that is not a dictionary with a
// "data" array is an error of code 4; a cancelled request is reported only
// as cancelled; other errors end the load as an empty page would, after the
// delegate heard of them. Appending a page keeps the row the user looks at
// where it was on screen.
//
// Main thread only. Made with create(). The loader holds its data source,
// table view, session and the one request in flight (a new load or link
// cancels the previous one); the delegate is held weakly.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "social/SNGraphObjectTableDelegates.h"

class SNGraphObjectTableDataSource;
class SNRequest;
class SNRequestConnection;
class SNSession;
class UITableView;

enum SNGraphObjectPagingMode : int {
    SNGraphObjectPagingModeEager = 0,
    SNGraphObjectPagingModeEagerViewless = 1,
    SNGraphObjectPagingModeOnDemand = 2,
};

class SNGraphObjectPagingLoader : public NSObject, public SNGraphObjectDataSourceDataNeededDelegate {
    struct Passkey {};

public:
    explicit SNGraphObjectPagingLoader(Passkey) {}
    ~SNGraphObjectPagingLoader() override;
    static std::shared_ptr<SNGraphObjectPagingLoader> create(std::shared_ptr<SNGraphObjectTableDataSource> dataSource,
                                                             SNGraphObjectPagingMode pagingMode);

    void startLoadingWithRequest(const std::shared_ptr<SNRequest>& request, const std::optional<std::string>& cacheIdentity,
                                 bool skipRoundtripIfCached);
    void followNextLink();
    void requestCompleted(const Value& result, const std::shared_ptr<NSError>& error);
    void addResultsAndUpdateView(const Value& results);
    void updateView();
    void cancel();
    void reset();

    void graphObjectTableDataSourceNeedsData(SNGraphObjectTableDataSource& dataSource,
                                             const NSIndexPathPtr& triggeredByIndexPath) override;

    bool isResultFromCache() const { return isResultFromCache_; }
    bool skipRoundtripIfCached() const { return skipRoundtripIfCached_; }
    const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<UITableView> tableView);
    const std::shared_ptr<SNGraphObjectTableDataSource>& dataSource() const { return dataSource_; }
    void setDataSource(std::shared_ptr<SNGraphObjectTableDataSource> dataSource);
    SNGraphObjectPagingMode pagingMode() const { return pagingMode_; }
    const std::optional<std::string>& nextLink() const { return nextLink_; }
    const std::shared_ptr<SNSession>& session() const { return session_; }
    void setSession(std::shared_ptr<SNSession> session) { session_ = std::move(session); }
    const std::shared_ptr<SNRequestConnection>& connection() const { return connection_; }
    std::shared_ptr<SNGraphObjectPagingLoaderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SNGraphObjectPagingLoaderDelegate>& delegate) { delegate_ = delegate; }
    const std::optional<std::string>& cacheIdentity() const { return cacheIdentity_; }

private:
    void finishAsEmptyPage();

    bool isResultFromCache_ = false;
    bool skipRoundtripIfCached_ = false;
    std::shared_ptr<UITableView> tableView_;
    std::shared_ptr<SNGraphObjectTableDataSource> dataSource_;
    SNGraphObjectPagingMode pagingMode_ = SNGraphObjectPagingModeEager;
    std::optional<std::string> nextLink_;
    std::shared_ptr<SNSession> session_;
    std::shared_ptr<SNRequestConnection> connection_;
    std::weak_ptr<SNGraphObjectPagingLoaderDelegate> delegate_;
    std::optional<std::string> cacheIdentity_;
};
