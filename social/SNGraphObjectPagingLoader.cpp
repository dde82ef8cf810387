/*
 * Fills an SNGraphObjectTableDataSource page by page from Graph API replies and redraws an
 * optional table. startLoadingWithRequest resets the data source and sends the first request. Each
 * reply goes through requestCompleted: objects in its "data" array are appended, and its
 * "paging.next" link is kept for followNextLink. The paging mode decides who follows that link:
 * the loader itself after each page (Eager only while a table is set, EagerViewless always), or
 * the data source asking through graphObjectTableDataSourceNeedsData (OnDemand). connection_ marks
 * the one connection whose answer counts, so callbacks from replaced connections are dropped. The
 * delegate is held weakly and hears of URLs, pages, errors, cancellation and the end of loading.
 */
#include "social/SNGraphObjectPagingLoader.h"

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/ui/UITableView.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNGraphObjectTableDataSource.h"
#include "social/SNRequest.h"
#include "social/SNRequestConnection.h"
#include "social/SNSession.h"

namespace {

// The reply's "data" as graph objects, or nullopt when the reply is no
// dictionary holding a "data" array.
std::optional<std::vector<std::shared_ptr<SNGraphObject>>> pageObjects(const Value& results) {
    // An empty "data" array gives an empty vector, not nullopt. Elements that are not dictionaries
    // are skipped.
    auto reply = results.objectAs<SNGraphObject>();
    if (!reply) return std::nullopt;
    Value data = reply->objectForKey("data");
    auto array = data.objectAs<SNGraphObjectArray>();
    if (!array) return std::nullopt;
    std::vector<std::shared_ptr<SNGraphObject>> objects;
    for (const auto& element : array->objects())
        if (auto object = element.objectAs<SNGraphObject>()) objects.push_back(object);
    return objects;
}

std::optional<std::string> nextLinkOf(const Value& results) {
    auto reply = results.objectAs<SNGraphObject>();
    auto paging = reply ? reply->objectForKey("paging").objectAs<SNGraphObject>() : nullptr;
    if (!paging) return std::nullopt;
    Value next = paging->objectForKey("next");
    // A missing link, or one that is not text, means there are no more pages.
    if (const auto* text = next.ifText()) return *text;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<SNGraphObjectPagingLoader> SNGraphObjectPagingLoader::create(
    std::shared_ptr<SNGraphObjectTableDataSource> dataSource, SNGraphObjectPagingMode pagingMode) {
    auto loader = std::make_shared<SNGraphObjectPagingLoader>(Passkey{});
    // The mode is set before setDataSource because setDataSource reads it to decide whether to
    // register the loader as the data source's data-needed delegate.
    loader->pagingMode_ = pagingMode;
    loader->setDataSource(std::move(dataSource));
    return loader;
}

SNGraphObjectPagingLoader::~SNGraphObjectPagingLoader() {
    if (connection_) connection_->cancel();
}

void SNGraphObjectPagingLoader::setDataSource(std::shared_ptr<SNGraphObjectTableDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    if (!dataSource_) return;
    // Only OnDemand loaders are asked for more data. Other modes clear any earlier registration.
    if (pagingMode_ == SNGraphObjectPagingModeOnDemand)
        dataSource_->setDataNeededDelegate(sharedFromThis<SNGraphObjectPagingLoader>());
    else
        dataSource_->setDataNeededDelegate(nullptr);
}

void SNGraphObjectPagingLoader::setTableView(std::shared_ptr<UITableView> tableView) {
    tableView_ = std::move(tableView);
    // In Eager mode a page that arrived while no table was set leaves nextLink_ pending. Setting a
    // table now resumes the paging.
    if (pagingMode_ == SNGraphObjectPagingModeEager && nextLink_ && tableView_) followNextLink();
}

void SNGraphObjectPagingLoader::startLoadingWithRequest(const std::shared_ptr<SNRequest>& request,
                                                        const std::optional<std::string>& cacheIdentity,
                                                        bool skipRoundtripIfCached) {
    // The data source is prepared before the old connection is cancelled, so the new load starts
    // from a reset list.
    if (dataSource_) dataSource_->prepareForNewRequest();
    if (connection_) connection_->cancel();
    isResultFromCache_ = false;
    cacheIdentity_ = cacheIdentity;
    skipRoundtripIfCached_ = skipRoundtripIfCached;

    auto connection = SNRequestConnection::create();
    // The callback holds the loader weakly, so a pending request does not keep a dropped loader
    // alive.
    std::weak_ptr<SNGraphObjectPagingLoader> weakSelf = sharedFromThis<SNGraphObjectPagingLoader>();
    connection->addRequest(request, [weakSelf](const std::shared_ptr<SNRequestConnection>& finished, const Value& result,
                                               const std::shared_ptr<NSError>& error) {
        auto self = weakSelf.lock();
        if (!self) return;
        // A replaced request's late answer is not this load's.
        if (self->connection_ && finished && self->connection_ != finished) return;
        if (finished && finished->isResultFromCache()) self->isResultFromCache_ = true;
        self->requestCompleted(result, error);
    });
    // connection_ is assigned before start. Until then it still names the previous connection, so
    // any answer arriving earlier fails the identity check.
    connection_ = connection;
    connection->startWithCacheIdentity(cacheIdentity_, skipRoundtripIfCached_);
    if (auto delegate = delegate_.lock()) {
        auto urlRequest = connection->urlRequest();
        const auto& url = urlRequest ? urlRequest->URL() : nullptr;
        // The delegate gets an empty string when the connection has no URL request.
        delegate->pagingLoaderWillLoadURL(*this, url ? url->absoluteString() : "");
    }
}

void SNGraphObjectPagingLoader::followNextLink() {
    // Nothing happens without a pending link or a session. Each link is followed at most once,
    // because it is cleared below.
    if (!nextLink_ || !session_) return;
    if (connection_) {
        auto previous = connection_;
        connection_ = nullptr;
        previous->cancel();
    }
    // The link is copied because nextLink_ is reset before the request starts.
    const std::string link = *nextLink_;
    if (auto delegate = delegate_.lock()) delegate->pagingLoaderWillLoadURL(*this, link);

    auto request = SNRequest::create(session_);
    auto connection = SNRequestConnection::create();
    std::weak_ptr<SNGraphObjectPagingLoader> weakSelf = sharedFromThis<SNGraphObjectPagingLoader>();
    connection->addRequest(request, [weakSelf](const std::shared_ptr<SNRequestConnection>& finished, const Value& result,
                                               const std::shared_ptr<NSError>& error) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (self->connection_ && finished && self->connection_ != finished) return;
        if (finished && finished->isResultFromCache()) self->isResultFromCache_ = true;
        self->connection_ = nullptr;
        self->requestCompleted(result, error);
    });
    // The request carries only the session. The page address comes from the URL request set here,
    // so the whole "next" link is used as given.
    connection->setUrlRequest(NSMutableURLRequest::requestWithURL(NSURL::URLWithString(link)));
    // Clearing the link before starting stops a second trigger, such as another data-needed call,
    // from fetching the same page while this one is pending.
    nextLink_ = std::nullopt;
    connection_ = connection;
    connection->startWithCacheIdentity(cacheIdentity_, skipRoundtripIfCached_);
}

void SNGraphObjectPagingLoader::requestCompleted(const Value& result, std::shared_ptr<NSError> const& givenError) {
    connection_ = nullptr;
    std::shared_ptr<NSError> error = givenError;
    if (!error) {
        if (pageObjects(result)) {
            addResultsAndUpdateView(result);
            return;
        }
        // A reply without a "data" array becomes an SNErrorProtocolMismatch error. The reply, and
        // the session when there is one, go into userInfo.
        Value userInfo = Value::dictionary({{SNErrorParsedJSONResponseKey, result}});
        if (session_) userInfo.set(SNErrorSessionKey, Value(session_));
        error = NSError::errorWithDomain(SNErrorDomain, SNErrorProtocolMismatch, userInfo);
    }
    // A cancellation is only reported as a cancellation. No empty page is appended and loading is
    // not marked finished.
    if (error->domain() == SNErrorDomain && error->code() == SNErrorOperationCancelled) {
        if (auto delegate = delegate_.lock()) delegate->pagingLoaderWasCancelled(*this);
        return;
    }
    if (auto delegate = delegate_.lock()) delegate->pagingLoaderHandleError(*this, error);
    // After an error the data source is still told that loading ended, so it does not wait for
    // more rows.
    finishAsEmptyPage();
}

void SNGraphObjectPagingLoader::finishAsEmptyPage() {
    // The loader is kept alive to the end, because the delegate may release the loader during its
    // callback.
    auto self = sharedFromThis<SNGraphObjectPagingLoader>();  // the delegate may drop the loader
    nextLink_ = std::nullopt;
    // Appending nullopt tells the data source that no more pages follow.
    if (dataSource_) dataSource_->appendGraphObjects(std::nullopt);
    updateView();
    if (auto delegate = delegate_.lock()) delegate->pagingLoaderDidFinishLoading(*this);
}

void SNGraphObjectPagingLoader::addResultsAndUpdateView(const Value& results) {
    auto objects = pageObjects(results);
    // Both a reply without a data array and an empty page end the loading here.
    if (!objects || objects->empty()) {
        finishAsEmptyPage();
        return;
    }
    nextLink_ = nextLinkOf(results);

    // Keep the row the user looks at in place while rows are added above it.
    std::shared_ptr<SNGraphObject> anchor;
    CGRect anchorRect = CGRectZero;
    // Anchoring applies only when rows already exist, so the first page never moves the scroll
    // position. The second visible row is chosen when there are at least two.
    if (dataSource_ && dataSource_->hasGraphObjects() && tableView_) {
        auto visible = tableView_->indexPathsForVisibleRows();
        if (!visible.empty()) {
            auto anchorPath = visible.size() >= 2 ? visible[1] : visible[0];
            anchor = dataSource_->itemAtIndexPath(anchorPath);
            anchorRect = tableView_->rectForRowAtIndexPath(anchorPath);
        }
    }
    if (dataSource_) dataSource_->appendGraphObjects(*objects);
    updateView();
    if (anchor && tableView_) {
        if (auto moved = dataSource_->indexPathForItem(anchor)) {
            CGRect movedRect = tableView_->rectForRowAtIndexPath(moved);
            CGPoint offset = tableView_->contentOffset();
            // Example: if the anchor row was at y 400 and sits at y 520 after the append, the
            // offset grows by 120 and the row stays where the user saw it.
            offset.y += movedRect.origin.y - anchorRect.origin.y;
            tableView_->setContentOffset(offset);
        }
    }

    auto self = sharedFromThis<SNGraphObjectPagingLoader>();  // the delegate may drop the loader
    if (auto delegate = delegate_.lock()) delegate->pagingLoaderDidLoadData(*this, results);
    // OnDemand mode never follows the link here. It waits for graphObjectTableDataSourceNeedsData.
    // Eager mode without a table keeps the link until setTableView.
    if ((pagingMode_ == SNGraphObjectPagingModeEager && tableView_) ||
        pagingMode_ == SNGraphObjectPagingModeEagerViewless)
        followNextLink();
}

void SNGraphObjectPagingLoader::updateView() {
    // The data source is rebuilt before reloadData, so the table reads the updated sections.
    if (dataSource_) dataSource_->update();
    if (tableView_) tableView_->reloadData();
}

void SNGraphObjectPagingLoader::cancel() {
    if (connection_) connection_->cancel();
}

// Unlike cancel, reset also forgets the connection and the next link, so nothing more is paged
// until a new load starts.
void SNGraphObjectPagingLoader::reset() {
    cancel();
    connection_ = nullptr;
    nextLink_ = std::nullopt;
}

void SNGraphObjectPagingLoader::graphObjectTableDataSourceNeedsData(SNGraphObjectTableDataSource&,
                                                                    const NSIndexPathPtr&) {
    if (pagingMode_ == SNGraphObjectPagingModeOnDemand) followNextLink();
}
