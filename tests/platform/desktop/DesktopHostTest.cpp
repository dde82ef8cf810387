/*
 * Drives the desktop host end to end on a virtual X server. A global environment starts the
 * display and opens GTK once for the whole program. Each test builds a portrait window holding a
 * red tap target and a pale blue text input, injects real pointer and key events through XTest,
 * and reads pixels back from saved screenshots or from the top-level GDK window. Tests wait with
 * host->runUntil for views or delegates to react, and they call drawnAfterNow before reading
 * pixels so the frame shows the current state. DesktopWebViewTest adds a web view served by a
 * loopback HTTP server, with a recording delegate that checks callback order, headers, script
 * results, history and a refused connection. Without a virtual X server every test skips.
 */
#include "platform/desktop/DesktopHost.h"

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/CAAnimation.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/desktop/VirtualDisplay.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/TemporaryHome.h"

namespace {

// One virtual display for the whole program: GTK opens a display once.
class DisplayEnvironment : public ::testing::Environment {
public:
    // Runs once before any test. If no virtual X server is available it returns early, leaving
    // opened false, and each fixture then skips.
    void SetUp() override {
        display = std::make_unique<VirtualDisplay>();
        if (!display->available()) return;
        int argc = 0;
        char** argv = nullptr;
        // An empty argument list is passed, so the display is opened with no command-line options.
        opened = DesktopHost::openDisplay(&argc, &argv);
    }
    // Resetting destroys the VirtualDisplay object after the last test.
    void TearDown() override { display.reset(); }

    std::unique_ptr<VirtualDisplay> display;
    bool opened = false;
};

// gtest owns the environment from here on, so this raw pointer stays valid for every fixture that
// reads display and opened through it.
DisplayEnvironment* environment =
    static_cast<DisplayEnvironment*>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment));

// A view that counts the fingers that tapped it and turns green when tapped.
class TapTarget : public UIView {
public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet& touches, UIEvent*) override {
        // Only the first touch's position, in this view's own coordinates, is kept; touchesEnded
        // subtracts it to get lastMove, which the wheel test checks.
        start = touches.front()->locationInView(this);
    }
    void touchesEnded(const UITouchSet& touches, UIEvent*) override {
        const CGPoint end = touches.front()->locationInView(this);
        lastMove = CGPointMake(end.x - start.x, end.y - start.y);
        ++taps;
        // This records the size of the ending touch set: a left click is expected to end with one
        // touch and a right click with two.
        fingers = touches.size();
        // The tapped-screenshot test reads this green where the red was.
        setBackgroundColor(UIColor::greenColor());
    }
    int taps = 0;
    std::size_t fingers = 0;
    CGPoint start{};
    CGPoint lastMove{};
};

// A minimal text input that shows what was typed.
class TypingTarget : public UIView, public UIKeyInput {
public:
    using UIView::UIView;
    // Returning true lets becomeFirstResponder succeed, which the typing test asserts before it
    // sends keys.
    bool canBecomeFirstResponder() const override { return true; }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& typed) override {
        text += typed;
        setNeedsDisplay();
    }
    void deleteBackward() override {
        // Backspace on empty text changes nothing but still asks for a redraw.
        if (!text.empty()) text.pop_back();
        setNeedsDisplay();
    }
    void drawRect(CGRect) override {
        // Sets a fill of grey 0 and alpha 1 before the text is drawn; when there is no current
        // context, the text is drawn without it.
        if (auto context = UIGraphicsGetCurrentContext()) context->setGrayFillColor(0, 1);
        drawAtPoint(text, CGPointMake(8, 8), UIFont::systemFontOfSize(28));
    }
    std::string text;
};

