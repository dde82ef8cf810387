/*
 * Loads a page into a web view through an NKHTTPRequestOperation and keeps per-view state: the
 * pending operation and optional request and response serializers, which otherwise fall back to
 * shared defaults. loadRequest cancels the view's previous operation, serializes the request and
 * starts a new operation. On success it decodes the body to text and passes it to loadHTMLString,
 * with the response URL as base. The text overload wraps its block in a data block that decodes
 * the body, passes the text through the caller and encodes it again in the same encoding.
 */
#include "networking/uikit/UIWebView+Netkit.h"

#include "networking/http/NKHTTPRequestOperation.h"
#include "networking/http/NKHTTPRequestSerializer.h"
#include "networking/http/NKHTTPResponseSerializer.h"
#include "networking/http/NetkitErrors.h"
#include "networking/uikit/PerViewState.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIWebView.h"

namespace {

// Per-view state. A null serializer means the shared default returned by requestSerializer or
// responseSerializer.
struct WebViewLoad {
    std::shared_ptr<NKHTTPRequestOperation> operation;
    std::shared_ptr<NKHTTPRequestSerializer> requestSerializer;
    std::shared_ptr<NKHTTPResponseSerializer> responseSerializer;
};

// Never destroyed: it holds loads that other threads still run while the process exits.
PerViewState<UIWebView, WebViewLoad>& loads() {
    static ProcessLifetime<PerViewState<UIWebView, WebViewLoad>> table;
    return *table;
}

// Maps an IANA charset name to an encoding. A missing or unrecognized name falls back to UTF-8, so
// a response with no charset is decoded as UTF-8.
NSStringEncoding encodingNamed(const std::optional<std::string>& name) {
    if (name)
        if (auto known = NSStringEncodingFromIANACharSetName(*name)) return *known;
    return NSUTF8StringEncoding;
}

// Reported in the Netkit error domain when the body does not decode as text in the chosen
// encoding.
std::shared_ptr<NSError> undecodableTextError() {
    return NSError::errorWithDomain(
        NetkitErrorDomain, -1016,
        Value(ValueDictionary{{NSLocalizedDescriptionKey, Value("The page is not text in its encoding.")}}));
}

}  // namespace

std::shared_ptr<NKHTTPRequestSerializer> requestSerializer(const std::shared_ptr<UIWebView>& webView) {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* shared = new std::shared_ptr<NKHTTPRequestSerializer>(NKHTTPRequestSerializer::serializer());
    const WebViewLoad* load = webView ? loads().find(webView) : nullptr;
    return load && load->requestSerializer ? load->requestSerializer : *shared;
}

void setRequestSerializer(const std::shared_ptr<UIWebView>& webView, std::shared_ptr<NKHTTPRequestSerializer> serializer) {
    if (webView) loads()[webView].requestSerializer = std::move(serializer);
}

std::shared_ptr<NKHTTPResponseSerializer> responseSerializer(const std::shared_ptr<UIWebView>& webView) {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* shared =
        new std::shared_ptr<NKHTTPResponseSerializer>(NKHTTPResponseSerializer::serializer());
    const WebViewLoad* load = webView ? loads().find(webView) : nullptr;
    return load && load->responseSerializer ? load->responseSerializer : *shared;
}

void setResponseSerializer(const std::shared_ptr<UIWebView>& webView,
                           std::shared_ptr<NKHTTPResponseSerializer> serializer) {
    if (webView) loads()[webView].responseSerializer = std::move(serializer);
}

void loadRequest(const std::shared_ptr<UIWebView>& webView, const std::shared_ptr<NSURLRequest>& request,
                 NKURLConnectionOperation::ProgressBlock progress, NKWebViewTextSuccessBlock success,
                 NKWebViewFailureBlock failure) {
    // The text passes through the caller's block in the page's own encoding
    // and goes back to bytes in that same encoding.
    NKWebViewDataSuccessBlock rewrite;
    if (success) {
        // When the bytes do not decode, the caller's block is skipped and the original bytes pass
        // through. When the returned text cannot be encoded back, the original bytes are also
        // kept.
        rewrite = [success](const std::shared_ptr<NSHTTPURLResponse>& response, const NSData& data) -> NSData {
            const NSStringEncoding encoding = encodingNamed(response ? response->textEncodingName() : std::nullopt);
            auto text = NSString::stringWithData(data, encoding);
            if (!text) return data;
            auto encoded = NSString::dataUsingEncoding(success(response, *text), encoding);
            return encoded ? *encoded : data;
        };
    }
    // MIME type and encoding name stay unset, so the response's own encoding is used again when
    // the rewritten data is shown.
    loadRequest(webView, request, std::nullopt, std::nullopt, std::move(progress), std::move(rewrite),
                std::move(failure));
}

void loadRequest(const std::shared_ptr<UIWebView>& webView, const std::shared_ptr<NSURLRequest>& request,
                 const std::optional<std::string>& MIMEType, const std::optional<std::string>& textEncodingName,
                 NKURLConnectionOperation::ProgressBlock progress, NKWebViewDataSuccessBlock success,
                 NKWebViewFailureBlock failure) {
    if (!webView || !request) return;
    // operator[] creates the view's entry; any previous operation is cancelled before the new
    // request is even serialized.
    WebViewLoad& load = loads()[webView];
    if (load.operation) load.operation->cancel();

    std::shared_ptr<NSError> serializationError;
    // Uses the view's request serializer with no parameters. On failure the serializer's error
    // goes to the failure block and no new operation starts.
    auto serialized = requestSerializer(webView)->requestBySerializingRequest(request, Value(), &serializationError);
    if (!serialized) {
        if (failure) failure(serializationError);
        return;
    }
    auto operation = std::make_shared<NKHTTPRequestOperation>(serialized);
    operation->setResponseSerializer(responseSerializer(webView));
    // The progress block, which may be empty, follows the download.
    operation->setDownloadProgressBlock(std::move(progress));
    load.operation = operation;

    std::weak_ptr<UIWebView> weakView = webView;
    (void)MIMEType;  // the view shows text pages only
    operation->setCompletionBlockWithSuccess(
        [weakView, textEncodingName, success, failure](const std::shared_ptr<NKHTTPRequestOperation>& finished,
                                                       const Value&) {
            auto response = finished->response();
            // A missing body is treated as empty data.
            NSData data = finished->responseData().value_or(NSData());
            // The data block runs before the view check, so it is called even when the view has
            // already gone.
            if (success) data = success(response, data);
            auto strong = weakView.lock();
            if (!strong) return;
            // An explicit textEncodingName wins over the response's; with neither, encodingNamed
            // chooses UTF-8.
            const auto encodingName = textEncodingName ? textEncodingName : (response ? response->textEncodingName() : std::nullopt);
            auto text = NSString::stringWithData(data, encodingNamed(encodingName));
            if (!text) {
                if (failure) failure(undecodableTextError());
                return;
            }
            // The response URL becomes the base for relative links; with no response the base is
            // null.
            strong->loadHTMLString(*text, response ? response->URL() : nullptr);
        },
        [failure](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>& error) {
            if (failure) failure(error);
        });
    // Started directly on this operation rather than added to an operation queue.
    operation->start();
}

std::shared_ptr<NKHTTPRequestOperation> nk_HTTPRequestOperation(const std::shared_ptr<UIWebView>& webView) {
    const WebViewLoad* load = webView ? loads().find(webView) : nullptr;
    return load ? load->operation : nullptr;
}
