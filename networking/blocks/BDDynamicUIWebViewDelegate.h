#pragma once
// BDDynamicUIWebViewDelegate: the dynamic delegate of a web view. Each
// message goes to the real delegate first (when it responds), then to the
// block attached to it: shouldStartLoadBlock, didStartLoadBlock,
// didFinishLoadBlock, didFinishWithErrorBlock. Whether a load may start is
// the real delegate's answer (YES without one) AND the block's (when set),
// so a delegate's NO stops the load whatever the block says. Calls come on
// the main thread, as the web view makes them.

#include <memory>

#include "networking/blocks/BDDynamicDelegate.h"
#include "platform/foundation/DelegateProxy.h"
#include "platform/ui/UIWebView.h"

class BDDynamicUIWebViewDelegate final : public BDDynamicDelegate, public DelegateProxy<UIWebViewDelegate> {
public:
    static const Protocol* protocolDescription();

    explicit BDDynamicUIWebViewDelegate(const Protocol* protocol) : BDDynamicDelegate(protocol) {}

    bool shouldStartLoadWithRequest(UIWebView& webView, const std::shared_ptr<NSURLRequest>& request,
                                    UIWebViewNavigationType navigationType) override;
    void webViewDidStartLoad(UIWebView& webView) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void didFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

    std::shared_ptr<UIWebViewDelegate> realDelegate() const override;
    void setRealDelegate(const std::shared_ptr<UIWebViewDelegate>& delegate) override;

protected:
    bool implementsSelectorInCode(SEL selector) const override;
    bool realDelegateRespondsToSelector(SEL selector) const override;

private:
    std::shared_ptr<UIWebViewDelegate> responding(SEL selector) const;
};