class RecordingWebDelegate : public UIWebViewDelegate {
public:
    bool shouldStartLoadWithRequest(UIWebView&, const std::shared_ptr<NSURLRequest>& request,
                                    UIWebViewNavigationType type) override {
        // An empty string stands in when the request has no URL, so the log line and the refuse
        // check still work.
        const std::string URL = request->URL() ? request->URL()->absoluteString() : "";
        // The format matches DesktopWebViewTest::should, so tests compare whole log lines, for
        // example "should <type> <URL of /page>".
        calls.push_back(fmt::format("should {} {}", long(type), URL));
        // Every load is allowed unless refuse is non-empty and occurs in the URL; setting "/next"
        // blocks any URL containing that path.
        return refuse.empty() || URL.find(refuse) == std::string::npos;
    }
    void webViewDidStartLoad(UIWebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override {
        calls.push_back("finish");
        // ends counts finished and failed loads alike, so waitForEnd returns on either outcome.
        ++ends;
    }
    void didFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) override {
        calls.push_back(fmt::format("fail {} {}", error->domain(), error->code()));
        ++ends;
    }
    std::vector<std::string> calls;
    int ends = 0;
    std::string refuse;
};

// Pixel of a screenshot as (r, g, b).
struct RGB {
    int r, g, b;
};
RGB pixelOf(GdkPixbuf* pixels, int x, int y) {
    // The byte offset is y rows of rowstride plus x pixels of n_channels. For example, x 2 and y 1
    // with a rowstride of 3072 and 4 channels gives 3072 + 8; the first three bytes are read as r,
    // g and b, and any alpha is ignored.
    const guchar* p = gdk_pixbuf_get_pixels(pixels) + y * gdk_pixbuf_get_rowstride(pixels) +
                      x * gdk_pixbuf_get_n_channels(pixels);
    return {p[0], p[1], p[2]};
}

class DesktopHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The message is streamed into GTEST_SKIP, which skips this test and, through IsSkipped,
        // the web view setup.
        if (!environment->display || !environment->display->available())
            GTEST_SKIP() << "no virtual X server (Xvfb) here";
        // The display exists but GTK failed to open it, which is a failure rather than a reason to
        // skip.
        ASSERT_TRUE(environment->opened) << "GTK could not open " << environment->display->name();
        host = DesktopHost::shared();
        ASSERT_NE(host, nullptr);

        // The window is 768 × 1024 points. The target spans 100–300 across and 100–220 down, so
        // (200, 160) is its centre; the input spans 100–600 across and 300–360 down, so (550, 330)
        // lies inside it.
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::whiteColor());
        target = std::make_shared<TapTarget>(CGRectMake(100, 100, 200, 120));
        target->setBackgroundColor(UIColor::redColor());
        // The right-button click is expected to deliver two touches at once to this view.
        target->setMultipleTouchEnabled(true);
        typing = std::make_shared<TypingTarget>(CGRectMake(100, 300, 500, 60));
        typing->setBackgroundColor(UIColor::colorWithRed(0.6, 0.8, 1, 1));
        window->addSubview(target);
        window->addSubview(typing);
        window->makeKeyAndVisible();
        host->show();
        // Every test begins with at least one frame painted from this tree.
        ASSERT_TRUE(drawnAfterNow());
    }
    void TearDown() override {
        // Hides the window, then drains pending GLib events so that none left over from this test
        // is dispatched during the next one.
        if (window) window->setHidden(true);
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }

    // Waits until the canvas has been painted again with what is there now.
    bool drawnAfterNow() {
        // The frame count is read before the redraw is queued, so only a frame painted after this
        // call satisfies the wait.
        const unsigned long before = host->framesDrawn();
        gtk_widget_queue_draw(host->canvas());
        // Returns false when runUntil gives up before a new frame is drawn.
        return host->runUntil([&] { return host->framesDrawn() > before; });
    }
    // Where a screen point is on the X screen.
    std::pair<int, int> rootPoint(CGPoint screenPoint) {
        // The host maps screen points to canvas pixels, accounting for its scale and rotation.
        // Adding the canvas window's origin on the root gives the root coordinates that XTest
        // expects; the fractions are truncated.
        const CGPoint onCanvas = host->canvasPointForScreenPoint(screenPoint);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(host->canvas()), &x, &y);
        return {x + int(onCanvas.x), y + int(onCanvas.y)};
    }
    Display* xDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
    void clickAt(CGPoint screenPoint, unsigned button = 1) {
        auto [x, y] = rootPoint(screenPoint);
        // Screen -1 targets the current screen, and delay 0 sends each event at once.
        XTestFakeMotionEvent(xDisplay(), -1, x, y, 0);
        XTestFakeButtonEvent(xDisplay(), button, True, 0);
        XTestFakeButtonEvent(xDisplay(), button, False, 0);
        // Without the flush, the fake events could stay in Xlib's output buffer while runUntil
        // waits for them.
        XFlush(xDisplay());
    }
    void pressKey(KeySym symbol) {
        // The symbol is mapped to a key code, so a shifted character needs Shift pressed around
        // it, as the typing test does.
        const KeyCode code = XKeysymToKeycode(xDisplay(), symbol);
        XTestFakeKeyEvent(xDisplay(), code, True, 0);
        XTestFakeKeyEvent(xDisplay(), code, False, 0);
        XFlush(xDisplay());
    }
    // The colour the display shows at a screen point now.
    RGB shownAt(CGPoint screenPoint) {
        // Read from the top-level window: web views are siblings of the canvas, not inside it.
        const CGPoint onCanvas = host->canvasPointForScreenPoint(screenPoint);
        int x = 0, y = 0;
        // Converts the canvas point into top-level window coordinates, because the capture below
        // is taken from the top-level window.
        gtk_widget_translate_coordinates(host->canvas(), host->window(), int(onCanvas.x), int(onCanvas.y), &x, &y);
        // A 1 × 1 capture of what the window shows now, which includes the web view's own widget.
        GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gtk_widget_get_window(host->window()), x, y, 1, 1);
        // The -1 components fail every colour expectation in the tests.
        if (!pixels) return {-1, -1, -1};
        const RGB colour = pixelOf(pixels, 0, 0);
        g_object_unref(pixels);
        return colour;
    }
    std::string screenshotPath(const std::string& name) {
        // Files go in the system temporary directory and are overwritten on each run.
        return (std::filesystem::temp_directory_path() / (name + ".png")).string();
    }

    DesktopHost* host = nullptr;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TapTarget> target;
    std::shared_ptr<TypingTarget> typing;
};

