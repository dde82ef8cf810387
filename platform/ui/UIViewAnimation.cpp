// UIView's animation blocks: a stack of open blocks on the main thread; the
// setters' changes inside them become layer animations (UIViewAnimatedChange)
// counted by the block's completion group.

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/graphics/CATransaction.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewAnimationState.h"

namespace {

// Waits for the animations one block began; calls its completion once the
// block has closed and all of them stopped.
struct CompletionGroup {
    // Run at most once, with allFinished, by finishIfDone. The completion comes from
    // animateWithDuration or transitionWithView; didStop comes from setAnimationDidStopBlock.
    std::function<void(bool)> completion;
    std::function<void(const std::string&, bool)> didStop;
    std::string animationID;
    // Number of animations and cross-dissolves started under this block whose didStop has not run
    // yet. It goes up as each one starts and down in its didStop.
    long pending = 0;
    // Cleared as soon as any counted animation stops unfinished, so one interrupted animation
    // makes the whole block report false.
    bool allFinished = true;
    // Set by popBlock. Until then, pending can drop to zero between two changes without the
    // completion firing.
    bool closed = false;

    // Fires at most once: the callbacks are moved out and nulled, so a later call with pending at
    // zero finds both empty and returns before dispatching.
    static void finishIfDone(const std::shared_ptr<CompletionGroup>& group) {
        if (!group->closed || group->pending > 0) return;
        auto completion = std::move(group->completion);
        auto didStop = std::move(group->didStop);
        group->completion = nullptr;
        group->didStop = nullptr;
        const bool finished = group->allFinished;
        if (!completion && !didStop) return;
        // Sent to the main queue instead of called in place. Even a block that animated nothing
        // (closed with pending 0 inside popBlock) reports true only after the caller of
        // animateWithDuration has returned.
        dispatch_async(dispatch_get_main_queue(), [completion, didStop, finished, id = group->animationID] {
            if (completion) completion(finished);
            if (didStop) didStop(id, finished);
        });
    }
};

// Settings of one open animation block. Its group can outlive the block, because each animation's
// didStop holds a reference to it.
struct AnimationBlock {
    double duration = 0.2;
    double delay = 0;
    UIViewAnimationOptions options = UIViewAnimationOptionCurveEaseInOut;
    std::shared_ptr<CompletionGroup> group = std::make_shared<CompletionGroup>();
    bool suppressed = false;  // performWithoutAnimation, or a transition's own changes
};

// Per-thread stack of open blocks. The back is the innermost block, and only it decides how a
// change animates.
std::vector<AnimationBlock>& blocks() {
    static thread_local std::vector<AnimationBlock> stack;
    return stack;
}

// Per-thread switch set by setAnimationsEnabled. When false, activeBlock returns nullptr and
// changes apply at once, while blocks still push, pop and fire their completions.
bool& animationsEnabled() {
    static thread_local bool enabled = true;
    return enabled;
}

// The curve sits in bits 16–19 of the options. A field holding 2 yields easeOut; 0 or any value
// above 3 falls to easeInEaseOut.
CAMediaTimingFunction timingFor(UIViewAnimationOptions options) {
    switch ((static_cast<unsigned long>(options) >> 16) & 0xF) {
        case 1: return CAMediaTimingFunction::easeIn();
        case 2: return CAMediaTimingFunction::easeOut();
        case 3: return CAMediaTimingFunction::linear();
        default: return CAMediaTimingFunction::easeInEaseOut();
    }
}

// Puts the curve number into the same bits timingFor reads, so setAnimationCurve and the option
// constants agree.
UIViewAnimationOptions curveOption(UIViewAnimationCurve curve) {
    return UIViewAnimationOptions(static_cast<unsigned long>(curve) << 16);
}

// The block whose settings a change uses, or nullptr when changes happen at once.
const AnimationBlock* activeBlock() {
    // UIViewAnimatedChange checks this both when a change begins and when it ends, so the block
    // must be active at both moments for an animation to start.
    if (blocks().empty() || !animationsEnabled() || CATransaction::disableActions()) return nullptr;
    const AnimationBlock& block = blocks().back();
    // A zero or negative duration means the change applies immediately, as does a suppressed
    // block.
    if (block.suppressed || block.duration <= 0) return nullptr;
    return &block;
}

void pushBlock(double duration, double delay, UIViewAnimationOptions options, std::function<void(bool)> completion) {
    AnimationBlock block;
    block.duration = duration;
    block.delay = delay;
    block.options = options;
    if (!blocks().empty()) {
        // Nested blocks inherit the outer duration and curve unless told otherwise.
        const AnimationBlock& outer = blocks().back();
        // Example: inside an outer block of 0.5 s, an inner animateWithDuration(0.2) without
        // OverrideInheritedDuration runs for 0.5 s. An outer block that is suppressed or has zero
        // length passes no duration on.
        if (!(options & UIViewAnimationOptionOverrideInheritedDuration) && outer.duration > 0 && !outer.suppressed)
            block.duration = outer.duration;
        // Without OverrideInheritedCurve, only the curve bits come from the outer block; the inner
        // block's other option bits stay its own.
        if (!(options & UIViewAnimationOptionOverrideInheritedCurve))
            block.options = UIViewAnimationOptions((options & ~(0xFul << 16)) | (outer.options & (0xFul << 16)));
        // Suppression passes inward, so an animateWithDuration nested in performWithoutAnimation
        // or in a transition's animations also applies its changes at once.
        block.suppressed = outer.suppressed;
    }
    block.group->completion = std::move(completion);
    blocks().push_back(std::move(block));
}

// A pop with no open block, such as commitAnimations without beginAnimations, is ignored.
void popBlock() {
    if (blocks().empty()) return;
    // The group is copied out before pop_back destroys the block that held it.
    auto group = blocks().back().group;
    blocks().pop_back();
    // Closing before the check lets a block whose animations have all ended, or that started none,
    // fire right now; otherwise the last didStop fires it.
    group->closed = true;
    CompletionGroup::finishIfDone(group);
}

// Fades a picture of how `view` looked out over its new content.
void crossDissolve(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIImage>& before, double duration,
                   UIViewAnimationOptions options, const std::shared_ptr<CompletionGroup>& group) {
    // With no snapshot (the transition is not animated) or no view, nothing fades and the group's
    // count is untouched.
    if (!before || !view) return;
    auto overlay = CALayer::layer();
    overlay->setContents(before);
    overlay->setFrame(view->bounds());
    view->layer()->addSublayer(overlay);
    // The model opacity is set to the end value, so once the fade finishes the overlay stays
    // invisible until didStop removes it.
    overlay->setOpacity(0);
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(1.0);
    fade->setToValue(0.0);
    fade->setDuration(duration);
    fade->setTimingFunction(timingFor(options));
    // Counted before the animation is added, so popBlock cannot see pending at zero before this
    // fade reports.
    ++group->pending;
    std::weak_ptr<CALayer> weakOverlay = overlay;
    fade->didStop = [weakOverlay, group](bool finished) {
        if (auto layer = weakOverlay.lock()) layer->removeFromSuperlayer();
        if (!finished) group->allFinished = false;
        --group->pending;
        CompletionGroup::finishIfDone(group);
    };
    overlay->addAnimation(fade, "transition");
}

}  // namespace

