#pragma once
// UIView: a rectangle of the interface in a retained tree. It has geometry
// (frame, bounds with origin, centre, 2-D transform), appearance (hidden,
// alpha, background colour, clipping, corner radius through its layer),
// subviews in back-to-front order, layout (autoresizing masks, layoutSubviews
// on demand), drawing (drawRect into the current context), hit testing and
// coordinate conversion, and animation blocks.
//
// Every view is backed by a CALayer (layer()): geometry and appearance live
// in the layer, and the layer tree mirrors the view tree, so rendering a
// window's layer draws every view. The layer draws through the view
// (drawRect) while the view lives.
//
// Ownership: a view holds its subviews strongly and its superview weakly;
// views are made with std::make_shared (or a subclass's factory). Main
// thread only. Callbacks (didMoveToSuperview, layoutSubviews, drawRect) may
// change the tree, the view itself included: the tree is walked over copies.
//
// Coordinates: conversions go through the whole chain of transforms and
// bounds origins, between any two views of the same or different windows
// (through the screen); nullptr stands for the view's window.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/CALayer.h"
#include "platform/graphics/CGAffineTransform.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/ui/NSLayoutConstraint.h"
#include "platform/ui/UIResponder.h"

class CGContext;
class LayoutConstraintEngine;
class UIColor;
class UIImage;
class UIGestureRecognizer;
class UIViewController;
class UIWindow;
class UIViewLayerBridge;

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1u << 0,
    UIViewAutoresizingFlexibleWidth = 1u << 1,
    UIViewAutoresizingFlexibleRightMargin = 1u << 2,
    UIViewAutoresizingFlexibleTopMargin = 1u << 3,
    UIViewAutoresizingFlexibleHeight = 1u << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1u << 5,
};

enum UIViewContentMode : long {
    UIViewContentModeScaleToFill,
    UIViewContentModeScaleAspectFit,
    UIViewContentModeScaleAspectFill,
    UIViewContentModeRedraw,
    UIViewContentModeCenter,
    UIViewContentModeTop,
    UIViewContentModeBottom,
    UIViewContentModeLeft,
    UIViewContentModeRight,
    UIViewContentModeTopLeft,
    UIViewContentModeTopRight,
    UIViewContentModeBottomLeft,
    UIViewContentModeBottomRight,
};

enum UIViewAnimationCurve : long {
    UIViewAnimationCurveEaseInOut,
    UIViewAnimationCurveEaseIn,
    UIViewAnimationCurveEaseOut,
    UIViewAnimationCurveLinear,
};

enum UIViewAnimationOptions : unsigned long {
    UIViewAnimationOptionLayoutSubviews = 1ul << 0,
    UIViewAnimationOptionAllowUserInteraction = 1ul << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1ul << 2,
    UIViewAnimationOptionRepeat = 1ul << 3,
    UIViewAnimationOptionAutoreverse = 1ul << 4,
    UIViewAnimationOptionOverrideInheritedDuration = 1ul << 5,
    UIViewAnimationOptionOverrideInheritedCurve = 1ul << 6,
    UIViewAnimationOptionAllowAnimatedContent = 1ul << 7,
    UIViewAnimationOptionShowHideTransitionViews = 1ul << 8,
    UIViewAnimationOptionCurveEaseInOut = 0ul << 16,
    UIViewAnimationOptionCurveEaseIn = 1ul << 16,
    UIViewAnimationOptionCurveEaseOut = 2ul << 16,
    UIViewAnimationOptionCurveLinear = 3ul << 16,
    UIViewAnimationOptionTransitionNone = 0ul << 20,
    UIViewAnimationOptionTransitionFlipFromLeft = 1ul << 20,
    UIViewAnimationOptionTransitionFlipFromRight = 2ul << 20,
    UIViewAnimationOptionTransitionCurlUp = 3ul << 20,
    UIViewAnimationOptionTransitionCurlDown = 4ul << 20,
    UIViewAnimationOptionTransitionCrossDissolve = 5ul << 20,
    UIViewAnimationOptionTransitionFlipFromTop = 6ul << 20,
    UIViewAnimationOptionTransitionFlipFromBottom = 7ul << 20,
};
inline UIViewAnimationOptions operator|(UIViewAnimationOptions a, UIViewAnimationOptions b) {
    return UIViewAnimationOptions(static_cast<unsigned long>(a) | static_cast<unsigned long>(b));
}

class UIView : public UIResponder {
public:
    UIView();
    explicit UIView(CGRect frame);
    ~UIView() override;

    // The backing layer; made with the view, it never changes.
    const std::shared_ptr<CALayer>& layer() const { return layer_; }

    // Geometry. frame is in the superview's coordinates (the bounding box
    // once transformed); bounds in the view's own; centre in the superview's.
    CGRect frame() const;
    void setFrame(CGRect frame);
    CGRect bounds() const;
    void setBounds(CGRect bounds);
    CGPoint center() const;
    void setCenter(CGPoint center);
    CGAffineTransform transform() const;
    void setTransform(CGAffineTransform transform);