TEST_F(DesktopHostTest, TheWindowShowsTheRenderedTree) {
    EXPECT_TRUE(gtk_widget_get_visible(host->window()));
    // In portrait the canvas is expected to show the interface at scale 1.
    EXPECT_DOUBLE_EQ(host->displayScale(), 1.0);
    const std::string path = screenshotPath("DesktopHostTest-tree");
    // The screenshot is saved to a file and loaded back, so the test checks the written PNG as
    // well as what was drawn.
    ASSERT_TRUE(host->writeWindowScreenshot(path));
    GdkPixbuf* pixels = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(pixels, nullptr);
    auto inWindow = [&](CGPoint screenPoint) {
        const CGPoint onCanvas = host->canvasPointForScreenPoint(screenPoint);
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(host->canvas(), host->window(), int(onCanvas.x), int(onCanvas.y), &x, &y);
        return pixelOf(pixels, x, y);
    };
    const RGB red = inWindow(CGPointMake(200, 160));
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 60);
    // (700, 600) lies outside both views, so it shows the window's white.
    const RGB white = inWindow(CGPointMake(700, 600));
    EXPECT_GT(white.r + white.g + white.b, 3 * 240);
    // The input's colour of 0.6, 0.8 and 1 is about 153, 204 and 255 in bytes, so blue is above
    // 200 and red below 190.
    const RGB input = inWindow(CGPointMake(550, 330));
    EXPECT_GT(input.b, 200);
    EXPECT_LT(input.r, 190);
    g_object_unref(pixels);
}

TEST_F(DesktopHostTest, ASyntheticClickReachesTheViewAndTheRightButtonIsTwoFingers) {
    clickAt(CGPointMake(200, 160));
    ASSERT_TRUE(host->runUntil([&] { return target->taps == 1; }));
    EXPECT_EQ(target->fingers, 1u);
    // A click on the background does not count: events come in order, so the
    // next tap on the target is its second.
    clickAt(CGPointMake(600, 700));
    // Button 3 is the right button, which the host turns into a two-finger tap.
    clickAt(CGPointMake(200, 160), 3);
    ASSERT_TRUE(host->runUntil([&] { return target->taps >= 2; }));
    // The wait accepts two or more taps, and this check then proves the background click added
    // none.
    EXPECT_EQ(target->taps, 2);
    EXPECT_EQ(target->fingers, 2u);

    // A redraw is forced after the taps so the screenshot shows the target's new green.
    ASSERT_TRUE(drawnAfterNow());
    const std::string path = screenshotPath("DesktopHostTest-tapped");
    ASSERT_TRUE(host->writeWindowScreenshot(path));
    GdkPixbuf* pixels = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(pixels, nullptr);
    const CGPoint onCanvas = host->canvasPointForScreenPoint(CGPointMake(200, 160));
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(host->canvas(), host->window(), int(onCanvas.x), int(onCanvas.y), &x, &y);
    const RGB green = pixelOf(pixels, x, y);
    EXPECT_GT(green.g, 200);
    EXPECT_LT(green.r, 60);
    g_object_unref(pixels);
}

