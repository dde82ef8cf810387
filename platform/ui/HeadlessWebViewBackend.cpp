/*
 * Loads pages for a UIWebView without a browser engine. navigate asks the view whether to start,
 * interrupts any load in progress, and then either posts inline HTML (or about:blank) to the main
 * run loop or starts an NSURLConnection whose Loader collects the body. A finished load is parsed
 * into a WebPageDocument, sets the page URL and history, and is reported to the view; failures and
 * interruptions reach the view as errors. generation_ is bumped at every load start and end, so
 * code that calls into the view, which may start or stop loads reentrantly, can tell its load was
 * superseded. Links, form submissions and a few fixed script expressions found in the document all
 * lead back into navigate.
 */
#include "platform/ui/HeadlessWebViewBackend.h"

#include <regex>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/URLLoadingErrors.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/WebPageDocument.h"

// The connection's delegate: collects the body and hands the outcome to the
// back end, until the back end detaches it (a cancelled or replaced load).
class HeadlessWebViewBackend::Loader final : public NSURLConnectionDelegate,
                                             public std::enable_shared_from_this<Loader> {
public:
    // backend_ is a plain pointer. detach clears it so that callbacks arriving afterwards reach no
    // back end.
    explicit Loader(HeadlessWebViewBackend& backend) : backend_(&backend) {}
    void detach() { backend_ = nullptr; }

    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection&, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override {
        // Only redirects are put to the view. The first request, and every request seen by a
        // detached loader, passes through unchanged. Returning nullptr refuses the redirect.
        if (!redirectResponse || !backend_) return request;
        auto keep = shared_from_this();  // the back end may let go of this loader meanwhile
        bool follow = true;
        backend_->loaderWillRedirect(request, follow);
        return follow ? request : nullptr;
    }
    void didReceiveResponse(NSURLConnection&, const std::shared_ptr<NSURLResponse>& response) override {
        // A new response, for instance after a redirect, discards the body bytes collected so far.
        response_ = response;
        body_.clear();
    }
    void didReceiveData(NSURLConnection& connection, const NSData& data) override {
        if (!backend_) return;
        auto keep = shared_from_this();
        // The limit is checked before appending, so body_ never exceeds kMaximumPageBytes. The
        // back end pointer is copied first because the failure path detaches this loader.
        if (body_.size() + data.length() > kMaximumPageBytes) {
            auto backend = backend_;
            connection.cancel();
            backend->loaderFailed(URLLoadingError(NSURLErrorDataLengthExceedsMaximum,
                                                  response_ ? response_->URL() : nullptr));
            return;
        }
        body_.append(reinterpret_cast<const char*>(data.bytes()), data.length());
    }
    void connectionDidFinishLoading(NSURLConnection&) override {
        if (!backend_) return;
        auto keep = shared_from_this();
        const std::string MIMEType = response_ ? response_->MIMEType() : std::string();
        // A response without a MIME type is treated as HTML. Any other type, such as text/plain,
        // gives an empty document.
        const bool isHTML = MIMEType.empty() || MIMEType == "text/html" || MIMEType == "application/xhtml+xml";
        backend_->loaderFinished(body_, response_ ? response_->textEncodingName() : std::nullopt,
                                 response_ ? response_->URL() : nullptr, isHTML);
    }
    void didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>& error) override {
        auto keep = shared_from_this();
        if (backend_) backend_->loaderFailed(error);
    }

private:
    HeadlessWebViewBackend* backend_;
    std::shared_ptr<NSURLResponse> response_;
    std::string body_;
};

namespace {

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, space is "+".
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    // Each byte is encoded separately, so "é" (bytes C3 A9) becomes "%C3%A9" and "a b&c" becomes
    // "a+b%26c".
    auto encode = [](const std::string& text) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
                out += char(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    std::string body;
    // Fields keep their order and duplicate names are all sent. An empty field list gives an empty
    // body.
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += encode(name) + "=" + encode(value);
    }
    return body;
}

// Trailing blanks and semicolons are stripped, but only leading blanks. For example, "
// document.title ; \n" becomes "document.title".
std::string trimmedScript(std::string script) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!script.empty() && (isSpace(script.back()) || script.back() == ';')) script.pop_back();
    std::size_t start = 0;
    while (start < script.size() && isSpace(script[start])) ++start;
    return script.substr(start);
}

