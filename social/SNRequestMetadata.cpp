/*
 * Builds the record a connection keeps for each request, and the three handler wrappers that turn
 * errors into work for the connection's retry manager. The constructor wraps the caller's handler
 * in this order: reconnect, then alert, then retry. On completion the retry wrapper therefore runs
 * first, then alert, then reconnect, then the caller's handler. Each wrapper records the first
 * result and error into the request's metadata. It then either queues that metadata on the manager
 * and returns without calling inward, or passes the call on.
 */
#include "social/SNRequestMetadata.h"

#include <fmt/format.h>

#include "social/SNErrorUtility.h"
#include "social/SNRequestConnection.h"
#include "social/SNRequestConnectionRetryManager.h"
#include "social/SNSession.h"
#include "social/SNSystemAccountStore.h"

namespace {

// Remembers the first outcome a request saw, for a later abort or failed repair.
std::shared_ptr<SNRequestMetadata> recordOutcome(const std::shared_ptr<SNRequestConnection>& connection,
                                                 const std::shared_ptr<SNRequest>& request, const Value& result,
                                                 const std::shared_ptr<NSError>& error) {
    // Null without a connection or when the connection has no metadata for this request. Callers
    // then queue nothing.
    auto metadata = connection ? connection->getRequestMetadata(request) : nullptr;
    if (!metadata) return nullptr;
    // Only the first outcome is kept. A retry's later error or result does not overwrite it, so
    // abort and a failed repair report what the caller would first have seen.
    if (!metadata->originalError()) metadata->setOriginalError(error);
    if (metadata->originalResult().isNull()) metadata->setOriginalResult(result);
    return metadata;
}

std::shared_ptr<SNRequestConnectionRetryManager> managerOf(const std::shared_ptr<SNRequestConnection>& connection) {
    return connection ? connection->retryManager() : nullptr;
}

}  // namespace

SNRequestMetadata::SNRequestMetadata(std::shared_ptr<SNRequest> request, SNRequestHandler handler,
                                     Value batchParameters, unsigned behavior)
    : request_(std::move(request)),
      originalCompletionHandler_(handler),
      batchParameters_(batchParameters.isNull() ? Value::dictionary() : std::move(batchParameters)),
      behavior_(behavior) {
    completionHandler_ = std::move(handler);
    // Wrapping happens only when the request may close its session on error. The flag is read
    // once, before the reconnect wrapper clears it. Example: behavior 7 (1|2|4) yields
    // retry(alert(reconnect(caller))).
    if (request_ && request_->canCloseSessionOnError()) {
        if (behavior & SNRequestConnectionErrorBehaviorReconnectSession)
            completionHandler_ = SNRequestHandlerFactory::handlerThatReconnects(completionHandler_, request_);
        if (behavior & SNRequestConnectionErrorBehaviorAlertUser)
            completionHandler_ = SNRequestHandlerFactory::handlerThatAlertsUser(completionHandler_, request_);
        if (behavior & SNRequestConnectionErrorBehaviorRetry)
            completionHandler_ = SNRequestHandlerFactory::handlerThatRetries(completionHandler_, request_);
    }
}

void SNRequestMetadata::invokeCompletionHandlerForConnection(const std::shared_ptr<SNRequestConnection>& connection,
                                                             const Value& result, const std::shared_ptr<NSError>& error) {
    if (completionHandler_) completionHandler_(connection, result, error);
}

std::string SNRequestMetadata::description() const {
    return fmt::format("<{}: {}, batchParameters: {}, completionHandler: {}, request: {}>", className(),
                       static_cast<const void*>(this), batchParameters_.description(),
                       static_cast<const void*>(&completionHandler_), request_ ? request_->description() : "(null)");
}

