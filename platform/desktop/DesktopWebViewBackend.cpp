/*
 * Runs a web view's page in a WebKitGTK view. The constructor makes the engine view, connects its
 * navigation-policy and load signals to Signals with the backend as data, and registers the widget
 * with the desktop host when there is one. Policy decisions ask the UIWebView whether to start and
 * remember the allowed request. Load events become did-start, did-finish and did-fail, the last
 * with a platform error, and each signal queues a run-loop turn so the host redraws. Load and
 * history calls go straight to the engine, and evaluateScript blocks by turning GLib's default
 * context until the engine answers or five seconds pass.
 */
#include "platform/desktop/DesktopWebViewBackend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstring>

#include "platform/desktop/DesktopHost.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLLoadingErrors.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIWebView.h"

namespace {

// The engine's signals reach the delegate outside a turn of the main run
// loop, after which the host redraws: a turn is asked for, so that what the
// delegate changed (a title, a button) is shown at once.
void redrawAfterEngineNews() {
    // An empty block is enough: running it is a turn of the main run loop, and the run-loop source
    // calls the host's after-turn redraw once that turn ends.
    dispatch_async(dispatch_get_main_queue(), [] {});
}

// How long evaluateScript turns the main context before it gives up and returns an empty string.
constexpr double kScriptWaitSeconds = 5;

// Redirect is tested first, so a link click that was redirected reports Other, not LinkClicked;
// any engine type without a counterpart also falls to Other.
UIWebViewNavigationType navigationTypeOf(WebKitNavigationAction* action) {
    if (webkit_navigation_action_is_redirect(action)) return UIWebViewNavigationTypeOther;
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return UIWebViewNavigationTypeLinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return UIWebViewNavigationTypeFormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return UIWebViewNavigationTypeBackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return UIWebViewNavigationTypeReload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return UIWebViewNavigationTypeFormResubmitted;
        default: return UIWebViewNavigationTypeOther;
    }
}

// Copies the URL, the method and every header into a platform request, so the delegate sees what
// the engine is about to send; the body is not copied.
std::shared_ptr<NSURLRequest> requestOf(WebKitURIRequest* engineRequest) {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(webkit_uri_request_get_uri(engineRequest)));
    if (const char* method = webkit_uri_request_get_http_method(engineRequest)) request->setHTTPMethod(method);
    // The engine may give no header set (null), and then no headers are copied.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
        SoupMessageHeadersIter iterator;
        soup_message_headers_iter_init(&iterator, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iterator, &name, &value)) request->addValue(value, name);
    }
    return request;
}

// The platform's code for an engine's load error.
std::shared_ptr<NSError> platformError(const GError* error, const char* failingURI) {
    auto URL = NSURL::URLWithString(failingURI ? failingURI : "");
    // Policy errors keep the engine's own code, not remapped, under WebKitErrorDomain, with the
    // engine's message as the localized description.
    if (error->domain == WEBKIT_POLICY_ERROR)
        return NSError::errorWithDomain(WebKitErrorDomain, error->code,
                                        Value::dictionary({{NSLocalizedDescriptionKey, Value(error->message)}}));
    long code = NSURLErrorUnknown;
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED: code = NSURLErrorCancelled; break;
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: code = NSURLErrorFileDoesNotExist; break;
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: code = NSURLErrorUnsupportedURL; break;
            default: break;
        }
    }
    // Only codes still unknown after the table are read from the message, and the first phrase
    // that matches wins: "Connection refused" gives CannotConnectToHost even if the text also
    // mentions resolving. A message that matches nothing becomes NetworkConnectionLost, and no
    // message at all leaves NSURLErrorUnknown.
    if (code == NSURLErrorUnknown && error->message) {
        // Transport failures arrive as text from the engine's network stack.
        const std::string message = error->message;
        if (message.find("refused") != std::string::npos) code = NSURLErrorCannotConnectToHost;
        else if (message.find("resolve") != std::string::npos) code = NSURLErrorCannotFindHost;
        else if (message.find("timed out") != std::string::npos) code = NSURLErrorTimedOut;
        else if (message.find("TLS") != std::string::npos || message.find("certificate") != std::string::npos)
            code = NSURLErrorSecureConnectionFailed;
        else code = NSURLErrorNetworkConnectionLost;
    }
    return URLLoadingError(code, URL);
}

// An evaluation's answer, shared between the waiting call and the engine's callback.
struct ScriptResult {
    // Set by the engine's callback; evaluateScript stops waiting once it is true.
    bool done = false;
    // Stays empty for undefined, null, an error or no answer in time.
    std::string text;
};

}  // namespace

// Static handlers for the engine's signals. Each receives the backend as its data pointer, so each
// is valid only while the constructor's connections stand, and the destructor ends those first.
struct DesktopWebViewBackend::Signals {
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        auto* backend = static_cast<DesktopWebViewBackend*>(data);
        // Response decisions and any other kind are left to the engine's default by returning
        // FALSE.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        // The guard from keepAlive is held until the handler returns, across the delegate's
        // callback.
        auto alive = backend->webView_.keepAlive();
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* engineRequest = webkit_navigation_action_get_request(action);
        auto request = requestOf(engineRequest);
        // The decision is referenced across the delegate's call and released only after it is used
        // or ignored, so it stays valid whatever the delegate does meanwhile.
        g_object_ref(decision);
        const bool allowed = backend->webView_.backendShouldStartLoad(request, navigationTypeOf(action));
        if (!allowed) {
            webkit_policy_decision_ignore(decision);
        } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // One page per web view: a new window's page opens in this one.
            webkit_policy_decision_ignore(decision);
            webkit_web_view_load_request(WEBKIT_WEB_VIEW(backend->widget_), engineRequest);
        } else {
            // Only an allowed navigation in this view becomes the answer of request(); a refused
            // or new-window navigation leaves the previous request in place.
            backend->request_ = request;
            webkit_policy_decision_use(decision);
        }
        g_object_unref(decision);
        // TRUE tells the engine the decision was made here.
        return TRUE;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* backend = static_cast<DesktopWebViewBackend*>(data);
        auto alive = backend->webView_.keepAlive();
        if (event == WEBKIT_LOAD_STARTED) {
            // Each new load clears the failure flag, so one failed load does not hide the next
            // load's finish.
            backend->failed_ = false;
            backend->webView_.backendDidStartLoad();
        } else if (event == WEBKIT_LOAD_FINISHED && !backend->failed_) {
            backend->webView_.backendDidFinishLoad();
        }
        redrawAfterEngineNews();
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingURI, GError* error, gpointer data) {
        auto* backend = static_cast<DesktopWebViewBackend*>(data);
        auto alive = backend->webView_.keepAlive();
        backend->failed_ = true;
        backend->webView_.backendDidFailLoad(platformError(error, failingURI));
        redrawAfterEngineNews();
        return TRUE;  // no error page: the application shows its own
    }
};

