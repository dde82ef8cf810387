/*
 * Forwards each request (loading, history, script, drawing) to a back end made when the view is
 * built: the one the installed factory returns, or a headless one when no factory is set or it
 * returns nullptr. The back end reports its page's progress through the backend* methods, which
 * pass it on to the delegate if it still exists. Each of those first takes a strong reference to
 * the view, so a delegate may drop the last owner without the view going away mid-call.
 */
#include "platform/ui/UIWebView.h"

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/HeadlessWebViewBackend.h"
#include "platform/ui/WebViewBackend.h"

namespace {

// A function-local static shared by every web view; an empty function means no factory is
// installed.
UIWebView::BackendFactory& backendFactory() {
    static UIWebView::BackendFactory factory;
    return factory;
}

std::unique_ptr<WebViewBackend> makeBackend(UIWebView& webView) {
    // An empty factory, or one that returns nullptr, falls back to the headless back end, so
    // backend_ is never null after construction.
    if (auto& factory = backendFactory()) {
        if (auto backend = factory(webView)) return backend;
    }
    return std::make_unique<HeadlessWebViewBackend>(webView);
}

}  // namespace

UIWebView::UIWebView() : UIWebView(CGRectZero) {}

UIWebView::UIWebView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::whiteColor());
    backend_ = makeBackend(*this);
}

// The back end goes first: it may still refer to the view while it stops.
UIWebView::~UIWebView() { backend_.reset(); }

void UIWebView::setBackendFactory(BackendFactory factory) { backendFactory() = std::move(factory); }

std::shared_ptr<UIView> UIWebView::scrollView() {
    // Made on first call, sized to the current bounds and given flexible width and height, so it
    // keeps filling the web view as that resizes.
    if (!scrollView_) {
        scrollView_ = std::make_shared<UIView>(bounds());
        scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        addSubview(scrollView_);
    }
    return scrollView_;
}

void UIWebView::loadRequest(const std::shared_ptr<NSURLRequest>& request) {
    // A null request is ignored; the back end never sees it.
    if (request) backend_->loadRequest(request);
}

void UIWebView::loadHTMLString(const std::string& html, const std::shared_ptr<NSURL>& baseURL) {
    backend_->loadHTMLString(html, baseURL);
}

void UIWebView::stopLoading() { backend_->stopLoading(); }
void UIWebView::reload() { backend_->reload(); }
void UIWebView::goBack() { backend_->goBack(); }
void UIWebView::goForward() { backend_->goForward(); }
bool UIWebView::canGoBack() const { return backend_->canGoBack(); }
bool UIWebView::canGoForward() const { return backend_->canGoForward(); }
bool UIWebView::isLoading() const { return backend_->isLoading(); }
std::shared_ptr<NSURLRequest> UIWebView::request() const { return backend_->request(); }

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    return backend_->evaluateScript(script);
}

void UIWebView::setScalesPageToFit(bool scales) {
    // Kept here as well, so the getter answers without asking the back end.
    scalesPageToFit_ = scales;
    backend_->setScalesPageToFit(scales);
}

// The dirty rect is ignored: the back end always draws the whole bounds.
void UIWebView::drawRect(CGRect) { backend_->draw(bounds()); }

std::shared_ptr<UIView> UIWebView::keepAlive() {
    // A view made on the stack or inside its own construction has no owner to keep.
    return std::static_pointer_cast<UIView>(weak_from_this().lock());
}

bool UIWebView::backendShouldStartLoad(const std::shared_ptr<NSURLRequest>& request, UIWebViewNavigationType type) {
    // Held until return. A missing delegate allows every load.
    auto alive = keepAlive();
    auto delegate = delegate_.lock();
    return !delegate || delegate->shouldStartLoadWithRequest(*this, request, type);
}

void UIWebView::backendDidStartLoad() {
    auto alive = keepAlive();
    if (auto delegate = delegate_.lock()) delegate->webViewDidStartLoad(*this);
}

void UIWebView::backendDidFinishLoad() {
    auto alive = keepAlive();
    // Redisplay is requested before the delegate hears of the finish.
    setNeedsDisplay();
    if (auto delegate = delegate_.lock()) delegate->webViewDidFinishLoad(*this);
}

void UIWebView::backendDidFailLoad(const std::shared_ptr<NSError>& error) {
    auto alive = keepAlive();
    if (auto delegate = delegate_.lock()) delegate->didFailLoadWithError(*this, error);
}
