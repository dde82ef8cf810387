/*
 * Exercises UIView geometry, the subview tree, tree callbacks, autoresizing, layout, coordinate
 * conversion, hit testing and snapshot drawing. Each test builds a small view tree by hand and
 * checks the results against numbers worked out in the comments. RecordingView overrides the tree
 * and layout hooks to append "name.callback" strings to a shared vector, so a test can compare the
 * exact order of calls across several views. Tests that need a window, a clock or pixel reading
 * get them from UITestFixture; the others use loose views that belong to no window.
 */
#include "platform/ui/UIView.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// Geometry from transforms and divisions is floating point, so points and rectangles are compared
// within 1e-9 per field instead of with ==.
bool near(CGPoint a, CGPoint b) { return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9; }
bool near(CGRect a, CGRect b) {
    return near(a.origin, b.origin) && std::fabs(a.size.width - b.size.width) < 1e-9 &&
           std::fabs(a.size.height - b.size.height) < 1e-9;
}

// Records the tree callbacks it hears.
class RecordingView : public UIView {
public:
    using UIView::UIView;
    // Not owned. While it is null the view records nothing, so a RecordingView can be used without
    // a log.
    std::vector<std::string>* log = nullptr;
    std::string name;
    // Runs after the didMoveToSuperview entry is logged, which lets a test act from inside the
    // callback.
    std::function<void()> onDidMoveToSuperview;

    // A null new superview means removal; it is logged with a (nil) suffix so moves in and out can
    // be told apart.
    void willMoveToSuperview(const std::shared_ptr<UIView>& s) override { record(s ? "willMoveToSuperview" : "willMoveToSuperview(nil)"); }
    void didMoveToSuperview() override {
        record("didMoveToSuperview");
        if (onDidMoveToSuperview) onDidMoveToSuperview();
    }
    void willMoveToWindow(const std::shared_ptr<UIWindow>& w) override { record(w ? "willMoveToWindow" : "willMoveToWindow(nil)"); }
    void didMoveToWindow() override { record("didMoveToWindow"); }
    void layoutSubviews() override { record("layoutSubviews"); }

private:
    // Entries are prefixed with the view's name so that one log shared by a parent and its child
    // stays readable.
    void record(const std::string& what) {
        if (log) log->push_back(name + "." + what);
    }
};

class UIViewTest : public UITestFixture {};

}  // namespace

TEST_F(UIViewTest, FrameBoundsAndCentreStayConsistent) {
    auto view = std::make_shared<UIView>(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 100, 50));
    // The centre is the frame's midpoint: (10 + 100/2, 20 + 50/2) = (60, 45).
    EXPECT_EQ(view->center(), CGPointMake(60, 45));
    view->setBounds(CGRectMake(5, 7, 200, 50));  // scrolled origin, wider about the centre
    // Changing bounds keeps the centre fixed, so the 200-wide frame spans 60 ± 100 and starts at x
    // = -40. The bounds origin (5, 7) moves content only and leaves the frame alone.
    EXPECT_EQ(view->frame(), CGRectMake(-40, 20, 200, 50));
    view->setTransform(CGAffineTransformMakeScale(2, 2));
    // The frame becomes the box around the bounds scaled about the centre: 400 × 100 centred on
    // (60, 45) starts at (-140, -5).
    EXPECT_EQ(view->frame(), CGRectMake(-140, -5, 400, 100));
    // The transform changes drawing only; the bounds keep their untransformed size.
    EXPECT_EQ(view->bounds().size, CGSizeMake(200, 50));
    // Backed by the layer.
    EXPECT_EQ(view->layer()->bounds(), view->bounds());
    EXPECT_EQ(view->layer()->position(), view->center());
}