// key_ must be set before from_ is read, since both the constructor and the destructor look the
// value up by this key path.
UIViewAnimatedChange::UIViewAnimatedChange(UIView& view, UIViewAnimatedProperty property) : view_(view) {
    switch (property) {
        case UIViewAnimatedProperty::Position: key_ = "position"; break;
        case UIViewAnimatedProperty::Bounds: key_ = "bounds"; break;
        case UIViewAnimatedProperty::Transform: key_ = "transform"; break;
        case UIViewAnimatedProperty::Opacity: key_ = "opacity"; break;
        case UIViewAnimatedProperty::BackgroundColor: key_ = "backgroundColor"; break;
    }
    // Outside an active block no start value is recorded, so the destructor finds from_ empty and
    // does nothing.
    const AnimationBlock* block = activeBlock();
    if (!block) return;
    const CALayer& layer = *view.layer();
    // With BeginFromCurrentState, the start is what is on screen mid-animation (the presentation
    // value); otherwise it is the layer's model value before the setter changes it.
    from_ = (block->options & UIViewAnimationOptionBeginFromCurrentState) ? layer.presentationValueForKey(key_)
                                                                           : layer.animatableValueForKey(key_);
}

// Runs after the setter's change, so the difference between from_ and the new model value is what
// gets animated.
UIViewAnimatedChange::~UIViewAnimatedChange() {
    const AnimationBlock* block = activeBlock();
    // The block may have been popped or disabled during the setter, and a change begun outside any
    // block has no from_.
    if (!block || !from_) return;
    CALayer& layer = *view_.layer();
    auto to = layer.animatableValueForKey(key_);
    if (!to) return;
    if (*to == *from_) {
        // Nothing moves, so nothing to animate; but when starting from what
        // is shown, an animation still heading elsewhere must stop here.
        if (block->options & UIViewAnimationOptionBeginFromCurrentState) layer.removeAnimationForKey(key_);
        return;
    }
    auto animation = CABasicAnimation::animationWithKeyPath(key_);
    animation->setFromValue(*from_);
    animation->setToValue(*to);
    animation->setDuration(block->duration);
    animation->setTimingFunction(timingFor(block->options));
    // The delay works through the start time. For example, a delay of 0.3 makes the animation
    // begin 0.3 s after the change.
    animation->setBeginTime(MonotonicClock::now() + block->delay);
    // Keeps the from value on screen during the delay, instead of the new model value showing
    // first.
    animation->setFillsBackwards(true);
    if (block->options & UIViewAnimationOptionAutoreverse) animation->setAutoreverses(true);
    auto group = block->group;
    // Counted in the innermost block's group only, so an outer block's completion does not wait
    // for this animation.
    ++group->pending;
    std::weak_ptr<UIView> weakView;
    // Without AllowUserInteraction, the view counts this animation as one that blocks touches
    // until it stops. The weak reference is taken only in that case.
    if (!(block->options & UIViewAnimationOptionAllowUserInteraction)) {
        ++view_.interactionBlockingAnimations_;
        weakView = view_.sharedFromThis<UIView>();
    }
    const bool blocking = !(block->options & UIViewAnimationOptionAllowUserInteraction);
    // Undoes the blocking count only if it was taken, clamped at zero and skipped if the view is
    // gone; then reports to the group.
    animation->didStop = [group, weakView, blocking](bool finished) {
        if (blocking)
            if (auto view = weakView.lock()) view->interactionBlockingAnimations_ = std::max(0, view->interactionBlockingAnimations_ - 1);
        if (!finished) group->allFinished = false;
        --group->pending;
        CompletionGroup::finishIfDone(group);
    };
    layer.addAnimation(animation, key_);
}

