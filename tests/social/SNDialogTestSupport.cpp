/*
 * Fixture code for the web dialog tests. SetUp builds a virtual clock and a recording browser,
 * then shows a plain controller. TearDown cancels leftover dialogs and runs the clock on before
 * the browser, the base fixture and the clock are dropped. Tests serve pages, wait for them in
 * real time, click links by id, and move animations on with advanceUntil or settle; both step the
 * clock and spin the main run loop in turn. RecordingDialogDelegate turns each callback into one
 * text line in calls.
 */
#include "tests/social/SNDialogTestSupport.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "social/SNUtility.h"
#include "tests/support/RunLoopSpinning.h"

void SNDialogTestBase::SetUp() {
    SocialScreenTest::SetUp();
    clock_ = std::make_unique<VirtualClock>();
    browser_ = std::make_unique<RecordingURLOpener>();
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    showInWindow(std::make_shared<UIViewController>());
}

void SNDialogTestBase::TearDown() {
    // Dialogs still up are closed, so that nothing they keep alive outlives the test.
    std::vector<std::shared_ptr<SNDialog>> open;
    if (window_)
        for (const auto& background : window_->subviews())
            for (const auto& view : background->subviews())
                if (auto dialog = std::dynamic_pointer_cast<SNDialog>(view)) open.push_back(dialog);
    // Dialogs are gathered first and cancelled only afterwards, since cancelling may change the
    // subview lists being walked.
    for (const auto& dialog : open) dialog->cancel();
    // Animations still running hold their views (a dialog dismissed during
    // its bounce among them) until they end: let them end on this test's clock.
    settle();
    browser_.reset();
    SocialScreenTest::TearDown();
    clock_.reset();
}

// Both parts are inserted as given, with no escaping, so body can carry markup such as the output
// of link().
std::string SNDialogTestBase::page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

std::string SNDialogTestBase::link(const std::string& id, const std::string& href) {
    // The id is also the link text and is what click() finds the element by.
    return "<p><a id=\"" + id + "\" href=\"" + href + "\">" + id + "</a></p>";
}

void SNDialogTestBase::servePage(const std::string& path, const std::string& html) {
    server_.http().reply(path, {200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, html});
}

std::string SNDialogTestBase::networkURL(const std::string& path) const {
    return SNUtility::buildFacebookUrlWithPre("https://m.", path);
}

// isLoading is checked as well, so the previous page's title does not count while the next page is
// still loading.
bool SNDialogTestBase::waitForPage(SNDialog& dialog, const std::string& title) {
    return spinMainRunLoopUntil([&] {
        return !dialog.webView()->isLoading() &&
               dialog.webView()->stringByEvaluatingJavaScriptFromString("document.title") == title;
    });
}

void SNDialogTestBase::click(SNDialog& dialog, const std::string& id) {
    // The id goes inside single quotes in the script, so it must not itself contain one.
    dialog.webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('" + id + "').click()");
}

// Runs up to 100 steps of 0.05 s, which is 5 virtual seconds. Each step spins real time for at
// most 0.005 s and stops early once the condition holds. The final check covers the last advance.
bool SNDialogTestBase::advanceUntil(const std::function<bool()>& condition) {
    for (int step = 0; step < 100; ++step) {
        if (condition()) return true;
        clock_->advance(0.05);
        spinMainRunLoopUntil(condition, 0.005);
    }
    return condition();
}

void SNDialogTestBase::settle() {
    // 30 steps of 0.05 s give 1.5 virtual seconds; the never-true condition makes each spin last
    // its full 0.002 s.
    for (int step = 0; step < 30; ++step) {
        clock_->advance(0.05);
        spinMainRunLoopUntil([] { return false; }, 0.002);
    }
}

void RecordingDialogDelegate::dialogCompleteWithUrl(const std::shared_ptr<NSURL>& url) {
    // A null URL is written as "nil", for example "not complete nil".
    calls.push_back("complete " + (url ? url->absoluteString() : "nil"));
}

void RecordingDialogDelegate::dialogDidNotCompleteWithUrl(const std::shared_ptr<NSURL>& url) {
    calls.push_back("not complete " + (url ? url->absoluteString() : "nil"));
}

void RecordingDialogDelegate::dialogDidComplete(SNDialog&) { calls.push_back("did complete"); }

void RecordingDialogDelegate::dialogDidNotComplete(SNDialog&) { calls.push_back("did not complete"); }

void RecordingDialogDelegate::dialogDidFailWithError(SNDialog&, const std::shared_ptr<NSError>& e) {
    // Only the latest error is kept.
    error = e;
    calls.push_back("fail " + (e ? e->domain() + " " + std::to_string(e->code()) : std::string("nil")));
}

bool RecordingDialogDelegate::dialogShouldOpenURLInExternalBrowser(SNDialog&, const std::shared_ptr<NSURL>& url) {
    calls.push_back("external? " + (url ? url->absoluteString() : "nil"));
    // The URL is recorded before the answer, which tests choose through allowExternal.
    return allowExternal;
}
