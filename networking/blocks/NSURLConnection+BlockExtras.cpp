/*
 * Keeps a connection's block callbacks on its dynamic delegate proxy, in two ways. Success, upload
 * and download blocks are stored by name in the proxy's handler table through setHandler and
 * handler. Response and failure blocks are installed as block implementations of the delegate
 * selectors through setLinkedBlock and linkedBlock. Every accessor finds the proxy through
 * dynamicDelegate, which registers the dynamic delegates before looking. Where there is no proxy,
 * the setters do nothing and the getters return an empty block.
 */
#include "networking/blocks/NSURLConnection+BlockExtras.h"

#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURLResponse.h"

namespace {

using Proxy = BDDynamicNSURLConnectionDelegate;

// The function-local static registers the selector on the first call only, and later calls reuse
// it; failureSelector works the same way.
SEL responseSelector() {
    static const SEL selector = sel_registerName("connection:didReceiveResponse:");
    return selector;
}

SEL failureSelector() {
    static const SEL selector = sel_registerName("connection:didFailWithError:");
    return selector;
}

// An empty block is stored as an empty std::any under the name, not as a wrapped empty
// std::function. With no proxy, nothing is stored.
template <typename F>
void setHandler(NSURLConnection& connection, const char* name, F block) {
    auto proxy = NSURLConnectionBlockExtras::dynamicDelegate(connection);
    if (!proxy) return;
    if (block) {
        proxy->setHandler(std::string(name), std::move(block));
    } else {
        proxy->setHandler(std::string(name), std::any());
    }
}

// Gives a default-constructed F, an empty function, both when there is no proxy and when the
// proxy's lookup yields no value.
template <typename F>
F handler(NSURLConnection& connection, const char* name) {
    auto proxy = NSURLConnectionBlockExtras::dynamicDelegate(connection);
    if (!proxy) return F();
    return proxy->handler<F>(std::string(name)).value_or(F());
}

// An empty block removes the selector's implementation; any other block is wrapped by
// makeRuntimeBlock with the given signature and installed for the selector.
template <typename Signature>
void setLinkedBlock(NSURLConnection& connection, SEL selector, std::function<Signature> block) {
    auto proxy = NSURLConnectionBlockExtras::dynamicDelegate(connection);
    if (!proxy) return;
    if (!block) {
        proxy->removeBlockImplementationForMethod(selector);
        return;
    }
    proxy->implementMethod(selector, makeRuntimeBlock<Signature>(std::move(block)));
}

// Reads back the function inside the selector's installed implementation; when
// runtimeBlockFunction gives null, an empty function is returned.
template <typename Signature>
std::function<Signature> linkedBlock(NSURLConnection& connection, SEL selector) {
    auto proxy = NSURLConnectionBlockExtras::dynamicDelegate(connection);
    if (!proxy) return {};
    auto* function = runtimeBlockFunction<Signature>(proxy->blockImplementationForMethod(selector));
    return function ? *function : std::function<Signature>();
}

}  // namespace

// Registration runs first so that the lookup happens with the proxies installed.
// dynamic_pointer_cast yields nullptr when the found delegate is missing or is not a
// BDDynamicNSURLConnectionDelegate.
std::shared_ptr<BDDynamicNSURLConnectionDelegate> NSURLConnectionBlockExtras::dynamicDelegate(
    NSURLConnection& connection) {
    BDRegisterDynamicDelegates();
    // The connection's proxy was made with it, under this protocol; asking
    // again finds that one (and makes none for an older connection's sake
    // that it would never talk to).
    return std::dynamic_pointer_cast<Proxy>(dynamicDelegateForProtocol(connection, Proxy::protocolDescription()));
}

// The connection is created with no delegate of its own. Both blocks are set before it is
// scheduled and started, so no callback can arrive before they are in place. An empty failure
// block removes that implementation instead of installing one.
std::shared_ptr<NSURLConnection> NSURLConnectionBlockExtras::startConnectionWithRequest(
    const std::shared_ptr<NSURLRequest>& request, SuccessBlock success, FailureBlock failure) {
    BDRegisterDynamicDelegates();
    auto connection = NSURLConnection::create(request, nullptr, false);
    setSuccessBlock(*connection, std::move(success));
    setFailureBlock(*connection, std::move(failure));
    // Scheduling in the calling thread's run loop, in the default mode, before start() puts the
    // callbacks, and so the blocks, on this thread.
    connection->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    connection->start();
    return connection;
}