TEST_F(DesktopHostTest, TheWheelDragsAFingerFromThePointer) {
    // The first tap makes the wheel gesture the target's second touch, which the wait below
    // counts.
    clickAt(CGPointMake(200, 160));
    ASSERT_TRUE(host->runUntil([&] { return target->taps == 1; }));
    auto [x, y] = rootPoint(CGPointMake(200, 200));
    XTestFakeMotionEvent(xDisplay(), -1, x, y, 0);
    // Two wheel-down notches are sent with the pointer at (200, 200), inside the target.
    for (int notch = 0; notch < 2; ++notch) {  // button 5: the wheel turned down
        XTestFakeButtonEvent(xDisplay(), 5, True, 0);
        XTestFakeButtonEvent(xDisplay(), 5, False, 0);
    }
    XFlush(xDisplay());
    // The finger lifts once the wheel rests.
    ASSERT_TRUE(host->runUntil([&] { return target->taps == 2; }));
    // Together, the two notches moved the finger 80 points up within the target.
    EXPECT_EQ(target->lastMove.y, -80);  // scrolling down pulls the content up
    EXPECT_EQ(target->lastMove.x, 0);
}

TEST_F(DesktopHostTest, TypedKeysReachTheTextInput) {
    // Focus has to be on the input before any keys are sent, or insertText has no receiver.
    ASSERT_TRUE(typing->becomeFirstResponder());
    clickAt(CGPointMake(400, 600));  // the pointer over the window gives it the keys
    // The keys are H, i, space, x, Backspace, ! and Return; the Backspace removes the x.
    for (KeySym key : {XK_H, XK_i, XK_space, XK_x, XK_BackSpace, XK_exclam, XK_Return}) {
        if (key == XK_H || key == XK_exclam) {
            const KeyCode shift = XKeysymToKeycode(xDisplay(), XK_Shift_L);
            XTestFakeKeyEvent(xDisplay(), shift, True, 0);
            // H and ! are typed as Shift with h and Shift with 1, which gives "!" on the layout
            // the test expects.
            pressKey(key == XK_H ? XK_h : XK_1);
            XTestFakeKeyEvent(xDisplay(), shift, False, 0);
            XFlush(xDisplay());
        } else {
            pressKey(key);
        }
    }
    // Return arrives as a newline, so the final text is "Hi !\n"; the stream prints what did
    // arrive when the wait fails.
    ASSERT_TRUE(host->runUntil([&] { return typing->text == "Hi !\n"; })) << typing->text;
    ASSERT_TRUE(drawnAfterNow());
    EXPECT_TRUE(host->writeWindowScreenshot(screenshotPath("DesktopHostTest-typed")));
    // Gives up focus so that later tests' keys are not typed into this input.
    typing->resignFirstResponder();
}

TEST_F(DesktopHostTest, CtrlWithTheArrowKeysTurnsTheDeviceBothWays) {
    auto device = UIDevice::currentDevice();
    // Control is held down only around the arrow key press, then released and flushed.
    auto turn = [&](KeySym arrow) {
        const KeyCode control = XKeysymToKeycode(xDisplay(), XK_Control_L);
        XTestFakeKeyEvent(xDisplay(), control, True, 0);
        pressKey(arrow);
        XTestFakeKeyEvent(xDisplay(), control, False, 0);
        XFlush(xDisplay());
    };
    clickAt(CGPointMake(400, 600));  // the pointer over the window gives it the keys
    turn(XK_Right);
    ASSERT_TRUE(host->runUntil([&] { return device->orientation() == UIDeviceOrientationLandscapeRight; }));
    // Two left turns are needed to get from landscape right to landscape left.
    turn(XK_Left);
    turn(XK_Left);
    ASSERT_TRUE(host->runUntil([&] { return device->orientation() == UIDeviceOrientationLandscapeLeft; }));
    // The orientation is checked straight after rotate returns, with no waiting, and ends in
    // portrait for the tests that follow.
    host->rotate(true);
    EXPECT_EQ(device->orientation(), UIDeviceOrientationPortrait);
}