void UIView::animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                 std::function<void()> animations, std::function<void(bool)> completion) {
    // Changes made in animations find this block on top of the stack. The completion is dispatched
    // from popBlock, so it runs after this call returns.
    pushBlock(duration, delay, options, std::move(completion));
    if (animations) animations();
    popBlock();
}

void UIView::animateWithDuration(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
    animateWithDuration(duration, 0, UIViewAnimationOptionCurveEaseInOut, std::move(animations), std::move(completion));
}

void UIView::transitionWithView(const std::shared_ptr<UIView>& view, double duration, UIViewAnimationOptions options,
                                std::function<void()> animations, std::function<void(bool)> completion) {
    // Animated only with a view, a positive duration, animations enabled, actions not disabled and
    // some transition bits (20–23) set. Whichever style those bits name, the effect applied here
    // is the cross dissolve.
    const bool animated = view && duration > 0 && animationsEnabled() && !CATransaction::disableActions() &&
                          (options & (0xFul << 20)) != UIViewAnimationOptionTransitionNone;
    // The picture is taken before pushBlock and the animations, so it shows the old content.
    auto before = animated ? view->snapshotImage() : nullptr;
    pushBlock(duration, 0, options, std::move(completion));
    // Set after pushBlock, so an inherited flag is kept; blocks nested inside the animations
    // inherit it in turn.
    blocks().back().suppressed = true;  // the changes show through the transition, not one by one
    if (animations) animations();
    // Called after the animations, so the overlay lies above the changed content and joins this
    // group before popBlock closes it.
    if (animated) crossDissolve(view, before, duration, options, blocks().back().group);
    popBlock();
}

