/*
 * Tracks a single task. It turns the session's callbacks into counts on two progress objects, may
 * move a finished download to a chosen file, and finally makes one completion handler call plus
 * one completion notification. On a transport error the handler is called at once on the
 * completion queue. Otherwise the collected data first goes through the manager's response
 * serializer on the shared processing queue. The manager is read once, through a weak reference,
 * when the task completes.
 */
#include "networking/http/NKURLSessionManagerTaskDelegate.h"

#include "networking/http/NKHTTPResponseSerializer.h"
#include "networking/http/NKURLSessionManager.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSProgress.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/NSURLSession.h"
#include "platform/foundation/NSURLSessionTask.h"

// Both progress objects exist from construction, so callers can observe them before any bytes
// move.
NKURLSessionManagerTaskDelegate::NKURLSessionManagerTaskDelegate()
    : uploadProgress(std::make_shared<NSProgress>(nullptr, Value())),
      downloadProgress(std::make_shared<NSProgress>(nullptr, Value())) {}

// The manager is stored weakly, so a delegate never keeps its manager alive.
std::shared_ptr<NKURLSessionManagerTaskDelegate> NKURLSessionManagerTaskDelegate::delegateForManager(
    const std::shared_ptr<NKURLSessionManager>& manager, CompletionHandler completionHandler) {
    auto delegate = std::make_shared<NKURLSessionManagerTaskDelegate>();
    delegate->manager = manager;
    delegate->completionHandler = std::move(completionHandler);
    return delegate;
}

void NKURLSessionManagerTaskDelegate::didSendBodyData(const std::shared_ptr<NSURLSessionTask>& task,
                                                      int64_t totalBytesSent, int64_t totalBytesExpectedToSend) {
    int64_t total = totalBytesExpectedToSend;
    // Example: the session reports an unknown total and the request has "Content-Length: 2048", so
    // total becomes 2048. With no request or no header, total keeps the unknown marker.
    if (total == NSURLSessionTransferSizeUnknown) {
        auto request = task->originalRequest();
        auto length = request ? request->valueForHTTPHeaderField("Content-Length") : std::nullopt;
        if (length) total = Value(*length).integerValue();
    }
    uploadProgress->setTotalUnitCount(total);
    uploadProgress->setCompletedUnitCount(totalBytesSent);
}

// Only the running totals matter here; per-chunk byte counts are not used.
void NKURLSessionManagerTaskDelegate::didWriteData(int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) {
    downloadProgress->setTotalUnitCount(totalBytesExpectedToWrite);
    downloadProgress->setCompletedUnitCount(totalBytesWritten);
}

// Example: resuming at offset 4096 of 10000 expected bytes makes the progress show 4096/10000 at
// once.
void NKURLSessionManagerTaskDelegate::didResumeAtOffset(int64_t fileOffset, int64_t expectedTotalBytes) {
    downloadProgress->setTotalUnitCount(expectedTotalBytes);
    downloadProgress->setCompletedUnitCount(fileOffset);
}

void NKURLSessionManagerTaskDelegate::didFinishDownloading(const std::shared_ptr<NSURLSession>& session,
                                                           const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask,
                                                           const std::shared_ptr<NSURL>& location) {
    // Cleared first so a stale URL cannot reach the completion step. With no block, or a null
    // return, completion reports response data instead of an asset path.
    downloadFileURL.reset();
    if (!downloadTaskDidFinishDownloading) return;
    downloadFileURL = downloadTaskDidFinishDownloading(session, downloadTask, location);
    if (!downloadFileURL) return;
    std::shared_ptr<NSError> error;
    // downloadFileURL keeps the returned URL even when the move fails, so completion still reports
    // it as the asset path and the response object.
    if (!NSFileManager::defaultManager()->moveItemAtPath(location->path(), downloadFileURL->path(), &error)) {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            NKURLSessionDownloadTaskDidFailToMoveFileNotification, downloadTask, error ? error->userInfo() : Value());
    }
}

void NKURLSessionManagerTaskDelegate::didCompleteWithError(const std::shared_ptr<NSURLSession>&,
                                                           const std::shared_ptr<NSURLSessionTask>& task,
                                                           const std::shared_ptr<NSError>& error) {
    // Read once: the manager may be gone, and then the defaults stand in.
    auto manager = this->manager.lock();
    auto serializer = manager ? manager->responseSerializer() : nullptr;
    dispatch_queue_t queue = manager ? manager->completionQueue() : nullptr;
    if (!queue) queue = dispatch_get_main_queue();
    dispatch_group_t group = manager ? manager->completionGroup() : nullptr;
    if (!group) group = NKURLSessionManager::sharedCompletionGroup();

    Value userInfo = Value::dictionary();
    userInfo.set(NKNetworkingTaskDidCompleteResponseSerializerKey, serializer ? Value(serializer) : Value());
    NSData data = mutableData;
    if (downloadFileURL) {
        userInfo.set(NKNetworkingTaskDidCompleteAssetPathKey, Value(downloadFileURL));
    } else {
        userInfo.set(NKNetworkingTaskDidCompleteResponseDataKey, Value(data));
    }
    // The queued blocks capture this delegate, keeping it alive until the handler has run even if
    // the manager has dropped it.
    auto self = sharedFromThis<NKURLSessionManagerTaskDelegate>();
    auto handler = completionHandler;
    // Always posts asynchronously on the main queue, even when the completion queue is the main
    // queue itself.
    auto post = [task](Value info) {
        dispatch_async(dispatch_get_main_queue(), [task, info] {
            NSNotificationCenter::defaultCenter()->postNotificationName(NKNetworkingTaskDidCompleteNotification, task, info);
        });
    };

    // Error path: the serializer is skipped, and the handler gets an empty response object
    // together with the transport error.
    if (error) {
        userInfo.set(NKNetworkingTaskDidCompleteErrorKey, Value(error));
        dispatch_group_async(group, queue, [self, task, handler, error, userInfo, post] {
            if (handler) handler(task->response(), Value(), error);
            post(userInfo);
        });
        return;
    }
    auto downloadFile = downloadFileURL;
    dispatch_async(NKURLSessionManager::processingQueue(), [self, task, handler, serializer, data, downloadFile, userInfo,
                                                      queue, group, post]() mutable {
        std::shared_ptr<NSError> serializationError;
        Value responseObject;
        if (serializer) responseObject = serializer->responseObjectForResponse(task->response(), data, &serializationError);
        // A download file URL replaces whatever the serializer returned, but a serialization error
        // is still passed on.
        if (downloadFile) responseObject = Value(downloadFile);
        if (!responseObject.isNull()) userInfo.set(NKNetworkingTaskDidCompleteSerializedResponseKey, responseObject);
        if (serializationError) userInfo.set(NKNetworkingTaskDidCompleteErrorKey, Value(serializationError));
        dispatch_group_async(group, queue, [self, task, handler, responseObject, serializationError, userInfo, post] {
            if (handler) handler(task->response(), responseObject, serializationError);
            post(userInfo);
        });
    });
}