TEST_F(DesktopHostTest, LandscapeIsShownUprightAndClicksFindTheirViews) {
    auto root = std::make_shared<UIViewController>();
    root->view()->setBackgroundColor(UIColor::whiteColor());
    // The marker sits at the root view's left edge, 100 points down, and is 60 points square, so
    // (30, 30) is its centre.
    auto marker = std::make_shared<TapTarget>(CGRectMake(0, 100, 60, 60));
    marker->setBackgroundColor(UIColor::blueColor());
    root->view()->addSubview(marker);
    window->setRootViewController(root);
    // rotate(true) is expected to reach a landscape status bar. The wait also requires that no
    // animation is still running, so the layout has settled.
    host->rotate(true);
    ASSERT_TRUE(host->runUntil([&] {
        return UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation()) &&
               CAAnimation::runningCount() == 0;
    }));

    // The interface's top left is the display's top left: the marker sits
    // there, 100 points down, at the scale that fits 1024 × 768 in the canvas.
    const double width = gtk_widget_get_allocated_width(host->canvas());
    const double height = gtk_widget_get_allocated_height(host->canvas());
    // The landscape interface is fitted into the canvas. For example, an 800 × 800 canvas gives
    // min(800/1024, 800/768) = 0.78125.
    const double scale = std::min(width / 1024, height / 768);
    EXPECT_DOUBLE_EQ(host->displayScale(), scale);
    // Takes the marker's centre into window coordinates and then screen coordinates, the space
    // that canvasPointForScreenPoint accepts.
    const CGPoint centre = window->convertPointToWindow(marker->convertPointToView(CGPointMake(30, 30), nullptr), nullptr);
    const CGPoint onCanvas = host->canvasPointForScreenPoint(centre);
    // The interface is centred in the canvas. With 800 × 800 at 0.78125, x is 0 + 30 × 0.78125 ≈
    // 23.4 and y is 100 + 130 × 0.78125 ≈ 201.6, the 130 being 100 plus the 30 to the marker's
    // centre.
    EXPECT_NEAR(onCanvas.x, (width - 1024 * scale) / 2 + 30 * scale, 0.5);
    EXPECT_NEAR(onCanvas.y, (height - 768 * scale) / 2 + 130 * scale, 0.5);
    ASSERT_TRUE(drawnAfterNow());
    const RGB shown = shownAt(centre);
    EXPECT_GT(shown.b, 200);
    EXPECT_LT(shown.r, 60);
    EXPECT_TRUE(host->writeWindowScreenshot(screenshotPath("DesktopHostTest-landscape")));

    // A click at the mapped point must land on the marker, which shows that input uses the same
    // transform as drawing.
    clickAt(centre);
    ASSERT_TRUE(host->runUntil([&] { return marker->taps == 1; }));

    // Rotating back and waiting for portrait leaves the next test in the state its SetUp expects.
    host->rotate(false);
    ASSERT_TRUE(host->runUntil([&] {
        return UIApplication::sharedApplication()->statusBarOrientation() == UIInterfaceOrientationPortrait &&
               CAAnimation::runningCount() == 0;
    }));
}

