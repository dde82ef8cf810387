#pragma once
// Block callbacks of the URL connection: start a connection with a success
// and a failure block, follow upload and download progress, and let the
// connection collect the response body itself.
//
// The blocks live on the connection's dynamic delegate
// (BDDynamicNSURLConnectionDelegate); the delegate given through delegate()
// still hears every message first. Connections must be made after the
// proxies are installed (these functions install them; the application does
// at start-up): an older connection talks to its delegate directly and its
// blocks are never called. Blocks run on the thread of the run loop the
// connection is scheduled in. Each function installs the proxies first.

#include <functional>
#include <memory>

#include "networking/blocks/BDDynamicNSURLConnectionDelegate.h"
#include "platform/foundation/NSURLConnection.h"

class NSError;
class NSURLRequest;
class NSURLResponse;

struct NSURLConnectionBlockExtras {
    using SuccessBlock = BDDynamicNSURLConnectionDelegate::SuccessBlock;
    using ProgressBlock = BDDynamicNSURLConnectionDelegate::ProgressBlock;
    using ResponseBlock = std::function<void(NSURLConnection* connection, NSURLResponse* response)>;
    using FailureBlock = std::function<void(NSURLConnection* connection, NSError* error)>;

    // A connection scheduled in the current run loop and started at once,
    // with its success and failure blocks set before any callback can come.
    static std::shared_ptr<NSURLConnection> startConnectionWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                       SuccessBlock success, FailureBlock failure);
    // A connection that is not started, with its completion (success) block.
    static std::shared_ptr<NSURLConnection> connectionWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                  SuccessBlock completion = nullptr);
    // Sets the success block, then starts the connection.
    static void startWithCompletionBlock(NSURLConnection& connection, SuccessBlock completion);

    // An empty block removes it.
    static SuccessBlock successBlock(NSURLConnection& connection);
    static void setSuccessBlock(NSURLConnection& connection, SuccessBlock block);
    static ProgressBlock uploadBlock(NSURLConnection& connection);
    static void setUploadBlock(NSURLConnection& connection, ProgressBlock block);
    static ProgressBlock downloadBlock(NSURLConnection& connection);
    static void setDownloadBlock(NSURLConnection& connection, ProgressBlock block);
    static ResponseBlock responseBlock(NSURLConnection& connection);
    static void setResponseBlock(NSURLConnection& connection, ResponseBlock block);
    static FailureBlock failureBlock(NSURLConnection& connection);
    static void setFailureBlock(NSURLConnection& connection, FailureBlock block);

    // The real delegate behind the proxy (held weakly; a loading connection
    // made with a delegate keeps that one alive until it ends).
    static std::shared_ptr<NSURLConnectionDelegate> delegate(NSURLConnection& connection);
    static void setDelegate(NSURLConnection& connection, const std::shared_ptr<NSURLConnectionDelegate>& delegate);

    // The connection's dynamic delegate; nullptr for a connection made
    // before the proxies were installed.
    static std::shared_ptr<BDDynamicNSURLConnectionDelegate> dynamicDelegate(NSURLConnection& connection);
};
