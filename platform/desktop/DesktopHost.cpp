/*
 * Shows the headless interface in a GTK window: a drawing area paints the screen through one cairo
 * transform that turns the interface upright and scales it to fit, and native web view widgets sit
 * in a fixed layer above it, moved to match their UIWebView frames. Mouse buttons, motion and the
 * wheel become touches, and key presses go to the first responder's text input. All mutable state
 * lives in State, which GTK callbacks receive as their data pointer; canvasFromScreen serves
 * drawing, web view placement and mapping pointer positions back to screen points. shared() gives
 * a host only after openDisplay has succeeded; show() and then runUntilTerminated() drive the
 * loop.
 */
#include "platform/desktop/DesktopHost.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/desktop/DesktopWebViewBackend.h"
#include "platform/desktop/RunLoopGSource.h"
#include "platform/graphics/CAAnimation.h"
#include "platform/graphics/CGContext.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIResponder.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"

namespace {

// One discrete notch down moves the wheel finger 40 points up; a smooth delta of 0.25 moves it 10.
constexpr double kWheelStep = 40;         // points a finger moves per wheel notch
constexpr unsigned kWheelLiftMs = 150;    // the finger lifts this long after the last wheel event
// Two fingers are thus 20 points apart, level, centred on the pointer.
constexpr double kTwoFingerSpread = 10;   // each finger's distance from the pointer

// Set by openDisplay; shared() creates no host while it is false.
bool displayOpen = false;

// A signal handler for g_signal_connect (a macro cannot take lambdas with commas).
template <typename Function>
GCallback asCallback(Function* function) {
    // The cast drops the signature, so each lambda passed in must take the signal's real arguments
    // followed by the data pointer given at connect.
    return reinterpret_cast<GCallback>(function);
}

// The key window's first responder when it adopts UIKeyInput; nullptr when there is no key window
// or the responder takes no text.
std::shared_ptr<UIKeyInput> textInput() {
    auto window = UIApplication::sharedApplication()->keyWindow();
    return std::dynamic_pointer_cast<UIKeyInput>(window ? window->firstResponder() : nullptr);
}

// Whether the view shows: in a visible window, neither it nor an ancestor hidden or transparent.
bool isShowing(const UIView& view) {
    auto window = view.window();
    if (!window || window->isHidden()) return false;
    // An alpha below 0.01 counts as invisible, for the view and for each ancestor.
    if (view.isHidden() || view.alpha() < 0.01) return false;
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview())
        if (ancestor->isHidden() || ancestor->alpha() < 0.01) return false;
    return true;
}

}  // namespace

// The host's widgets, pending GLib source ids and touch state; the GTK callbacks and sources reach
// it through a raw pointer.
struct DesktopHost::State {
    // place and shown cache the geometry and visibility last given to GTK, so the widget is only
    // touched when they change.
    struct PlacedWebView {
        UIWebView* view;
        GtkWidget* widget;
        GdkRectangle place{0, 0, 0, 0};
        bool shown = false;
    };

    GtkWidget* window = nullptr;
    GtkWidget* canvas = nullptr;
    GtkWidget* overlay = nullptr;
    GtkWidget* webViewLayer = nullptr;
    std::unique_ptr<RunLoopGSource> runLoopSource;
    std::vector<PlacedWebView> webViews;
    // Counts runs of the draw handler; read through framesDrawn().
    unsigned long framesDrawn = 0;
    // Id of the queued idle placement, or 0 when none is queued.
    guint placementPending = 0;
    // True until the canvas's first size-allocate, which then lowers its minimum size.
    bool firstAllocation = true;
    // Id of the tick callback that repaints while animations run, or 0 when none is installed.
    guint animationTick = 0;

    // Fingers: the ids of those down, and what the mouse is doing with them.
    uint64_t nextFinger = 1;
    // Touch ids drawn at each began, one per point, and cleared at ended or cancelled, so empty
    // means no touch is in progress.
    std::vector<uint64_t> fingers;
    // Offset of each finger from the pointer, one entry per finger.
    std::vector<CGPoint> fingerOffsets;
    // True from the first wheel event until the lift timer fires; motion and release handlers
    // ignore the mouse meanwhile.
    bool wheelDragging = false;
    // The wheel finger's position in screen points.
    CGPoint wheelPoint{};
    // Id of the pending lift timer, or 0.
    guint wheelLift = 0;