class DesktopWebViewTest : public DesktopHostTest {
protected:
    void SetUp() override {
        DesktopHostTest::SetUp();
        // Stops here if the base SetUp skipped or failed, so host and window are never used unset.
        if (IsSkipped() || HasFatalFailure()) return;
        // The web view covers y 400 to 1000 across the full width, so (700, 900) is inside it and
        // (700, 380) is just above it.
        webView = std::make_shared<UIWebView>(CGRectMake(0, 400, 768, 600));
        webView->setDelegate(delegate);
        window->addSubview(webView);
    }
    void TearDown() override {
        if (webView) webView->removeFromSuperview();
        webView.reset();
        DesktopHostTest::TearDown();
    }
    bool waitForEnd(int before) {
        // Passes 30 as runUntil's second argument and waits until one more load has ended than
        // `before`.
        return host->runUntil([&] { return delegate->ends > before; }, 30);
    }
    std::string should(UIWebViewNavigationType type, const std::string& path) {
        // Builds the exact line that RecordingWebDelegate logs for a request to this server path.
        return fmt::format("should {} {}", long(type), server.URL(path));
    }

    TemporaryHome home;
    LoopbackHTTPServer server;
    std::shared_ptr<RecordingWebDelegate> delegate = std::make_shared<RecordingWebDelegate>();
    std::shared_ptr<UIWebView> webView;
};

TEST_F(DesktopWebViewTest, APageLoadsWithItsHeadersAndReportsItsTitle) {
    // The page's pale yellow background is what the pixel wait looks for, and its link to /next
    // drives the navigation checks.
    server.reply("/page", {200, "OK", {{"Content-Type", "text/html"}},
                           "<html><head><title>Desktop page</title></head>"
                           "<body style='background:#ffd'><h1>Hello from the engine</h1>"
                           "<a id='next' href='/next'>next</a></body></html>"});
    server.reply("/next", {200, "OK", {{"Content-Type", "text/html"}}, "<title>Next</title>"});
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/page")));
    // A custom header is set so the test can check, from the server's log, that request headers
    // reach the network.
    request->setValue(std::string("desktop"), "X-Quindara-Test");
    webView->loadRequest(request);
    ASSERT_TRUE(waitForEnd(0));
    // A load made by code is asked about with the "other" type, then reports a start and a finish,
    // in that order.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{should(UIWebViewNavigationTypeOther, "/page"), "start", "finish"}));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "Desktop page");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("6 * 7"), "42");
    ASSERT_GE(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().front().headers.value("X-Quindara-Test"), "desktop");
    // The canvas's parent widget is expected to be visible once a web view is showing.
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(gtk_widget_get_parent(host->canvas()))));

    // The engine paints the page (pale yellow) where the web view is, in its own time.
    ASSERT_TRUE(host->runUntil([&] {
        const RGB shown = shownAt(CGPointMake(700, 900));
        return shown.r > 240 && shown.g > 240 && shown.b < 235;
    }));
    const RGB above = shownAt(CGPointMake(700, 380));
    EXPECT_GT(above.b, 240);  // the window's white above the web view
    EXPECT_TRUE(host->writeWindowScreenshot(screenshotPath("DesktopWebViewTest-page")));

    // A clicked link is asked about with the link type; refused, it is not loaded.
    delegate->calls.clear();
    // The refused link must produce only the delegate's question: no start, no request to the
    // server, and no change of title.
    delegate->refuse = "/next";
    webView->stringByEvaluatingJavaScriptFromString("document.getElementById('next').click()");
    ASSERT_TRUE(host->runUntil([&] { return !delegate->calls.empty(); }));
    EXPECT_EQ(delegate->calls.front(), should(UIWebViewNavigationTypeLinkClicked, "/next"));
    EXPECT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "Desktop page");

    delegate->refuse.clear();
    webView->stringByEvaluatingJavaScriptFromString("document.getElementById('next').click()");
    // The first load ended once, so this waits for the second end; goBack below waits for the
    // third.
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "Next");
    EXPECT_TRUE(webView->canGoBack());
    webView->goBack();
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "Desktop page");
}

TEST_F(DesktopWebViewTest, ARefusedConnectionReportsCannotConnectToHost) {
    const std::string URL = server.URL("/gone");
    // Stopping the server first means the load can only fail to connect.
    server.stop();
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(URL)));
    ASSERT_TRUE(waitForEnd(0));
    // -1004 in NSURLErrorDomain is the code for failing to connect to the host, and the failure is
    // the last call the delegate records.
    EXPECT_EQ(delegate->calls.back(), "fail NSURLErrorDomain -1004");
}

}  // namespace