std::shared_ptr<NSURLRequest> aboutBlankRequest() {
    return NSURLRequest::requestWithURL(NSURL::URLWithString("about:blank"));
}

}  // namespace

HeadlessWebViewBackend::HeadlessWebViewBackend(UIWebView& webView) : webView_(webView) {}

// Cancelling here detaches the loader, so no connection callback reaches a destroyed back end.
HeadlessWebViewBackend::~HeadlessWebViewBackend() { cancelConnection(); }

// The loader is detached before the cancel, so any callback during or after the cancel finds no
// back end.
void HeadlessWebViewBackend::cancelConnection() {
    if (loader_) loader_->detach();
    if (connection_) connection_->cancel();
    loader_ = nullptr;
    connection_ = nullptr;
}

void HeadlessWebViewBackend::loadRequest(const std::shared_ptr<NSURLRequest>& request) {
    navigate({{request->copy(), std::nullopt}, UIWebViewNavigationTypeOther, std::nullopt});
}

void HeadlessWebViewBackend::loadHTMLString(const std::string& html, const std::shared_ptr<NSURL>& baseURL) {
    // Without a base URL the page counts as about:blank. The HTML travels in the history entry, so
    // reload and back/forward show it again without the network.
    auto request = baseURL ? NSURLRequest::requestWithURL(baseURL) : aboutBlankRequest();
    navigate({{request, html}, UIWebViewNavigationTypeOther, std::nullopt});
}

void HeadlessWebViewBackend::stopLoading() {
    auto alive = webView_.keepAlive();
    interruptLoad();
}

// Returns 0 when nothing was loading, and otherwise the generation set by this interruption.
// navigate compares it with generation_ afterwards to spot a load started from inside the view's
// cancelled-load callback.
uint64_t HeadlessWebViewBackend::interruptLoad() {
    if (!loading_) return 0;
    cancelConnection();
    loading_ = false;
    const uint64_t generation = ++generation_;
    auto URL = pending_ ? pending_->entry.request->URL() : nullptr;
    pending_.reset();
    webView_.backendDidFailLoad(URLLoadingError(NSURLErrorCancelled, URL));
    return generation;
}

void HeadlessWebViewBackend::reload() {
    // Reload needs a current entry. Passing historyIndex_ makes the finish leave the history's
    // length alone.
    if (!historyIndex_) return;
    navigate({history_[*historyIndex_], UIWebViewNavigationTypeReload, historyIndex_});
}

void HeadlessWebViewBackend::goBack() {
    if (!canGoBack()) return;
    // Passing the target index makes loaderFinished move historyIndex_ instead of truncating the
    // history and appending.
    navigate({history_[*historyIndex_ - 1], UIWebViewNavigationTypeBackForward, *historyIndex_ - 1});
}

void HeadlessWebViewBackend::goForward() {
    if (!canGoForward()) return;
    navigate({history_[*historyIndex_ + 1], UIWebViewNavigationTypeBackForward, *historyIndex_ + 1});
}

bool HeadlessWebViewBackend::canGoBack() const { return historyIndex_ && *historyIndex_ > 0; }

// With three entries at index 1, both back (to 0) and forward (to 2) are possible.
bool HeadlessWebViewBackend::canGoForward() const { return historyIndex_ && *historyIndex_ + 1 < history_.size(); }

void HeadlessWebViewBackend::navigate(Navigation navigation) {
    auto alive = webView_.keepAlive();
    // questions_ counts the questions asked. A navigation started by the delegate from inside
    // backendShouldStartLoad bumps it, and this outer call then gives up.
    const uint64_t asked = ++questions_;
    if (!webView_.backendShouldStartLoad(navigation.entry.request, navigation.type)) return;
    // The delegate started another navigation meanwhile: that one wins.
    if (questions_ != asked) return;
    const uint64_t interrupted = interruptLoad();
    if (interrupted && generation_ != interrupted) return;  // a load started from inside did-fail
    const uint64_t generation = ++generation_;
    loading_ = true;
    request_ = navigation.entry.request;
    pending_ = navigation;
    // The did-start callback may stop or replace this load; the generation check right after
    // detects that.
    webView_.backendDidStartLoad();
    if (generation_ != generation) return;  // stopped or replaced from inside did-start

    const auto& URL = navigation.entry.request->URL();
    const bool blank = URL && URL->absoluteString() == "about:blank";
    if (navigation.entry.html || blank) {
        // Shown on the next turn, as a load from the network would be.
        auto html = navigation.entry.html.value_or(std::string());
        // The view owns this back end: while the view lives, so does `this`.
        std::weak_ptr<UIView> weakView = webView_.keepAlive();
        // this is captured raw and used only after weakView locks and the generation still
        // matches.
        NSRunLoop::mainRunLoop()->performBlock([this, weakView, generation, html, URL] {
            auto alive = weakView.lock();
            if (!alive || generation_ != generation) return;
            // Inline pages are always parsed as UTF-8 HTML.
            loaderFinished(html, std::string("utf-8"), URL, true);
        });
        return;
    }
    // The connection is created unstarted and scheduled on the main run loop in the common modes
    // before start, so its callbacks arrive there.
    loader_ = std::make_shared<Loader>(*this);
    connection_ = NSURLConnection::create(navigation.entry.request, loader_, false);
    connection_->scheduleInRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    connection_->start();
}