TEST_F(UIViewTest, SubviewOrderFollowsInsertionAndReachesTheLayers) {
    auto parent = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(), c = std::make_shared<UIView>();
    parent->addSubview(a);
    parent->addSubview(b);
    // Index 0 places c behind a and b.
    parent->insertSubview(c, 0);
    EXPECT_EQ(parent->subviews(), (std::vector<UIViewPtr>{c, a, b}));
    parent->bringSubviewToFront(c);
    EXPECT_EQ(parent->subviews(), (std::vector<UIViewPtr>{a, b, c}));
    // Each insert first takes c out of its current place, so placing it below a puts it at the
    // back again.
    parent->insertSubviewBelow(c, a);
    EXPECT_EQ(parent->subviews(), (std::vector<UIViewPtr>{c, a, b}));
    parent->insertSubviewAbove(c, b);
    EXPECT_EQ(parent->subviews(), (std::vector<UIViewPtr>{a, b, c}));
    parent->sendSubviewToBack(b);
    EXPECT_EQ(parent->subviews(), (std::vector<UIViewPtr>{b, a, c}));
    // A hand-made layer keeps its place among the views' layers.
    auto extra = CALayer::layer();
    parent->layer()->insertSublayerAbove(extra, b->layer().get());
    parent->addSubview(std::make_shared<UIView>());
    const auto& layers = parent->layer()->sublayers();
    // Expected layer order: b, extra, a, c, and then the new view's layer at index 4. The
    // hand-made layer stays between b and a.
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_EQ(layers[0], b->layer());
    EXPECT_EQ(layers[1], extra);
    EXPECT_EQ(layers[2], a->layer());
    EXPECT_EQ(layers[3], c->layer());

    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    // Removing the view detaches its layer too, so the two trees stay in step.
    EXPECT_EQ(a->layer()->superlayer(), nullptr);
    // Cycles are refused.
    b->addSubview(parent);
    // parent is b's superview, so adding it under b would form a loop; the call leaves both links
    // as they were.
    EXPECT_EQ(parent->superview(), nullptr);
    EXPECT_EQ(b->superview(), parent);
}

TEST_F(UIViewTest, ViewWithTagSearchesDepthFirstIncludingItself) {
    auto root = std::make_shared<UIView>();
    auto child = std::make_shared<UIView>();
    auto grandchild = std::make_shared<UIView>();
    child->addSubview(grandchild);
    root->addSubview(child);
    root->setTag(1);
    grandchild->setTag(7);
    // The search checks the receiver first, so a root carrying the tag finds itself before any
    // descendant.
    EXPECT_EQ(root->viewWithTag(1), root);
    EXPECT_EQ(root->viewWithTag(7), grandchild);
    // A tag that no view carries yields null.
    EXPECT_EQ(root->viewWithTag(9), nullptr);
}

TEST_F(UIViewTest, TreeCallbacksArriveInOrderAndSurviveRemovalInsideThem) {
    auto window = makeKeyWindow();
    std::vector<std::string> log;
    auto view = std::make_shared<RecordingView>();
    view->log = &log;
    view->name = "v";
    window->addSubview(view);
    // Both "will" calls come before both "did" calls, with superview before window in each pair.
    EXPECT_EQ(log, (std::vector<std::string>{"v.willMoveToSuperview", "v.willMoveToWindow", "v.didMoveToSuperview",
                                             "v.didMoveToWindow"}));
    EXPECT_EQ(view->window(), window);

    // A view that takes itself out while being moved in must not break the tree.
    log.clear();
    // A raw pointer is captured because a shared_ptr stored in the view's own std::function would
    // keep the view alive forever.
    auto self = view.get();
    view->onDidMoveToSuperview = [self] {
        if (self->superview()) self->removeFromSuperview();
    };
    auto other = std::make_shared<UIView>();
    window->addSubview(other);
    // The superview guard makes the handler do nothing when the view has no superview; once the
    // view is in other, the handler removes it at once.
    other->addSubview(view);
    // After this nested removal the view is out of other and out of the window.
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());
    EXPECT_EQ(view->window(), nullptr);
}