    // Screen points to canvas pixels: the interface turned upright, scaled to fit, centred.
    cairo_matrix_t canvasFromScreen() const {
        const CGRect screen = HeadlessHost::screenBounds();
        const double W = screen.size.width, H = screen.size.height;
        const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
        cairo_matrix_t upright;
        double uprightWidth = W, uprightHeight = H;
        switch (orientation) {
            case UIInterfaceOrientationLandscapeLeft:
                // Maps (x, y) to (H − y, x), a quarter turn into an area H wide and W tall, hence
                // the swapped upright size.
                cairo_matrix_init(&upright, 0, 1, -1, 0, H, 0);
                std::swap(uprightWidth, uprightHeight);
                break;
            case UIInterfaceOrientationLandscapeRight:
                // Maps (x, y) to (y, W − x), the opposite quarter turn, again into an H by W area.
                cairo_matrix_init(&upright, 0, -1, 1, 0, 0, W);
                std::swap(uprightWidth, uprightHeight);
                break;
            // Maps (x, y) to (W − x, H − y), a half turn within the same size.
            case UIInterfaceOrientationPortraitUpsideDown: cairo_matrix_init(&upright, -1, 0, 0, -1, W, H); break;
            default: cairo_matrix_init_identity(&upright); break;
        }
        // Before the canvas exists the fit is to the upright size itself, a scale of 1.
        const double width = canvas ? gtk_widget_get_allocated_width(canvas) : uprightWidth;
        const double height = canvas ? gtk_widget_get_allocated_height(canvas) : uprightHeight;
        // The floor of 0.01 keeps the scale above zero when the canvas has no size yet.
        const double scale = std::max(0.01, std::min(width / uprightWidth, height / uprightHeight));
        cairo_matrix_t fit;
        cairo_matrix_init_translate(&fit, (width - uprightWidth * scale) / 2, (height - uprightHeight * scale) / 2);
        cairo_matrix_scale(&fit, scale, scale);
        cairo_matrix_t result;
        cairo_matrix_multiply(&result, &upright, &fit);
        return result;
    }

    // Does nothing before the canvas exists.
    void queueDraw() {
        if (canvas) gtk_widget_queue_draw(canvas);
    }

