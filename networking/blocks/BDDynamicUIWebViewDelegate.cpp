/*
 * Relays the web view's four delegate messages, first to the real delegate when it responds and
 * then to the block stored for that selector. responding() fetches the real delegate once and
 * hands it back only when it responds, so each relay tests and calls through the same shared_ptr,
 * which keeps the delegate alive during the call. The load decision merges both sides through
 * combinedAnswer. A side that did not answer is passed on as an empty optional.
 */
#include "networking/blocks/BDDynamicUIWebViewDelegate.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURLRequest.h"

namespace {

SEL shouldStartSelector() {
    static const SEL selector = sel_registerName("webView:shouldStartLoadWithRequest:navigationType:");
    return selector;
}
SEL didStartSelector() {
    static const SEL selector = sel_registerName("webViewDidStartLoad:");
    return selector;
}
SEL didFinishSelector() {
    static const SEL selector = sel_registerName("webViewDidFinishLoad:");
    return selector;
}
SEL didFailSelector() {
    static const SEL selector = sel_registerName("webView:didFailLoadWithError:");
    return selector;
}

}  // namespace

const Protocol* BDDynamicUIWebViewDelegate::protocolDescription() {
    // Built once on first call; the four entries match the four selectors compared in
    // implementsSelectorInCode.
    static const Protocol* protocol = Protocol::registerProtocol(
        "UIWebViewDelegate", {{"webView:shouldStartLoadWithRequest:navigationType:", "B@:@@q", false, true},
                              {"webViewDidStartLoad:", "v@:@", false, true},
                              {"webViewDidFinishLoad:", "v@:@", false, true},
                              {"webView:didFailLoadWithError:", "v@:@@", false, true}});
    return protocol;
}

std::shared_ptr<UIWebViewDelegate> BDDynamicUIWebViewDelegate::realDelegate() const {
    return std::static_pointer_cast<UIWebViewDelegate>(realDelegateObject());
}

void BDDynamicUIWebViewDelegate::setRealDelegate(const std::shared_ptr<UIWebViewDelegate>& delegate) {
    setRealDelegateObject(delegate);
}

std::shared_ptr<UIWebViewDelegate> BDDynamicUIWebViewDelegate::responding(SEL selector) const {
    auto real = realDelegate();
    // Returns nullptr both when there is no real delegate and when it lacks the selector, so
    // callers need only one test.
    return real && delegateRespondsToSelector(real.get(), selector) ? real : nullptr;
}

bool BDDynamicUIWebViewDelegate::implementsSelectorInCode(SEL selector) const {
    return selector == shouldStartSelector() || selector == didStartSelector() || selector == didFinishSelector() ||
           selector == didFailSelector();
}

bool BDDynamicUIWebViewDelegate::realDelegateRespondsToSelector(SEL selector) const {
    // The cheap selector comparison runs first, so the real delegate is only queried for the four
    // handled selectors.
    return implementsSelectorInCode(selector) && responding(selector) != nullptr;
}

bool BDDynamicUIWebViewDelegate::shouldStartLoadWithRequest(UIWebView& webView,
                                                            const std::shared_ptr<NSURLRequest>& request,
                                                            UIWebViewNavigationType navigationType) {
    // Stays empty when no real delegate responds, so combinedAnswer can tell a missing answer from
    // a NO.
    std::optional<bool> realAnswer;
    if (auto real = responding(shouldStartSelector()))
        realAnswer = real->shouldStartLoadWithRequest(webView, request, navigationType);
    bool blockAnswer = true;
    // The block takes raw pointers and a long; the request stays alive through the caller's
    // shared_ptr for the whole call.
    const bool ran = callBlock<bool>(shouldStartSelector(), &blockAnswer, &webView, request.get(),
                                     static_cast<long>(navigationType));
    // Without a block the block side is nullopt rather than the default true.
    return combinedAnswer(realAnswer, ran ? std::optional<bool>(blockAnswer) : std::nullopt);
}

void BDDynamicUIWebViewDelegate::webViewDidStartLoad(UIWebView& webView) {
    // The same order holds for each message: real delegate first, then block.
    if (auto real = responding(didStartSelector())) real->webViewDidStartLoad(webView);
    callBlock<void>(didStartSelector(), nullptr, &webView);
}

void BDDynamicUIWebViewDelegate::webViewDidFinishLoad(UIWebView& webView) {
    if (auto real = responding(didFinishSelector())) real->webViewDidFinishLoad(webView);
    callBlock<void>(didFinishSelector(), nullptr, &webView);
}

void BDDynamicUIWebViewDelegate::didFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) {
    if (auto real = responding(didFailSelector())) real->didFailLoadWithError(webView, error);
    // error.get() is null when no error object was given, and the block receives that null.
    callBlock<void>(didFailSelector(), nullptr, &webView, error.get());
}