TEST_F(UIViewTest, EmptyTreesAndLoneViewsAreHarmless) {
    auto view = std::make_shared<UIView>();
    view->removeFromSuperview();
    view->layoutIfNeeded();
    // Null views and out-of-range indexes are no-ops on a view that has no subviews.
    view->bringSubviewToFront(nullptr);
    view->addSubview(nullptr);
    view->exchangeSubviewAtIndex(0, 3);
    EXPECT_EQ(view->window(), nullptr);
    // A default view has zero size, so no point lies inside it.
    EXPECT_EQ(view->hitTest(CGPointMake(1, 1), nullptr), nullptr);  // zero size
    // With no first responder there is nothing to resign, and endEditing reports success.
    EXPECT_TRUE(view->endEditing(true));
    // A zero-sized view gives no image.
    EXPECT_EQ(view->snapshotImage(), nullptr);
    // With no superview, the responder chain ends here.
    EXPECT_EQ(view->nextResponder(), nullptr);
}

TEST_F(UIViewTest, AutoresizingSharesTheChangeAmongTheFlexibleParts) {
    struct Case {
        const char* name;
        unsigned mask;
        CGRect expected;  // child (100, 100, 200, 100) in a parent growing from 400 × 300 to 600 × 400
    };
    // Every row applies the same growth of 200 wide and 100 tall. The child starts with margins of
    // 100 on every side and a size of 200 × 100.
    const std::array<Case, 8> cases{{
        {"none", UIViewAutoresizingNone, CGRectMake(100, 100, 200, 100)},
        {"flexible width", UIViewAutoresizingFlexibleWidth, CGRectMake(100, 100, 400, 100)},
        {"flexible left margin", UIViewAutoresizingFlexibleLeftMargin, CGRectMake(300, 100, 200, 100)},
        {"flexible right margin", UIViewAutoresizingFlexibleRightMargin, CGRectMake(100, 100, 200, 100)},
        {"flexible both margins", UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(200, 100, 200, 100)},
        {"width and height", UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight,
         CGRectMake(100, 100, 400, 200)},
        // Margins 100 and 100 and width 200 share 200 points as 1 : 2 : 1.
        {"all horizontal", UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                               UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(150, 100, 300, 100)},
        {"top margin and height", UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleHeight,
         CGRectMake(100, 150, 200, 150)},
    }};
    // A fresh parent and child for each row keep a mask from carrying over into the next case.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 400, 300));
        auto child = std::make_shared<UIView>(CGRectMake(100, 100, 200, 100));
        child->setAutoresizingMask(row.mask);
        parent->addSubview(child);
        // Resizing the parent's frame resizes the child by its mask. With both side margins
        // flexible, the 200 extra points split 100 : 100, giving x = 200. With the top margin and
        // height flexible, the 100 extra points split 50 : 50, giving y = 150 and height 150.
        parent->setFrame(CGRectMake(0, 0, 600, 400));
        // The message prints the actual frame, because near reports nothing on its own when it
        // fails.
        EXPECT_TRUE(near(child->frame(), row.expected)) << child->frame().origin.x << "," << child->frame().origin.y
                                                        << " " << child->frame().size.width << "x"
                                                        << child->frame().size.height;
    }
}

TEST_F(UIViewTest, AutoresizingSplitsEquallyWhenFlexiblePartsAreEmptyAndStopsWhenOff) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<UIView>(CGRectMake(0, 0, 100, 0));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleHeight);
    parent->addSubview(child);
    // Top margin and height are both 0, so proportional sharing has nothing to go on and the 40
    // extra points split evenly: y = 20 and height = 20.
    parent->setBounds(CGRectMake(0, 0, 100, 140));
    EXPECT_TRUE(near(child->frame(), CGRectMake(0, 20, 100, 20)));
    // With resizing off, a further 160 points of growth leaves the child where it was.
    parent->setAutoresizesSubviews(false);
    parent->setBounds(CGRectMake(0, 0, 100, 300));
    EXPECT_TRUE(near(child->frame(), CGRectMake(0, 20, 100, 20)));
}

