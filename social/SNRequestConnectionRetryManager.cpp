/*
 * Runs the follow-up work a connection queues for requests whose wrapped handlers held back their
 * outcome. performRetries first deals with any stored alert: it shows the alert on the main queue,
 * clears the message once the alert is dismissed, and then calls itself again, so the action waits
 * until the alert is gone. The action depends on the state. Retry resends the queued requests on a
 * new connection. AbortRetries hands each request its first recorded outcome. RepairSession
 * repairs the stored session and then ends in repairSuccess, which resends, or repairFailed, which
 * fails the queue.
 */
#include "social/SNRequestConnectionRetryManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSLog.h"
#include "social/SNAlertPresenter.h"
#include "social/SNRequestConnection.h"
#include "social/SNRequestMetadata.h"
#include "social/SNSession.h"
#include "social/SNUtility.h"

void SNRequestConnectionRetryManager::performRetries() {
    // Locked once at entry. The alert and repair callbacks capture this pointer, so the connection
    // outlives them. It is null if the connection is already gone.
    auto connection = requestConnection_.lock();
    if (alertMessage_ && !alertMessage_->empty()) {
        auto self = sharedFromThis<SNRequestConnectionRetryManager>();
        std::string message = *alertMessage_;
        std::string button = SNUtility::localizedStringForKey("SNE:AlertMessageButton", "OK");
        // The connection stays alive until the alert is gone and the retries are done.
        auto dismissed = [self, connection] {
            dispatch_async(dispatch_get_main_queue(), [self, connection] {
                self->alertMessage_.reset();
                self->performRetries();
            });
        };
        dispatch_async(dispatch_get_main_queue(), [message, button, dismissed] {
            if (auto presenter = SNAlertPresenter::sharedPresenter()) {
                presenter->showAlert("", message, button, dismissed);
            } else {
                NSLog("SNSDKLog: " + message);
                // With no presenter the message is only logged and dismissal is run at once, so
                // the queued action still happens.
                dismissed();
            }
        });
        return;
    }
    if (requestMetadatas_.empty()) return;
    switch (state_) {
        case Retry: {
            auto retry = SNRequestConnection::initWithMetadata(requestMetadatas_);
            retry->start();
            break;
        }
        case AbortRetries:
            // Calls the wrapped handler with the first result and error recorded for the request.
            // Each wrapper checks for AbortRetries, so none of them queues the request again.
            for (const auto& metadata : requestMetadatas_)
                if (metadata->completionHandler())
                    metadata->completionHandler()(connection, metadata->originalResult(), metadata->originalError());
            break;
        case RepairSession: {
            auto self = sharedFromThis<SNRequestConnectionRetryManager>();
            auto session = sessionToReconnect_;
            // Repairs start on the main thread, where sessions live; nothing waits for them.
            dispatch_async(dispatch_get_main_queue(), [self, connection, session] {
                session->repairWithHandler([self, connection](const std::shared_ptr<SNSession>& repaired,
                                                              const std::shared_ptr<NSError>& error) {
                    // Success needs an open session and no error. Anything else fails the queue,
                    // including SNErrorSessionReconnectInProgress from a repair already under way.
                    if (repaired && repaired->isOpen() && !error)
                        self->repairSuccess();
                    else
                        self->repairFailed();
                });
            });
            break;
        }
    }
}

void SNRequestConnectionRetryManager::repairSuccess() {
    if (requestMetadatas_.empty()) return;
    auto old = requestConnection_.lock();
    auto connection = SNRequestConnection::create();
    // The new connection keeps the old error behaviour bits minus alert and reconnect, so at most
    // Retry remains. If the old connection is gone, the bits are 0.
    unsigned behavior = old ? old->errorBehavior() : 0;
    connection->setErrorBehavior(behavior & ~(SNRequestConnectionErrorBehaviorAlertUser |
                                              SNRequestConnectionErrorBehaviorReconnectSession));
    for (const auto& metadata : requestMetadatas_) {
        // Allows each request to close its session on error again. It is added with the caller's
        // own handler, not the wrapped one.
        metadata->request()->setCanCloseSessionOnError(true);
        connection->addRequestWithBatchParameters(metadata->request(), metadata->originalCompletionHandler(),
                                                  metadata->batchParameters());
    }
    connection->start();
}

void SNRequestConnectionRetryManager::repairFailed() {
    if (requestMetadatas_.empty()) return;
    auto old = requestConnection_.lock();
    for (const auto& metadata : requestMetadatas_) {
        auto session = metadata->request()->session();
        // An open session that is not mid-repair is closed and its cached token cleared, using the
        // first error. This happens before the caller's handler hears that error.
        if (session && session->isOpen() && !session->isRepairing())
            session->closeAndClearTokenInformation(metadata->originalError());
        if (metadata->originalCompletionHandler())
            metadata->originalCompletionHandler()(old, metadata->originalResult(), metadata->originalError());
    }
}
