#pragma once
// NKURLSessionManagerTaskDelegate: what a URL session manager keeps for one
// task: the body collected so far, the upload or download progress, where a
// download goes, and the caller's completion handler, which it calls once
// when the task ends (the response serializer having run on the shared
// processing queue; see NKURLSessionManager.h for the queues).
//
// Its calls come from the manager on the session's delegate queue, one at a
// time; it holds the manager weakly.

#include <functional>
#include <memory>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NKURLSessionManager;
class NSError;
class NSProgress;
class NSURL;
class NSURLResponse;
class NSURLSession;
class NSURLSessionDownloadTask;
class NSURLSessionTask;

class NKURLSessionManagerTaskDelegate final : public NSObject {
public:
    using CompletionHandler = std::function<void(const std::shared_ptr<NSURLResponse>& response, const Value& responseObject,
                                                 const std::shared_ptr<NSError>& error)>;
    using FinishDownloadingBlock = std::function<std::shared_ptr<NSURL>(
        const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask,
        const std::shared_ptr<NSURL>& location)>;

    NKURLSessionManagerTaskDelegate();
    static std::shared_ptr<NKURLSessionManagerTaskDelegate> delegateForManager(
        const std::shared_ptr<NKURLSessionManager>& manager, CompletionHandler completionHandler);

    std::weak_ptr<NKURLSessionManager> manager;
    NSData mutableData;
    std::shared_ptr<NSProgress> uploadProgress;
    std::shared_ptr<NSProgress> downloadProgress;
    std::shared_ptr<NSURL> downloadFileURL;
    FinishDownloadingBlock downloadTaskDidFinishDownloading;
    CompletionHandler completionHandler;

    void didSendBodyData(const std::shared_ptr<NSURLSessionTask>& task, int64_t totalBytesSent,
                         int64_t totalBytesExpectedToSend);
    void didReceiveData(const NSData& data) { mutableData.appendData(data); }
    void didWriteData(int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite);
    void didResumeAtOffset(int64_t fileOffset, int64_t expectedTotalBytes);
    // Moves the file where downloadTaskDidFinishDownloading says; a failed
    // move is only announced (the file-manager error notification).
    void didFinishDownloading(const std::shared_ptr<NSURLSession>& session,
                              const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask,
                              const std::shared_ptr<NSURL>& location);
    void didCompleteWithError(const std::shared_ptr<NSURLSession>& session,
                              const std::shared_ptr<NSURLSessionTask>& task, const std::shared_ptr<NSError>& error);
};