std::shared_ptr<NSURLConnection> NSURLConnectionBlockExtras::connectionWithRequest(
    const std::shared_ptr<NSURLRequest>& request, SuccessBlock completion) {
    BDRegisterDynamicDelegates();
    auto connection = NSURLConnection::create(request, nullptr, false);
    // The completion block is set only when it is non-empty. An empty one leaves the proxy's
    // handler table untouched.
    if (completion) setSuccessBlock(*connection, std::move(completion));
    return connection;
}

// The success block is set before start() so that even an immediate completion finds it. This adds
// no run-loop scheduling of its own.
void NSURLConnectionBlockExtras::startWithCompletionBlock(NSURLConnection& connection, SuccessBlock completion) {
    setSuccessBlock(connection, std::move(completion));
    connection.start();
}

NSURLConnectionBlockExtras::SuccessBlock NSURLConnectionBlockExtras::successBlock(NSURLConnection& connection) {
    return handler<SuccessBlock>(connection, Proxy::kSuccessHandler);
}

void NSURLConnectionBlockExtras::setSuccessBlock(NSURLConnection& connection, SuccessBlock block) {
    setHandler(connection, Proxy::kSuccessHandler, std::move(block));
}

// Upload and download blocks share the ProgressBlock type but live under separate handler names,
// so setting one never replaces the other.
NSURLConnectionBlockExtras::ProgressBlock NSURLConnectionBlockExtras::uploadBlock(NSURLConnection& connection) {
    return handler<ProgressBlock>(connection, Proxy::kUploadHandler);
}

void NSURLConnectionBlockExtras::setUploadBlock(NSURLConnection& connection, ProgressBlock block) {
    setHandler(connection, Proxy::kUploadHandler, std::move(block));
}

NSURLConnectionBlockExtras::ProgressBlock NSURLConnectionBlockExtras::downloadBlock(NSURLConnection& connection) {
    return handler<ProgressBlock>(connection, Proxy::kDownloadHandler);
}

void NSURLConnectionBlockExtras::setDownloadBlock(NSURLConnection& connection, ProgressBlock block) {
    setHandler(connection, Proxy::kDownloadHandler, std::move(block));
}

// Unlike success and progress, the response and failure blocks are selector implementations, so
// clearing one removes that method from the proxy.
NSURLConnectionBlockExtras::ResponseBlock NSURLConnectionBlockExtras::responseBlock(NSURLConnection& connection) {
    return linkedBlock<void(NSURLConnection*, NSURLResponse*)>(connection, responseSelector());
}

void NSURLConnectionBlockExtras::setResponseBlock(NSURLConnection& connection, ResponseBlock block) {
    setLinkedBlock<void(NSURLConnection*, NSURLResponse*)>(connection, responseSelector(), std::move(block));
}

NSURLConnectionBlockExtras::FailureBlock NSURLConnectionBlockExtras::failureBlock(NSURLConnection& connection) {
    return linkedBlock<void(NSURLConnection*, NSError*)>(connection, failureSelector());
}

void NSURLConnectionBlockExtras::setFailureBlock(NSURLConnection& connection, FailureBlock block) {
    setLinkedBlock<void(NSURLConnection*, NSError*)>(connection, failureSelector(), std::move(block));
}

// Gives nullptr when the connection has no proxy, as well as when the proxy holds no real
// delegate.
std::shared_ptr<NSURLConnectionDelegate> NSURLConnectionBlockExtras::delegate(NSURLConnection& connection) {
    auto proxy = dynamicDelegate(connection);
    return proxy ? proxy->realDelegate() : nullptr;
}

void NSURLConnectionBlockExtras::setDelegate(NSURLConnection& connection,
                                             const std::shared_ptr<NSURLConnectionDelegate>& delegate) {
    auto proxy = dynamicDelegate(connection);
    // Without a proxy there is nowhere to keep the real delegate, so the call does nothing.
    if (!proxy) return;
    // The proxy is never its own real delegate.
    proxy->setRealDelegate(delegate.get() == static_cast<NSURLConnectionDelegate*>(proxy.get()) ? nullptr : delegate);
}
