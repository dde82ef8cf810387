#pragma once
// UIWebViewDelegate: what a web view asks and tells the object that owns it
// about its page loads. Every method has a default body (allow every load,
// ignore the news). Calls come on the main thread; for one load the order is
// shouldStartLoadWithRequest, webViewDidStartLoad, then webViewDidFinishLoad
// or didFailLoadWithError. Redirects and page-made navigations are asked
// about too (type Other, or LinkClicked / FormSubmitted for the user's acts).

#include <memory>

class NSError;
class NSURLRequest;
class UIWebView;

enum UIWebViewNavigationType : long {
    UIWebViewNavigationTypeLinkClicked,
    UIWebViewNavigationTypeFormSubmitted,
    UIWebViewNavigationTypeBackForward,
    UIWebViewNavigationTypeReload,
    UIWebViewNavigationTypeFormResubmitted,
    UIWebViewNavigationTypeOther,
};

// The domain of the engine's own load errors; 102 is a load interrupted by a
// navigation decision (a redirect or page load the delegate refused).
inline constexpr const char* WebKitErrorDomain = "WebKitErrorDomain";
inline constexpr long WebKitErrorFrameLoadInterruptedByPolicyChange = 102;

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;

    // False stops the load before anything is requested.
    virtual bool shouldStartLoadWithRequest(UIWebView& webView, const std::shared_ptr<NSURLRequest>& request,
                                            UIWebViewNavigationType navigationType) {
        (void)webView, (void)request, (void)navigationType;
        return true;
    }
    virtual void webViewDidStartLoad(UIWebView& webView) { (void)webView; }
    virtual void webViewDidFinishLoad(UIWebView& webView) { (void)webView; }
    // NSURLErrorDomain codes for transport failures (-1004 for a refused
    // connection), -999 for a load replaced or stopped, WebKitErrorDomain 102
    // for a redirect the delegate refused.
    virtual void didFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) {
        (void)webView, (void)error;
    }
};
