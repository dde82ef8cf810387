#pragma once
// Block properties of the web view: blocks that answer its delegate messages
// beside the delegate, on the view's dynamic delegate
// (BDDynamicUIWebViewDelegate). Setting one routes a view made before the
// proxies were installed through its proxy, keeping its delegate. An empty
// block removes it. Main thread only, as the web view.

#include <functional>

#include "platform/ui/UIWebView.h"

struct UIWebViewBlockExtras {
    using ShouldStartLoadBlock =
        std::function<bool(UIWebView* webView, NSURLRequest* request, long navigationType)>;
    using LoadBlock = std::function<void(UIWebView* webView)>;
    using FailureBlock = std::function<void(UIWebView* webView, NSError* error)>;

    static ShouldStartLoadBlock shouldStartLoadBlock(UIWebView& webView);
    static void setShouldStartLoadBlock(UIWebView& webView, ShouldStartLoadBlock block);
    static LoadBlock didStartLoadBlock(UIWebView& webView);
    static void setDidStartLoadBlock(UIWebView& webView, LoadBlock block);
    static LoadBlock didFinishLoadBlock(UIWebView& webView);
    static void setDidFinishLoadBlock(UIWebView& webView, LoadBlock block);
    static FailureBlock didFinishWithErrorBlock(UIWebView& webView);
    static void setDidFinishWithErrorBlock(UIWebView& webView, FailureBlock block);
};