    // Web views move with the tree: each paint checks their places once the
    // main loop is idle (moving widgets while painting would lay out anew).
    void schedulePlacement() {
        // At most one idle placement is queued; a request while one is pending does nothing.
        if (placementPending) return;
        placementPending = g_idle_add(
            +[](gpointer data) -> gboolean {
                auto* state = static_cast<State*>(data);
                // Cleared before placing, so requests made from now on queue a new placement.
                state->placementPending = 0;
                state->placeWebViews();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // On began, fresh ids replace any earlier ones, one per point; on moved the stored ids pair
    // with the points; on ended or cancelled the ids are sent once more and then forgotten. Points
    // beyond the stored ids are dropped. Example: a two-finger press with nextFinger 5 gets ids 5
    // and 6, and the release sends 5 and 6 and empties fingers.
    void sendTouches(const std::vector<CGPoint>& points, UITouchPhase phase) {
        if (phase == UITouchPhaseBegan) {
            fingers.clear();
            for (std::size_t i = 0; i < points.size(); ++i) fingers.push_back(nextFinger++);
        }
        std::vector<UITouchInput> changes;
        for (std::size_t i = 0; i < points.size() && i < fingers.size(); ++i)
            changes.push_back({fingers[i], phase, points[i]});
        if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) fingers.clear();
        UIApplication::sharedApplication()->sendTouches(changes);
        // The touches may change the interface, so the canvas repaints.
        queueDraw();
    }

    // Example: centre (100, 50) with the two-finger offsets gives (90, 50) and (110, 50).
    std::vector<CGPoint> fingerPoints(CGPoint centre) const {
        std::vector<CGPoint> points;
        for (const auto& offset : fingerOffsets) points.push_back(CGPointMake(centre.x + offset.x, centre.y + offset.y));
        return points;
    }

    void placeWebViews() {
        // Skipped before the layer exists.
        if (!webViewLayer) return;
        const cairo_matrix_t matrix = canvasFromScreen();
        // The length of the mapped x axis is the scale in any orientation: after a quarter turn xx
        // is 0 and yx carries it.
        const double scale = std::hypot(matrix.xx, matrix.yx);
        for (auto& placed : webViews) {
            UIWebView& view = *placed.view;
            // A view that stopped showing is hidden once and keeps shown false, so it is moved and
            // shown again when it reappears.
            if (!isShowing(view)) {
                if (placed.shown) gtk_widget_hide(placed.widget);
                placed.shown = false;
                continue;
            }
            auto window = view.window();
            const CGRect bounds = view.bounds();
            double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
            // All four corners are mapped because after a turn the view's minimum corner is no
            // longer top left on the canvas; the box around the mapped corners is the widget's
            // rectangle.
            for (CGPoint corner : {CGPointMake(CGRectGetMinX(bounds), CGRectGetMinY(bounds)),
                                   CGPointMake(CGRectGetMaxX(bounds), CGRectGetMinY(bounds)),
                                   CGPointMake(CGRectGetMinX(bounds), CGRectGetMaxY(bounds)),
                                   CGPointMake(CGRectGetMaxX(bounds), CGRectGetMaxY(bounds))}) {
                // The corner goes from the view to its window's coordinates and then to screen
                // points, before the canvas transform.
                const CGPoint screen = window->convertPointToWindow(view.convertPointToView(corner, nullptr), nullptr);
                double x = screen.x, y = screen.y;
                cairo_matrix_transform_point(&matrix, &x, &y);
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
            GdkRectangle place{int(std::lround(left)), int(std::lround(top)), int(std::lround(right - left)),
                               int(std::lround(bottom - top))};
            // GTK is only told when the rectangle changed or the widget was hidden.
            if (!placed.shown || place.x != placed.place.x || place.y != placed.place.y ||
                place.width != placed.place.width || place.height != placed.place.height) {
                gtk_fixed_move(GTK_FIXED(webViewLayer), placed.widget, place.x, place.y);
                // Each side is at least one pixel.
                gtk_widget_set_size_request(placed.widget, std::max(1, place.width), std::max(1, place.height));
                // CSS pixels stay the size of interface points.
                if (WEBKIT_IS_WEB_VIEW(placed.widget)) webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(placed.widget), scale);
                placed.place = place;
            }
            if (!placed.shown) gtk_widget_show(placed.widget);
            placed.shown = true;
        }
    }
};


// The display is opened once per process; later calls return the first result whatever argc and
// argv they pass. With neither DISPLAY nor WAYLAND_DISPLAY set to a non-empty value, GTK is not
// initialised at all.
bool DesktopHost::openDisplay(int* argc, char*** argv) {
    static const bool opened = [&] {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
        // Without a GPU (virtual displays, remote sessions) the browser engine
        // shows blank pages in its compositing mode.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
        return gtk_init_check(argc, argv) != FALSE;
    }();
    // Recorded so that shared() can refuse to build a host without a display.
    displayOpen = opened;
    return opened;
}

// nullptr unless openDisplay succeeded; the host is built by the first call after that and never
// destroyed.
DesktopHost* DesktopHost::shared() {
    if (!displayOpen) return nullptr;
    static DesktopHost* host = new DesktopHost();  // lives as long as the process's display
    return host;
}

DesktopHost::~DesktopHost() = default;

// Builds the window, a menu bar above an overlay whose base is the drawing canvas and whose top
// layer is a fixed container for web views, then connects the signals and installs the web view
// backend factory and the run loop source. Menu and mouse callbacks receive the host, since the
// mouse ones need screenPointForCanvasPoint; the draw, size and key callbacks receive State.
DesktopHost::DesktopHost() : state_(std::make_unique<State>()) {
    State* state = state_.get();
    state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(state->window), "Quindara");

    // The menu: turning the device, and quitting.
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(state->window), accelerators);
    GtkWidget* menuBar = gtk_menu_bar_new();
    GtkWidget* deviceMenu = gtk_menu_new();
    GtkWidget* deviceItem = gtk_menu_item_new_with_mnemonic("_Device");
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(deviceItem), deviceMenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), deviceItem);
    // Each item gets a visible accelerator and an activate handler with the host as data;
    // Ctrl+Left thus calls rotate(false).
    auto addItem = [&](const char* label, guint key, GdkModifierType modifiers, GCallback callback) {
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
        gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
        g_signal_connect(item, "activate", callback, this);
        gtk_menu_shell_append(GTK_MENU_SHELL(deviceMenu), item);
    };
    addItem("Rotate _Left", GDK_KEY_Left, GDK_CONTROL_MASK,
            asCallback(+[](GtkMenuItem*, gpointer host) { static_cast<DesktopHost*>(host)->rotate(false); }));
    addItem("Rotate _Right", GDK_KEY_Right, GDK_CONTROL_MASK,
            asCallback(+[](GtkMenuItem*, gpointer host) { static_cast<DesktopHost*>(host)->rotate(true); }));
    addItem("_Quit", GDK_KEY_q, GDK_CONTROL_MASK,
            asCallback(+[](GtkMenuItem*, gpointer) { UIApplication::sharedApplication()->terminate(); }));

    // The canvas shows the screen; web views lie in a layer over it.
    state->canvas = gtk_drawing_area_new();
    gtk_widget_set_can_focus(state->canvas, TRUE);
    gtk_widget_add_events(state->canvas, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                             GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK);
    state->webViewLayer = gtk_fixed_new();
    state->overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(state->overlay), state->canvas);
    gtk_overlay_add_overlay(GTK_OVERLAY(state->overlay), state->webViewLayer);
    // Pass-through lets pointer events reach the canvas under the layer.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(state->overlay), state->webViewLayer, TRUE);
    gtk_widget_set_hexpand(state->overlay, TRUE);
    gtk_widget_set_vexpand(state->overlay, TRUE);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), state->overlay, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(state->window), box);

    // At most the logical size, smaller when the monitor is.
    const CGRect screen = HeadlessHost::screenBounds();
    double fit = 1;
    if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default())) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        // The largest factor up to 1 that fits the work area, with 60 pixels taken from its
        // height. Example: a 320×480 screen on a 1920×500 work area gives min(6, 440/480) ≈ 0.917
        // and a canvas of 293×440. Without a primary monitor the factor stays 1.
        fit = std::min(1.0, std::min(area.width / screen.size.width, (area.height - 60) / screen.size.height));
    }
    // The first size fits the screen; afterwards the window may shrink (size-allocate below).
    gtk_widget_set_size_request(state->canvas, int(screen.size.width * fit), int(screen.size.height * fit));

    // Closing the window asks the application to terminate; returning TRUE stops GTK's default
    // destroy, and runUntilTerminated hides the window afterwards.
    g_signal_connect(state->window, "delete-event", asCallback(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         UIApplication::sharedApplication()->terminate();
                         return TRUE;
                     }),
                     nullptr);
    // Paints the backdrop, then renders the screen inside its mapped, clipped rectangle, giving
    // CGContext the on-screen pixel scale: the transform's scale times the widget's scale factor.
    g_signal_connect(state->canvas, "draw", asCallback(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                         auto* state = static_cast<State*>(data);
                         cairo_set_source_rgb(cr, 0.18, 0.18, 0.2);
                         cairo_paint(cr);
                         const cairo_matrix_t matrix = state->canvasFromScreen();
                         const CGRect screen = HeadlessHost::screenBounds();
                         cairo_save(cr);
                         cairo_transform(cr, &matrix);
                         cairo_rectangle(cr, 0, 0, screen.size.width, screen.size.height);
                         cairo_clip(cr);
                         const double scale = std::hypot(matrix.xx, matrix.yx) *
                                              gtk_widget_get_scale_factor(state->canvas);
                         if (auto context = CGContext::createWithCairo(cr, scale)) HeadlessHost::renderScreen(*context);
                         cairo_restore(cr);
                         ++state->framesDrawn;
                         // A paint may show web views in new places, so each one queues a
                         // placement.
                         if (!state->webViews.empty()) state->schedulePlacement();
                         // Animations are drawn at the clock's time: keep painting while one runs.
                         if ((CAAnimation::runningCount() > 0 || UIKeyboard::sharedKeyboard()->isAnimating()) &&
                             !state->animationTick) {
                             // One tick callback at a time, guarded by animationTick; it repaints
                             // every frame and removes itself once neither a layer animation nor
                             // the keyboard is animating.
                             state->animationTick = gtk_widget_add_tick_callback(
                                 state->canvas,
                                 +[](GtkWidget* canvas, GdkFrameClock*, gpointer data) -> gboolean {
                                     auto* state = static_cast<State*>(data);
                                     gtk_widget_queue_draw(canvas);
                                     if (CAAnimation::runningCount() > 0 ||
                                         UIKeyboard::sharedKeyboard()->isAnimating())
                                         return G_SOURCE_CONTINUE;
                                     state->animationTick = 0;
                                     return G_SOURCE_REMOVE;
                                 },
                                 state, nullptr);
                         }
                         return TRUE;
                     }),
                     state);
    // After the first allocation the minimum drops to 192×256, so the window can shrink below its
    // first fit; every resize places the web views again.
    g_signal_connect(state->canvas, "size-allocate", asCallback(+[](GtkWidget* canvas, GdkRectangle*, gpointer data) {
                         auto* state = static_cast<State*>(data);
                         if (state->firstAllocation) {
                             state->firstAllocation = false;
                             gtk_widget_set_size_request(canvas, 192, 256);
                         }
                         state->placeWebViews();
                     }),
                     state);

    // Fingers from the mouse.
    g_signal_connect(state->canvas, "button-press-event",
                     asCallback(+[](GtkWidget* canvas, GdkEventButton* event, gpointer data) -> gboolean {
                         auto* host = static_cast<DesktopHost*>(data);
                         State* state = host->state_.get();
                         gtk_widget_grab_focus(canvas);
                         // Only single presses start touches, and none while a touch or wheel drag
                         // is in progress; the events not used are still consumed.
                         if (event->type != GDK_BUTTON_PRESS || !state->fingers.empty()) return TRUE;
                         // The right button, or the left with Ctrl, is a two-finger touch; other
                         // buttons are left to GTK.
                         const bool twoFingers = event->button == 3 ||
                                                 (event->button == 1 && (event->state & GDK_CONTROL_MASK));
                         if (event->button != 1 && !twoFingers) return FALSE;
                         state->fingerOffsets = twoFingers ? std::vector<CGPoint>{CGPointMake(-kTwoFingerSpread, 0),
                                                                                  CGPointMake(kTwoFingerSpread, 0)}
                                                           : std::vector<CGPoint>{CGPointZero};
                         const CGPoint point = host->screenPointForCanvasPoint(event->x, event->y);
                         state->sendTouches(state->fingerPoints(point), UITouchPhaseBegan);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(state->canvas, "motion-notify-event",
                     asCallback(+[](GtkWidget*, GdkEventMotion* event, gpointer data) -> gboolean {
                         auto* host = static_cast<DesktopHost*>(data);
                         State* state = host->state_.get();
                         // Motion with no finger down, or during a wheel drag, is left to GTK.
                         if (state->fingers.empty() || state->wheelDragging) return FALSE;
                         const CGPoint point = host->screenPointForCanvasPoint(event->x, event->y);
                         state->sendTouches(state->fingerPoints(point), UITouchPhaseMoved);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(state->canvas, "button-release-event",
                     asCallback(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                         auto* host = static_cast<DesktopHost*>(data);
                         State* state = host->state_.get();
                         // A release during a wheel drag is ignored; the lift timer ends that
                         // touch.
                         if (state->fingers.empty() || state->wheelDragging) return FALSE;
                         const CGPoint point = host->screenPointForCanvasPoint(event->x, event->y);
                         state->sendTouches(state->fingerPoints(point), UITouchPhaseEnded);
                         return TRUE;
                     }),
                     this);
    // The wheel drags a finger from where the pointer is; it lifts once the wheel rests.
    g_signal_connect(state->canvas, "scroll-event",
                     asCallback(+[](GtkWidget*, GdkEventScroll* event, gpointer data) -> gboolean {
                         auto* host = static_cast<DesktopHost*>(data);
                         State* state = host->state_.get();
                         // Discrete directions move one unit; smooth events bring their own
                         // deltas, which may be fractional.
                         double dx = 0, dy = 0;
                         switch (event->direction) {
                             case GDK_SCROLL_UP: dy = -1; break;
                             case GDK_SCROLL_DOWN: dy = 1; break;
                             case GDK_SCROLL_LEFT: dx = -1; break;
                             case GDK_SCROLL_RIGHT: dx = 1; break;
                             case GDK_SCROLL_SMOOTH: gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy); break;
                         }
                         if (!state->wheelDragging) {
                             // A wheel event while a mouse touch is down is swallowed.
                             if (!state->fingers.empty()) return TRUE;
                             state->wheelDragging = true;
                             state->fingerOffsets = {CGPointZero};
                             state->wheelPoint = host->screenPointForCanvasPoint(event->x, event->y);
                             state->sendTouches({state->wheelPoint}, UITouchPhaseBegan);
                         }
                         // Scrolling down shows what is below: the finger moves up.
                         state->wheelPoint.x -= dx * kWheelStep;
                         state->wheelPoint.y -= dy * kWheelStep;
                         state->sendTouches({state->wheelPoint}, UITouchPhaseMoved);
                         // Each wheel event restarts the timer, so the finger stays down until 150
                         // ms pass without one.
                         if (state->wheelLift) g_source_remove(state->wheelLift);
                         state->wheelLift = g_timeout_add(kWheelLiftMs, +[](gpointer data) -> gboolean {
                             auto* state = static_cast<State*>(data);
                             state->wheelLift = 0;
                             state->wheelDragging = false;
                             // Example: two notches down from (100, 200) move the finger to (100,
                             // 160) and then (100, 120); it lifts there 150 ms after the second.
                             state->sendTouches({state->wheelPoint}, UITouchPhaseEnded);
                             return G_SOURCE_REMOVE;
                         }, state);
                         return TRUE;
                     }),
                     this);
    // Keys to the text input.
    g_signal_connect(state->canvas, "key-press-event",
                     asCallback(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                         auto* state = static_cast<State*>(data);
                         // Combinations with Ctrl or Alt are left to the menu accelerators.
                         if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
                         auto input = textInput();
                         if (!input) return FALSE;
                         if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
                             input->insertText("\n");
                         } else if (event->keyval == GDK_KEY_BackSpace) {
                             input->deleteBackward();
                         } else {
                             const gunichar character = gdk_keyval_to_unicode(event->keyval);
                             // Keys without a printable character, such as arrows, pass on to GTK.
                             if (!character || !g_unichar_isprint(character)) return FALSE;
                             // Eight zeroed bytes hold any sequence g_unichar_to_utf8 writes, at
                             // most six, and keep it terminated.
                             char utf8[8] = {};
                             g_unichar_to_utf8(character, utf8);
                             input->insertText(utf8);
                         }
                         state->queueDraw();
                         return TRUE;
                     }),
                     state);

    auto application = UIApplication::sharedApplication();
    // The flag may change on any thread; GTK is drawn from the main one.
    application->setNetworkActivityIndicatorListener([state](bool) {
        g_idle_add(
            +[](gpointer data) -> gboolean {
                static_cast<State*>(data)->queueDraw();
                return G_SOURCE_REMOVE;
            },
            state);
    });
    // Web views get their backend from this factory: a DesktopWebViewBackend bound to the view.
    UIWebView::setBackendFactory([](UIWebView& webView) -> std::unique_ptr<WebViewBackend> {
        return std::make_unique<DesktopWebViewBackend>(webView);
    });
    // The source's callback places the web views and repaints; it holds State by raw pointer.
    state->runLoopSource = std::make_unique<RunLoopGSource>([state] {
        state->placeWebViews();
        state->queueDraw();
    });
}

// show_all makes every child visible; resetting shown makes the placement that follows move and
// size each showing web view anew.
void DesktopHost::show() {
    gtk_widget_show_all(state_->window);
    for (auto& placed : state_->webViews) placed.shown = false;
    state_->placeWebViews();
    gtk_widget_grab_focus(state_->canvas);
}

// Blocks, iterating the default GLib context one dispatch at a time, until the application is
// terminating, then hides the window.
void DesktopHost::runUntilTerminated() {
    auto application = UIApplication::sharedApplication();
    while (!application->isTerminating()) g_main_context_iteration(nullptr, TRUE);
    gtk_widget_hide(state_->window);
}

// Returns whether predicate became true before the deadline; it is checked once before iterating,
// so a zero timeout still checks once. The 10 ms timer only wakes the blocking iteration, so the
// deadline is noticed without other events; with 0.5 seconds and a predicate that stays false it
// returns false after about 500 ms.
bool DesktopHost::runUntil(const std::function<bool()>& predicate, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Wakes the loop now and then: the condition may turn on work of other threads.
    const guint poll = g_timeout_add(10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool done = predicate();
    while (!done && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        done = predicate();
    }
    g_source_remove(poll);
    return done;
}

GtkWidget* DesktopHost::window() const { return state_->window; }
GtkWidget* DesktopHost::canvas() const { return state_->canvas; }

CGPoint DesktopHost::canvasPointForScreenPoint(CGPoint point) const {
    const cairo_matrix_t matrix = state_->canvasFromScreen();
    double x = point.x, y = point.y;
    cairo_matrix_transform_point(&matrix, &x, &y);
    return CGPointMake(x, y);
}

CGPoint DesktopHost::screenPointForCanvasPoint(double x, double y) const {
    cairo_matrix_t matrix = state_->canvasFromScreen();
    // If the matrix cannot be inverted, the zero point is returned.
    if (cairo_matrix_invert(&matrix) != CAIRO_STATUS_SUCCESS) return CGPointZero;
    cairo_matrix_transform_point(&matrix, &x, &y);
    return CGPointMake(x, y);
}

// Canvas pixels per screen point, 2 in the 640×1000 example above.
double DesktopHost::displayScale() const {
    const cairo_matrix_t matrix = state_->canvasFromScreen();
    return std::hypot(matrix.xx, matrix.yx);
}

// Example: from LandscapeLeft, index 3, clockwise gives (3 + 1) % 4 = 0, portrait;
// counter-clockwise adds 3, one step back modulo 4. An orientation not in the list counts as index
// 0, portrait.
void DesktopHost::rotate(bool clockwise) {
    // Clockwise, the device goes portrait, home button left, upside down, home button right.
    static const UIDeviceOrientation order[] = {UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeRight,
                                                UIDeviceOrientationPortraitUpsideDown,
                                                UIDeviceOrientationLandscapeLeft};
    auto device = UIDevice::currentDevice();
    int index = 0;
    for (int i = 0; i < 4; ++i)
        if (order[i] == device->orientation()) index = i;
    device->setOrientation(order[(index + (clockwise ? 1 : 3)) % 4]);
    state_->placeWebViews();
    state_->queueDraw();
}

// Repaints and queues a web view placement.
void DesktopHost::setNeedsDisplay() {
    state_->queueDraw();
    state_->schedulePlacement();
}

unsigned long DesktopHost::framesDrawn() const { return state_->framesDrawn; }

// Captures the whole top-level window, menu bar included, as a PNG; false when the window has no
// GdkWindow yet, the capture fails or saving fails.
bool DesktopHost::writeWindowScreenshot(const std::string& path) const {
    GdkWindow* window = gtk_widget_get_window(state_->window);
    if (!window) return false;
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                   gdk_window_get_height(window));
    if (!pixels) return false;
    const bool written = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr) != FALSE;
    g_object_unref(pixels);
    return written;
}

// The widget starts hidden at the layer's origin; the queued placement moves and shows it if its
// view is showing. The entry keeps a raw pointer to webView until removeWebView is given the same
// widget.
void DesktopHost::addWebView(UIWebView& webView, GtkWidget* widget) {
    gtk_fixed_put(GTK_FIXED(state_->webViewLayer), widget, 0, 0);
    gtk_widget_hide(widget);
    state_->webViews.push_back({&webView, widget});
    state_->schedulePlacement();
}

// Drops every entry for the widget, then takes the widget out of the layer.
void DesktopHost::removeWebView(GtkWidget* widget) {
    auto& list = state_->webViews;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& placed) { return placed.widget == widget; }),
               list.end());
    gtk_container_remove(GTK_CONTAINER(state_->webViewLayer), widget);
}