void HeadlessWebViewBackend::loaderWillRedirect(const std::shared_ptr<NSURLRequest>& request, bool& follow) {
    auto alive = webView_.keepAlive();
    const uint64_t generation = generation_;
    // Redirects are asked about as type Other, whatever kind of navigation began the load.
    follow = webView_.backendShouldStartLoad(request, UIWebViewNavigationTypeOther);
    if (generation_ != generation) {
        // The delegate replaced or stopped this load from inside the question.
        follow = false;
        return;
    }
    if (follow) {
        // request_ follows the redirected request, while the history entry keeps the one that
        // started the navigation.
        request_ = request;
        return;
    }
    // A refused redirect ends the load with the policy-change error from WebKitErrorDomain, not a
    // cancellation.
    cancelConnection();
    loading_ = false;
    pending_.reset();
    ++generation_;
    webView_.backendDidFailLoad(NSError::errorWithDomain(
        WebKitErrorDomain, WebKitErrorFrameLoadInterruptedByPolicyChange,
        Value::dictionary({{NSLocalizedDescriptionKey, Value("Frame load interrupted")},
                           {NSURLErrorFailingURLStringErrorKey,
                            Value(request->URL() ? request->URL()->absoluteString() : std::string())}})));
}

void HeadlessWebViewBackend::loaderFinished(const std::string& bytes, const std::optional<std::string>& encoding,
                                            const std::shared_ptr<NSURL>& URL, bool isHTML) {
    auto alive = webView_.keepAlive();
    // bytes may be the loader's own body; the loader's keep reference holds it alive after loader_
    // is released here.
    cancelConnection();
    // A finish arriving after the load was interrupted finds no pending navigation and is dropped.
    if (!pending_) return;
    Navigation navigation = std::move(*pending_);
    pending_.reset();
    // Pages that are not HTML show no text.
    document_ = WebPageDocument::parse(isHTML ? bytes : std::string(), encoding);
    // The response's URL, as it stands after redirects, wins over the requested one.
    pageURL_ = URL ? URL : navigation.entry.request->URL();
    if (navigation.historyIndex) {
        historyIndex_ = navigation.historyIndex;
    } else {
        // A new page from the middle of the history drops the forward entries. With four entries
        // at index 1, two are kept, then the new one is appended at index 2.
        if (historyIndex_) history_.resize(*historyIndex_ + 1);
        history_.push_back(navigation.entry);
        historyIndex_ = history_.size() - 1;
    }
    loading_ = false;
    // Bumping the generation marks the load done, so a pending inline block or stale callback for
    // it is ignored.
    ++generation_;
    webView_.backendDidFinishLoad();
}

void HeadlessWebViewBackend::loaderFailed(const std::shared_ptr<NSError>& error) {
    auto alive = webView_.keepAlive();
    cancelConnection();
    loading_ = false;
    pending_.reset();
    ++generation_;
    webView_.backendDidFailLoad(error);
}

// A base href is first resolved against the page URL; one that fails to parse is ignored and the
// page URL is used.
std::shared_ptr<NSURL> HeadlessWebViewBackend::resolve(const std::string& href) const {
    auto base = pageURL_;
    if (document_) {
        if (auto baseHref = document_->baseHref(); !baseHref.empty()) {
            if (auto resolved = NSURL::URLWithString(baseHref, pageURL_)) base = resolved->absoluteURL();
        }
    }
    auto URL = NSURL::URLWithString(href, base);
    return URL ? URL->absoluteURL() : nullptr;
}