    // Appearance.
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    CGFloat alpha() const;
    void setAlpha(CGFloat alpha);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    const std::shared_ptr<UIColor>& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::shared_ptr<UIColor> color);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode) { contentMode_ = mode; }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // What the view is called for assistive technology and for scripts that
    // find it by name; empty when it has none.
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }

    // The tree.
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // The window at the root of this view's tree; nullptr when not in one.
    std::shared_ptr<UIWindow> window() const;
    // Adding a view takes it from its former superview first; adding a view
    // to itself or to one of its own descendants is refused.
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    void exchangeSubviewAtIndex(std::size_t index1, std::size_t index2);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<UIView> viewWithTag(long tag);

    // Tree callbacks, for subclasses.
    virtual void willMoveToSuperview(const std::shared_ptr<UIView>& newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(const std::shared_ptr<UIView>& subview) { (void)subview; }
    virtual void willRemoveSubview(const std::shared_ptr<UIView>& subview) { (void)subview; }
    // After an interface builder made the view (UINib).
    virtual void awakeFromNib() {}

    // Layout.
    UIViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = UIViewAutoresizing(mask); }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }
    // Positions the subviews; the default does nothing beyond autoresizing,
    // which happens when the bounds change.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view (when marked) and then its subviews, top down; in a
    // tree that uses constraints, the constraints are brought up to date and
    // solved first (see Auto Layout below), and again while layoutSubviews
    // changes them, a few rounds at most.
    void layoutIfNeeded();
    // The size that suits the content within `size`; by default the current size.
    virtual CGSize sizeThatFits(CGSize size) const;
    // Resizes to sizeThatFits(current size), keeping the origin.
    void sizeToFit();
    // The natural size; -1 in a dimension that has none.
    virtual CGSize intrinsicContentSize() const { return CGSizeMake(-1, -1); }

    // Auto Layout (NSLayoutConstraint.h). A constraint added to a view may
    // relate it and any views of its subtree. A view that translates its
    // autoresizing mask (the default) keeps the frame it is given and its
    // mask; one that does not is placed by the constraints, its mask unused.
    // A tree uses constraints from the first addConstraint or
    // setNeedsUpdateConstraints in it; from then on its layout pass first
    // runs updateConstraints, deepest first, for every view that asked (and
    // once for every view that joined the tree), then solves the tree's
    // constraints (LayoutConstraintEngine) and sets frames, then runs
    // layoutSubviews top down. Subclasses call invalidateIntrinsicContentSize
    // whenever what intrinsicContentSize answers changes.
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const { return constraints_; }
    void addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
    void addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
    void removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
    void removeConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
    // Adds or updates the view's own constraints; the default does nothing.
    virtual void updateConstraints() {}
    void setNeedsUpdateConstraints();
    bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
    // Runs updateConstraints now for this view and its subviews that asked, deepest first.
    void updateConstraintsIfNeeded();
    void invalidateIntrinsicContentSize();
    UILayoutPriority contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const;
    void setContentHuggingPriority(UILayoutPriority priority, UILayoutConstraintAxis axis);
    UILayoutPriority contentCompressionResistancePriorityForAxis(UILayoutConstraintAxis axis) const;
    void setContentCompressionResistancePriority(UILayoutPriority priority, UILayoutConstraintAxis axis);

    // Drawing. drawRect draws the view's own content in its bounds' coordinates
    // into the current context (UIGraphicsGetCurrentContext); the default draws nothing.
    virtual void drawRect(CGRect rect) { (void)rect; }
    void setNeedsDisplay();
    void setNeedsDisplayInRect(CGRect rect);
    // The view and its subviews as they look now, at the main screen's scale.
    std::shared_ptr<UIImage> snapshotImage();
    // A plain view showing snapshotImage, of the same size.
    std::shared_ptr<UIView> snapshotViewAfterScreenUpdates(bool afterUpdates);

    // Hit testing. pointInside is in the view's own coordinates; hitTest
    // returns the deepest visible, interactive view containing the point,
    // front-most first, or nullptr. Hidden views, views with alpha below 0.01
    // and views with user interaction off are skipped with their subviews.
    virtual bool pointInside(CGPoint point, UIEvent* event) const;
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event);

    // Coordinate conversion; `view` nullptr means this view's window.
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;

    // Makes this view or a descendant resign first responder (force: even
    // when it would rather not). True when no descendant is first responder after.
    bool endEditing(bool force);

    // Gesture recognizers attached to this view, in the order added.
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // The controller whose root view this is (set by the controller).
    std::shared_ptr<UIViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::shared_ptr<UIViewController>& controller) { viewController_ = controller; }

    // Responder chain.
    std::shared_ptr<UIResponder> nextResponder() const override;

    // Animation blocks. Inside `animations`, changes of frame, bounds,
    // centre, transform, alpha and background colour take effect on the
    // model at once and are shown moving from their current (or, with
    // BeginFromCurrentState, presented) values over `duration` on the main
    // run loop's clock. `completion` runs on the main queue once every
    // animation begun by the block has ended (finished false when one was
    // replaced or removed first). Blocks nest: an inner block inherits the
    // outer duration and curve unless it overrides them.
    static void animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                    std::function<void()> animations,
                                    std::function<void(bool finished)> completion = nullptr);
    static void animateWithDuration(double duration, std::function<void()> animations,
                                    std::function<void(bool finished)> completion = nullptr);
    // Changes made in `animations` to the view's tree show as one transition
    // (a cross-dissolve or flip from the options) of `view`.
    static void transitionWithView(const std::shared_ptr<UIView>& view, double duration, UIViewAnimationOptions options,
                                   std::function<void()> animations,
                                   std::function<void(bool finished)> completion = nullptr);
    // Replaces fromView by toView in fromView's superview with a transition
    // (ShowHideTransitionViews: hides and shows them instead).
    static void transitionFromView(const std::shared_ptr<UIView>& fromView, const std::shared_ptr<UIView>& toView,
                                   double duration, UIViewAnimationOptions options,
                                   std::function<void(bool finished)> completion = nullptr);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    static void performWithoutAnimation(const std::function<void()>& actions);
    // The older begin/commit form: changes between them animate together;
    // the stop block stands for the animation delegate's did-stop selector.
    static void beginAnimations(const std::string& animationID = "");
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
    static void setAnimationDidStopBlock(std::function<void(const std::string& animationID, bool finished)> block);
    static void commitAnimations();