SNRequestHandler SNRequestHandlerFactory::handlerThatRetries(SNRequestHandler handler,
                                                             const std::shared_ptr<SNRequest>& request) {
    std::weak_ptr<SNRequest> weakRequest = request;
    return [handler, weakRequest](const std::shared_ptr<SNRequestConnection>& connection, const Value& result,
                                  const std::shared_ptr<NSError>& error) {
        auto request = weakRequest.lock();
        auto metadata = recordOutcome(connection, request, result, error);
        auto manager = managerOf(connection);
        // Queues the request again only when all of these hold: the error is in the retry
        // category, the manager is not aborting, and the retry count is below kMaxRetries. With
        // kMaxRetries at 1, a request is resent at most once. Returning here skips the inner
        // handlers, so the caller hears nothing until the resend completes.
        if (metadata && manager && manager->state() != SNRequestConnectionRetryManager::AbortRetries && error &&
            SNErrorUtility::errorCategoryForError(error) == SNErrorCategoryRetry &&
            metadata->retryCount() < SNRequestMetadata::kMaxRetries) {
            metadata->setRetryCount(metadata->retryCount() + 1);
            manager->addRequestMetadata(metadata);
            return;
        }
        if (handler) handler(connection, result, error);
    };
}

SNRequestHandler SNRequestHandlerFactory::handlerThatAlertsUser(SNRequestHandler handler,
                                                                const std::shared_ptr<SNRequest>& request) {
    std::weak_ptr<SNRequest> weakRequest = request;
    return [handler, weakRequest](const std::shared_ptr<SNRequestConnection>& connection, const Value& result,
                                  const std::shared_ptr<NSError>& error) {
        recordOutcome(connection, weakRequest.lock(), result, error);
        auto message = SNErrorUtility::userMessageForError(error);
        auto manager = managerOf(connection);
        // Each call overwrites the stored message, so only the latest non-empty message survives.
        // The call always continues inward.
        if (manager && manager->state() != SNRequestConnectionRetryManager::AbortRetries && message && !message->empty())
            manager->setAlertMessage(message);
        if (handler) handler(connection, result, error);
    };
}

SNRequestHandler SNRequestHandlerFactory::handlerThatReconnects(SNRequestHandler handler,
                                                                const std::shared_ptr<SNRequest>& request) {
    // The wrapper decides about the session; the connection must not close it first.
    request->setCanCloseSessionOnError(false);
    std::weak_ptr<SNRequest> weakRequest = request;
    return [handler, weakRequest](const std::shared_ptr<SNRequestConnection>& connection, const Value& result,
                                  const std::shared_ptr<NSError>& error) {
        auto request = weakRequest.lock();
        auto metadata = recordOutcome(connection, request, result, error);
        auto manager = managerOf(connection);
        bool isLoginError = error && SNErrorUtility::errorCategoryForError(error) == SNErrorCategoryAuthenticationReopenSession;
        auto session = request ? request->session() : nullptr;
        if (isLoginError && manager && metadata && manager->state() != SNRequestConnectionRetryManager::AbortRetries) {
            int code = 0, subcode = 0;
            SNErrorUtility::fberrorGetCodeValueForError(error, 0, &code, &subcode);
            // Subcodes 458 and 464, or a missing or closed session, skip the repair. The call
            // falls through, and the session is closed there.
            if (subcode != 458 && subcode != 464 && session && session->isOpen()) {
                // The first session to fail becomes the one repaired. A request on a different
                // session is not queued and falls through to close its own session.
                if (!manager->sessionToReconnect()) manager->setSessionToReconnect(session);
                // A system-account session is repaired only when the account store can ask for
                // access without UI.
                bool canRepair = session->loginType() != SNSessionLoginTypeSystemAccount ||
                                 SNSystemAccountStore::sharedStore()->canRequestAccessWithoutUI();
                if (canRepair && manager->sessionToReconnect() == session) {
                    manager->addRequestMetadata(metadata);
                    manager->setState(SNRequestConnectionRetryManager::RepairSession);
                    return;
                }
            }
        }
        if (handler) {
            // Before passing on, the request may again close its session on error. A login error
            // closes the session and clears its cached token.
            if (request) request->setCanCloseSessionOnError(true);
            if (isLoginError && session) session->closeAndClearTokenInformation(error);
            handler(connection, result, error);
        }
    };
}