void HeadlessWebViewBackend::activate(const WebPageActivation& activation) {
    switch (activation.kind) {
        case WebPageActivation::Kind::none: return;
        case WebPageActivation::Kind::link: {
            // Script links do nothing here: page scripts do not run.
            if (activation.href.rfind("javascript:", 0) == 0) return;
            auto URL = resolve(activation.href);
            if (!URL) return;
            navigate({{NSURLRequest::requestWithURL(URL), std::nullopt}, UIWebViewNavigationTypeLinkClicked,
                      std::nullopt});
            return;
        }
        case WebPageActivation::Kind::form: {
            auto URL = resolve(activation.form.action);
            if (!URL) return;
            const std::string encoded = formEncode(activation.form.fields);
            std::shared_ptr<NSMutableURLRequest> request;
            // Only the exact string "POST" posts. Anything else, "post" or an empty method
            // included, submits as GET.
            if (activation.form.method == "POST") {
                request = NSMutableURLRequest::requestWithURL(URL);
                request->setHTTPMethod("POST");
                request->setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
                request->setHTTPBody(NSData(encoded.data(), encoded.size()));
            } else {
                std::string text = URL->absoluteString();
                // The fragment is dropped and any query is replaced by the fields. For example,
                // "/s?q=1#top" with a=b gives "/s?a=b", and an empty field list leaves a bare "?".
                text = text.substr(0, text.find('#'));
                text = text.substr(0, text.find('?')) + "?" + encoded;
                request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(text));
            }
            navigate({{request, std::nullopt}, UIWebViewNavigationTypeFormSubmitted, std::nullopt});
            return;
        }
    }
}

std::string HeadlessWebViewBackend::evaluateScript(const std::string& script) {
    // The pattern matches only getElementById with an id in matching quotes, followed by
    // .innerHTML or .click(). An id containing a quote never matches.
    static const std::regex elementById(R"(^document\.getElementById\(\s*(['"])([^'"]*)\1\s*\)\.(innerHTML|click\(\s*\))$)");
    const std::string expression = trimmedScript(script);
    std::smatch match;
    // Every other expression must match one of these forms exactly after trimming.
    if (expression == "document.title") return document_ ? document_->title() : std::string();
    if (expression == "location.href" || expression == "document.location.href" ||
        expression == "window.location.href")
        return pageURL_ ? pageURL_->absoluteString() : std::string();
    if (expression == "document.body.innerText") {
        std::string text;
        if (document_)
            for (const auto& block : document_->textBlocks()) text += (text.empty() ? "" : "\n") + block;
        return text;
    }
    if (std::regex_match(expression, match, elementById)) {
        if (!document_) return {};
        const std::string id = match[2];
        if (match[3] == "innerHTML") return document_->innerHTMLOfElementWithId(id).value_or(std::string());
        // A click may navigate, and the view may release itself in its callbacks, so it is held
        // alive meanwhile. A click always answers empty.
        auto alive = webView_.keepAlive();
        activate(document_->activationOfElementWithId(id));
        return {};
    }
    // The log keeps only the first 120 bytes of the expression.
    NSLog("UIWebView: the headless page does not evaluate this script: " + expression.substr(0, 120));
    return {};
}

void HeadlessWebViewBackend::draw(CGRect bounds) {
    auto context = UIGraphicsGetCurrentContext();
    // Nothing is drawn before the first page has finished loading.
    if (!context || !document_) return;
    auto font = UIFont::systemFontOfSize(14);
    auto titleFont = UIFont::boldSystemFontOfSize(18);
    context->setGrayFillColor(0, 1);
    const CGFloat margin = 8;
    const CGFloat width = std::max<CGFloat>(0, bounds.size.width - 2 * margin);
    CGFloat y = bounds.origin.y + margin;
    auto drawBlock = [&](const std::string& text, const std::shared_ptr<UIFont>& blockFont) {
        // Blocks go top-down, each moving y down by its height plus the 8-point margin. An empty
        // block, or one starting below the bottom, is skipped.
        const CGFloat room = bounds.origin.y + bounds.size.height - y;
        if (room <= 0 || text.empty()) return;
        const CGSize size = drawInRect(text, CGRectMake(bounds.origin.x + margin, y, width, room), blockFont);
        y += size.height + margin;
    };
    drawBlock(document_->title(), titleFont);
    for (const auto& block : document_->textBlocks()) drawBlock(block, font);
}