TEST_F(UIViewTest, LayoutRunsOnceWhenNeededTopDown) {
    std::vector<std::string> log;
    auto parent = std::make_shared<RecordingView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<RecordingView>(CGRectMake(0, 0, 10, 10));
    // Both views write to one log so the order between them is visible.
    parent->log = child->log = &log;
    parent->name = "parent";
    child->name = "child";
    parent->addSubview(child);
    // addSubview logs tree callbacks; they are cleared so that only layout entries are compared.
    log.clear();
    // The parent lays out first, then the child, each once.
    parent->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"parent.layoutSubviews", "child.layoutSubviews"}));
    log.clear();
    parent->layoutIfNeeded();
    EXPECT_TRUE(log.empty());
    parent->setFrame(CGRectMake(0, 0, 100, 100));  // same size: no layout
    parent->layoutIfNeeded();
    EXPECT_TRUE(log.empty());
    // Only the parent's size changes and the child's frame stays the same, so only the parent lays
    // out again.
    parent->setFrame(CGRectMake(0, 0, 120, 100));
    parent->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"parent.layoutSubviews"}));
}

TEST_F(UIViewTest, ConversionRoundTripsThroughARotatedWindowAndAScrolledOrigin) {
    // A window turned a quarter and moved, like the alert overlay in landscape.
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    // The 1024 × 768 window turned by π/2 covers 768 × 1024 on screen, centred on (384, 512). Its
    // (0, 0) is (-512, -384) from the centre; the turn sends that to (384, -512), and adding the
    // centre gives (768, 0).
    window->setTransform(CGAffineTransformMakeRotation(M_PI_2));
    window->setCenter(CGPointMake(384, 512));
    window->setHidden(false);
    auto scroller = std::make_shared<UIView>(CGRectMake(100, 50, 400, 300));
    // A bounds origin of (0, 250) shows content from y = 250, so a child at y = 260 appears 10
    // points below the top.
    scroller->setBounds(CGRectMake(0, 250, 400, 300));  // scrolled down by 250
    auto child = std::make_shared<UIView>(CGRectMake(20, 260, 50, 50));
    child->setTransform(CGAffineTransformMakeScale(2, 2));
    window->addSubview(scroller);
    scroller->addSubview(child);

    // The child's centre is at (45, 285) in the scroller: 10 points below its top edge plus 25.
    EXPECT_TRUE(near(child->convertPointToView(CGPointMake(25, 25), scroller.get()), CGPointMake(45, 285)));
    // The scroller's visible top left, (0, 250), maps to its frame origin in the window.
    EXPECT_TRUE(near(scroller->convertPointToView(CGPointMake(0, 250), nullptr), CGPointMake(100, 50)));
    // The window's (0, 0) lies at the screen's top right corner after the turn.
    EXPECT_TRUE(near(window->convertPointToWindow(CGPointZero, nullptr), CGPointMake(768, 0)));

    // The points cover the origin, a fractional point inside, and a point outside the child's
    // bounds; each must survive the round trip.
    const std::array<CGPoint, 3> points{CGPointMake(0, 0), CGPointMake(12.5, 40), CGPointMake(-3, 77)};
    // A second, unrotated window, so the conversion has to cross between windows through screen
    // coordinates.
    auto other = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    other->setHidden(false);
    auto target = std::make_shared<UIView>(CGRectMake(30, 40, 100, 100));
    other->addSubview(target);
    for (const CGPoint& p : points) {
        const CGPoint there = child->convertPointToView(p, target.get());
        // Converting back, either from the target or into the child, must return the starting
        // point.
        EXPECT_TRUE(near(target->convertPointToView(there, child.get()), p));
        EXPECT_TRUE(near(child->convertPointFromView(there, target.get()), p));
        // Through the screen by hand: the same place.
        const CGPoint onScreen = window->convertPointToWindow(child->convertPointToView(p, nullptr), nullptr);
        // Passing null converts to or from screen coordinates. Chaining child → window → screen →
        // other → target by hand must match the direct conversion.
        EXPECT_TRUE(near(target->convertPointFromView(other->convertPointFromWindow(onScreen, nullptr), nullptr), there));
    }
    // r is the child's whole bounds; scaled 2× about its centre (45, 285), it covers (-5, 235) to
    // (95, 335) in the scroller.
    const CGRect r = CGRectMake(0, 0, 50, 50);
    // The child is drawn twice its size about its centre.
    EXPECT_TRUE(near(child->convertRectToView(r, scroller.get()), CGRectMake(-5, 235, 100, 100)));
    // The inverse conversion undoes the 2× scale and gives back the original 50 × 50 rectangle.
    EXPECT_TRUE(near(child->convertRectFromView(CGRectMake(-5, 235, 100, 100), scroller.get()), r));
}

