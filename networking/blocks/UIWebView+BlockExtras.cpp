/*
 * Keeps web view blocks on the view's dynamic delegate, one block for each of four delegate
 * messages. Every access registers the dynamic delegates if needed, fetches the web view's proxy,
 * and has the view's delegate slot adopt it. Getters then unwrap the block stored for a selector
 * into a std::function of that message's signature. Setters install a block, or remove the
 * selector's block when given an empty one. Each public pair differs only in the selector constant
 * and the signature it uses.
 */
#include "networking/blocks/UIWebView+BlockExtras.h"

#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "networking/blocks/BDDynamicUIWebViewDelegate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURLRequest.h"

namespace {

// Called by every getter and setter, so a view reached here always has its proxy adopted before a
// block is read or stored.
std::shared_ptr<BDDynamicUIWebViewDelegate> proxyOf(UIWebView& webView) {
    BDRegisterDynamicDelegates();
    auto proxy = std::dynamic_pointer_cast<BDDynamicUIWebViewDelegate>(
        dynamicDelegateForProtocol(webView, BDDynamicUIWebViewDelegate::protocolDescription()));
    webView.delegateSlot().adoptProxy(proxy);
    return proxy;
}

template <typename Signature>
std::function<Signature> linkedBlock(UIWebView& webView, const char* selector) {
    auto* function =
        runtimeBlockFunction<Signature>(proxyOf(webView)->blockImplementationForMethod(sel_registerName(selector)));
    // Gives an empty function when no block is stored under the selector.
    return function ? *function : std::function<Signature>();
}

template <typename Signature>
void setLinkedBlock(UIWebView& webView, const char* selector, std::function<Signature> block) {
    auto proxy = proxyOf(webView);
    // Removing on an empty block keeps an empty function from being installed as the message's
    // answer.
    if (!block) {
        proxy->removeBlockImplementationForMethod(sel_registerName(selector));
        return;
    }
    proxy->implementMethod(sel_registerName(selector), makeRuntimeBlock<Signature>(std::move(block)));
}

// The selector strings under which blocks are stored and found; a mismatch with the delegate
// message would leave a block that nothing calls.
constexpr const char* kShouldStart = "webView:shouldStartLoadWithRequest:navigationType:";
constexpr const char* kDidStart = "webViewDidStartLoad:";
constexpr const char* kDidFinish = "webViewDidFinishLoad:";
constexpr const char* kDidFail = "webView:didFailLoadWithError:";

}  // namespace

UIWebViewBlockExtras::ShouldStartLoadBlock UIWebViewBlockExtras::shouldStartLoadBlock(UIWebView& webView) {
    // The navigation type arrives as a plain long and is passed through unchanged.
    return linkedBlock<bool(UIWebView*, NSURLRequest*, long)>(webView, kShouldStart);
}

void UIWebViewBlockExtras::setShouldStartLoadBlock(UIWebView& webView, ShouldStartLoadBlock block) {
    setLinkedBlock<bool(UIWebView*, NSURLRequest*, long)>(webView, kShouldStart, std::move(block));
}

UIWebViewBlockExtras::LoadBlock UIWebViewBlockExtras::didStartLoadBlock(UIWebView& webView) {
    return linkedBlock<void(UIWebView*)>(webView, kDidStart);
}

void UIWebViewBlockExtras::setDidStartLoadBlock(UIWebView& webView, LoadBlock block) {
    setLinkedBlock<void(UIWebView*)>(webView, kDidStart, std::move(block));
}

UIWebViewBlockExtras::LoadBlock UIWebViewBlockExtras::didFinishLoadBlock(UIWebView& webView) {
    return linkedBlock<void(UIWebView*)>(webView, kDidFinish);
}

void UIWebViewBlockExtras::setDidFinishLoadBlock(UIWebView& webView, LoadBlock block) {
    setLinkedBlock<void(UIWebView*)>(webView, kDidFinish, std::move(block));
}

// Reads the block stored under the failed-load selector, kDidFail.
UIWebViewBlockExtras::FailureBlock UIWebViewBlockExtras::didFinishWithErrorBlock(UIWebView& webView) {
    return linkedBlock<void(UIWebView*, NSError*)>(webView, kDidFail);
}

void UIWebViewBlockExtras::setDidFinishWithErrorBlock(UIWebView& webView, FailureBlock block) {
    setLinkedBlock<void(UIWebView*, NSError*)>(webView, kDidFail, std::move(block));
}