// g_object_ref_sink takes the new widget's floating reference, so the backend owns it until the
// destructor's unref, whether or not the host holds it.
DesktopWebViewBackend::DesktopWebViewBackend(UIWebView& webView) : webView_(webView) {
    widget_ = webkit_web_view_new();
    g_object_ref_sink(widget_);
    g_signal_connect(widget_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
    g_signal_connect(widget_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
    g_signal_connect(widget_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
    // Without a host the page still loads and runs scripts but is never shown.
    if (auto host = DesktopHost::shared()) host->addWebView(webView_, widget_);
}

DesktopWebViewBackend::~DesktopWebViewBackend() {
    // Handlers are disconnected before the stop, so no signal the stop emits can reach a backend
    // that is being destroyed.
    g_signal_handlers_disconnect_by_data(widget_, this);
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(widget_));
    // The host lets go of the widget before the backend's last reference is dropped.
    if (auto host = DesktopHost::shared()) host->removeWebView(widget_);
    g_object_unref(widget_);
}

void DesktopWebViewBackend::loadRequest(const std::shared_ptr<NSURLRequest>& request) {
    // A request without a URL is dropped: there is no load and no delegate call.
    if (!request->URL()) return;
    WebKitURIRequest* engineRequest = webkit_uri_request_new(request->URL()->absoluteString().c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
        // Only the URL and header fields cross over, not the method or body, so every load is a
        // GET; replace keeps one value per field name.
        for (const auto& [name, value] : request->allHTTPHeaderFields())
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    webkit_web_view_load_request(WEBKIT_WEB_VIEW(widget_), engineRequest);
    // The load call does not consume the request, so this reference is dropped here.
    g_object_unref(engineRequest);
    // The view may have moved into place since the host last looked.
    if (auto host = DesktopHost::shared()) host->setNeedsDisplay();
}

void DesktopWebViewBackend::loadHTMLString(const std::string& html, const std::shared_ptr<NSURL>& baseURL) {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(widget_), html.c_str(),
                              baseURL ? baseURL->absoluteString().c_str() : nullptr);
    if (auto host = DesktopHost::shared()) host->setNeedsDisplay();
}

void DesktopWebViewBackend::stopLoading() { webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(widget_)); }
void DesktopWebViewBackend::reload() { webkit_web_view_reload(WEBKIT_WEB_VIEW(widget_)); }
void DesktopWebViewBackend::goBack() { webkit_web_view_go_back(WEBKIT_WEB_VIEW(widget_)); }
void DesktopWebViewBackend::goForward() { webkit_web_view_go_forward(WEBKIT_WEB_VIEW(widget_)); }
bool DesktopWebViewBackend::canGoBack() const { return webkit_web_view_can_go_back(WEBKIT_WEB_VIEW(widget_)); }
bool DesktopWebViewBackend::canGoForward() const { return webkit_web_view_can_go_forward(WEBKIT_WEB_VIEW(widget_)); }
bool DesktopWebViewBackend::isLoading() const { return webkit_web_view_is_loading(WEBKIT_WEB_VIEW(widget_)); }

std::string DesktopWebViewBackend::evaluateScript(const std::string& script) {
    // The answer lives in a shared object. One reference stays here and a heap copy goes to the
    // callback, so a callback that arrives after the deadline still writes into live memory.
    auto result = std::make_shared<ScriptResult>();
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(widget_), script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* asyncResult, gpointer data) {
            // Taking the heap copy into a unique_ptr frees it on every path out of the callback.
            std::unique_ptr<std::shared_ptr<ScriptResult>> result(static_cast<std::shared_ptr<ScriptResult>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), asyncResult, &error);
            if (value) {
                // undefined and null leave the text empty instead of their string forms; a script
                // returning 42 gives "42".
                if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                    char* text = jsc_value_to_string(value);
                    (*result)->text = text ? text : "";
                    g_free(text);
                }
                g_object_unref(value);
            }
            // The error is dropped; the caller only sees an empty string.
            if (error) g_error_free(error);
            (*result)->done = true;
        },
        new std::shared_ptr<ScriptResult>(result));
    // While this waits, every source on GLib's default context can dispatch, so GTK input and main
    // run-loop turns may run inside this call.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kScriptWaitSeconds);
    // The blocking iteration returns only when some source fires. This 10 ms source makes it
    // return at least that often so the deadline is checked, about 500 times over five seconds at
    // most.
    const guint poll = g_timeout_add(10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!result->done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(poll);
    // After a timeout the empty text is returned, and any late answer is discarded.
    if (!result->done) NSLog("UIWebView: the page did not answer a script in time");
    return result->text;
}