TEST_F(UIViewTest, HitTestingFindsTheDeepestViewThatAcceptsTouches) {
    auto window = makeKeyWindow();
    auto container = std::make_shared<UIView>(CGRectMake(0, 0, 300, 300));
    auto deep = std::make_shared<UIView>(CGRectMake(10, 10, 100, 100));
    auto cover = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
    window->addSubview(container);
    container->addSubview(deep);
    container->addSubview(cover);
    // The point lies inside container, deep and cover, so each case decides only which of them is
    // found.
    const CGPoint p = CGPointMake(50, 50);

    struct Case {
        const char* name;
        std::function<void()> change;
        UIView* expected;
    };
    // cover was added after deep, so it is in front. Each case changes one thing that takes cover
    // out of hit testing, including an alpha of 0.009.
    const std::array<Case, 5> cases{{
        {"front-most wins", [] {}, cover.get()},
        {"hidden cover is skipped", [&] { cover->setHidden(true); }, deep.get()},
        {"nearly transparent cover is skipped", [&] { cover->setAlpha(0.009); }, deep.get()},
        {"cover without interaction is skipped", [&] { cover->setUserInteractionEnabled(false); }, deep.get()},
        {"a disabled container hides its subviews", [&] {
             // cover is hidden as well, so only the container's disabled state is in play, and the
             // hit falls back to the window.
             cover->setHidden(true);
             container->setUserInteractionEnabled(false);
         },
         window.get()},
    }};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The cases share the same views, so every property a case may change is restored before
        // the case runs.
        cover->setHidden(false);
        cover->setAlpha(1);
        cover->setUserInteractionEnabled(true);
        container->setUserInteractionEnabled(true);
        row.change();
        EXPECT_EQ(window->hitTest(p, nullptr).get(), row.expected);
    }
    // Outside a view's bounds its subviews are not found, even when they stick out.
    container->setUserInteractionEnabled(true);
    cover->setHidden(true);
    auto outside = std::make_shared<UIView>(CGRectMake(350, 0, 50, 50));
    deep->addSubview(outside);
    // outside spans x 360 to 410 in window coordinates. That is past deep's 100-point width and
    // container's 300, so the search never reaches it and the window itself is hit.
    EXPECT_EQ(window->hitTest(CGPointMake(370, 20), nullptr), window);
}

TEST_F(UIViewTest, SnapshotDrawsBackgroundsSubviewsAndDrawRect) {
    class Corner : public UIView {
    public:
        using UIView::UIView;
        // Fills the top-left 2 × 2 square with opaque red, on top of the background.
        void drawRect(CGRect) override {
            auto context = UIGraphicsGetCurrentContext();
            context->setRGBFillColor(1, 0, 0, 1);
            context->fillRect(CGRectMake(0, 0, 2, 2));
        }
    };
    auto view = std::make_shared<Corner>(CGRectMake(0, 0, 8, 8));
    view->setBackgroundColor(UIColor::blueColor());
    auto child = std::make_shared<UIView>(CGRectMake(4, 4, 4, 4));
    child->setBackgroundColor(UIColor::greenColor());
    view->addSubview(child);
    // The snapshot shows the background, the drawRect output and the subview, which the three
    // pixels below check.
    auto image = view->snapshotImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSizeMake(8, 8));
    // (0, 0) lies inside the red corner.
    EXPECT_EQ(pixelAt(*image, 0, 0), 0xFFFF0000u);
    // (3, 3) lies outside both the corner and the child, so it shows the blue background.
    EXPECT_EQ(pixelAt(*image, 3, 3), 0xFF0000FFu);
    // (6, 6) lies inside the child at (4, 4, 4, 4).
    EXPECT_EQ(pixelAt(*image, 6, 6), 0xFF00FF00u);
}