void UIView::transitionFromView(const std::shared_ptr<UIView>& fromView, const std::shared_ptr<UIView>& toView,
                                double duration, UIViewAnimationOptions options, std::function<void(bool)> completion) {
    // The parent is read before the swap removes fromView from it.
    auto parent = fromView ? fromView->superview() : nullptr;
    auto swap = [fromView, toView, parent, options] {
        if (!fromView || !toView) return;
        // Show/hide mode keeps both views in the hierarchy and only flips their hidden flags.
        if (options & UIViewAnimationOptionShowHideTransitionViews) {
            fromView->setHidden(true);
            toView->setHidden(false);
            return;
        }
        if (parent) parent->insertSubviewAbove(toView, fromView);
        fromView->removeFromSuperview();
    };
    // With no parent there is no view to snapshot, so nothing animates and the swap runs at once;
    // the completion still arrives through the group.
    if (!parent) {
        transitionWithView(nullptr, duration, options, swap, std::move(completion));
        return;
    }
    transitionWithView(parent, duration, options, swap, std::move(completion));
}

void UIView::setAnimationsEnabled(bool enabled) { animationsEnabled() = enabled; }

bool UIView::areAnimationsEnabled() { return animationsEnabled(); }

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
    // OverrideInheritedDuration stops an outer block's duration from replacing the 0, and
    // suppressed is then forced on as well.
    pushBlock(0, 0, UIViewAnimationOptionOverrideInheritedDuration, nullptr);
    blocks().back().suppressed = true;
    if (actions) actions();
    popBlock();
}

void UIView::beginAnimations(const std::string& animationID) {
    // Starts with 0.2 s and ease-in-out, but an open outer block's duration and curve still take
    // precedence in pushBlock. The setters below adjust this top block until commitAnimations.
    pushBlock(0.2, 0, UIViewAnimationOptionCurveEaseInOut, nullptr);
    blocks().back().group->animationID = animationID;
}

// These setters act on the innermost open block, do nothing when none is open, and affect only
// changes made after the call.
void UIView::setAnimationDuration(double duration) {
    if (!blocks().empty()) blocks().back().duration = duration;
}

void UIView::setAnimationDelay(double delay) {
    if (!blocks().empty()) blocks().back().delay = delay;
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    if (blocks().empty()) return;
    auto& options = blocks().back().options;
    // Replaces only the curve bits, so flags such as BeginFromCurrentState stay as they were.
    options = UIViewAnimationOptions((options & ~(0xFul << 16)) | curveOption(curve));
}

void UIView::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
    if (blocks().empty()) return;
    auto& options = blocks().back().options;
    options = fromCurrentState ? (options | UIViewAnimationOptionBeginFromCurrentState)
                               : UIViewAnimationOptions(options & ~UIViewAnimationOptionBeginFromCurrentState);
}

// Kept in the group, so it runs once all the block's animations stop, after any completion, and
// receives the animation ID.
void UIView::setAnimationDidStopBlock(std::function<void(const std::string&, bool)> block) {
    if (!blocks().empty()) blocks().back().group->didStop = std::move(block);
}

// Closes the innermost block, whichever call opened it.
void UIView::commitAnimations() { popBlock(); }
