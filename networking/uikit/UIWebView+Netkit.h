#pragma once
// A web view that loads its page through an HTTP request operation, so that
// the caller sees progress, can rewrite the page before it shows, and gets
// the HTTP stack's errors. A new load cancels the view's current one. The
// operation starts at once (no queue); the blocks are called on the main
// thread. Main thread only.
//
// The page is shown as text: the body is decoded with the text encoding
// given, else the response's (when the platform knows it), else UTF-8, and
// shown with the response's URL as base URL. A body that does not decode
// in that encoding shows nothing and is reported to the failure block.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "networking/http/NKURLConnectionOperation.h"
#include "platform/foundation/NSData.h"

class NKHTTPRequestOperation;
class NKHTTPRequestSerializer;
class NKHTTPResponseSerializer;
class NSError;
class NSHTTPURLResponse;
class NSURLRequest;
class UIWebView;

using NKWebViewTextSuccessBlock =
    std::function<std::string(const std::shared_ptr<NSHTTPURLResponse>& response, const std::string& text)>;
using NKWebViewDataSuccessBlock =
    std::function<NSData(const std::shared_ptr<NSHTTPURLResponse>& response, const NSData& data)>;
using NKWebViewFailureBlock = std::function<void(const std::shared_ptr<NSError>& error)>;

// The view's serializers; until one is set each view uses a shared default.
std::shared_ptr<NKHTTPRequestSerializer> requestSerializer(const std::shared_ptr<UIWebView>& webView);
void setRequestSerializer(const std::shared_ptr<UIWebView>& webView, std::shared_ptr<NKHTTPRequestSerializer> serializer);
std::shared_ptr<NKHTTPResponseSerializer> responseSerializer(const std::shared_ptr<UIWebView>& webView);
void setResponseSerializer(const std::shared_ptr<UIWebView>& webView,
                           std::shared_ptr<NKHTTPResponseSerializer> serializer);

// Text load: the success block may replace the page text.
void loadRequest(const std::shared_ptr<UIWebView>& webView, const std::shared_ptr<NSURLRequest>& request,
                 NKURLConnectionOperation::ProgressBlock progress, NKWebViewTextSuccessBlock success,
                 NKWebViewFailureBlock failure);
// Data load: the success block may replace the body; MIME type and text
// encoding name override the response's.
void loadRequest(const std::shared_ptr<UIWebView>& webView, const std::shared_ptr<NSURLRequest>& request,
                 const std::optional<std::string>& MIMEType, const std::optional<std::string>& textEncodingName,
                 NKURLConnectionOperation::ProgressBlock progress, NKWebViewDataSuccessBlock success,
                 NKWebViewFailureBlock failure);

std::shared_ptr<NKHTTPRequestOperation> nk_HTTPRequestOperation(const std::shared_ptr<UIWebView>& webView);