protected:
    std::shared_ptr<UIWindow> responderWindow() const override { return window(); }

private:
    friend class UIWindow;
    friend class UIViewLayerBridge;
    friend class UIViewAnimatedChange;
    friend class NSLayoutConstraint;
    friend class LayoutConstraintEngine;
    void insertSubviewAt(const std::shared_ptr<UIView>& view, std::size_t index);
    void placeLayerOf(const UIView& view, std::size_t index);
    void resizeSubviewsWithOldSize(CGSize oldSize);
    void resizeWithOldSuperviewSize(CGSize oldSize);
    void boundsSizeChanged(CGSize oldSize);
    void moveToWindow(const std::shared_ptr<UIWindow>& oldWindow, const std::shared_ptr<UIWindow>& newWindow);
    void notifyWillMoveToWindow(const std::shared_ptr<UIWindow>& newWindow);
    void notifyDidMoveToWindow();
    void runLayout();
    bool isVisibleForHitTesting() const;
    // The transform from this view's coordinates to the screen's.
    CGAffineTransform transformToScreen() const;
    // Auto Layout bookkeeping; the flags of a tree live on its root.
    UIView* layoutRoot();
    void layoutConstraintsChanged(bool structure);
    void treeChangedForConstraints(UIView* formerRoot);
    bool subtreeTakesPartInConstraints() const;
    void dropConstraintsReferringToSubtreeFrom(UIView& oldParent, const UIView& formerRoot);
    void prepareConstraintLayout();
    bool constraintLayoutPending() const;
    void runUpdateConstraints();

    std::shared_ptr<CALayer> layer_;
    std::shared_ptr<UIViewLayerBridge> layerBridge_;
    std::weak_ptr<UIView> superview_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIViewController> viewController_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
    std::shared_ptr<UIColor> backgroundColor_;
    UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
    UIViewAutoresizing autoresizingMask_ = UIViewAutoresizingNone;
    long tag_ = 0;
    std::string accessibilityLabel_;
    bool opaque_ = true;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    bool multipleTouchEnabled_ = false;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool layingOut_ = false;
    // Running animations begun without AllowUserInteraction: touches skip the view meanwhile.
    int interactionBlockingAnimations_ = 0;

    std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
    // At the root of a tree that uses constraints.
    std::unique_ptr<LayoutConstraintEngine> layoutEngine_;
    UILayoutPriority contentHugging_[2] = {UILayoutPriorityDefaultLow, UILayoutPriorityDefaultLow};
    UILayoutPriority compressionResistance_[2] = {UILayoutPriorityDefaultHigh, UILayoutPriorityDefaultHigh};
    bool translatesAutoresizingMask_ = true;
    bool needsUpdateConstraints_ = true;
    bool intrinsicContentSizeChanged_ = false;
    // Set by the engine: the view is in its solution; its frame is an input
    // of the solution (it translates its mask), and its changes re-solve.
    bool inLayoutEngine_ = false;
    bool pinnedByLayoutEngine_ = false;
    // Meaningful at a tree's root: the tree uses constraints; a view waits for updateConstraints.
    bool usesConstraintLayout_ = false;
    bool updateConstraintsPending_ = false;
};

using UIViewPtr = std::shared_ptr<UIView>;
