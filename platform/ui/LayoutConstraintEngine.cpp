/*
 * Turns one view tree's constraints into a linear system and writes the solved frames back.
 * rebuild walks the tree from the root and keeps each constraint whose views lie under the view
 * holding it. Every view such a constraint reaches, and every view between it and the common
 * ancestor, gets four solver variables. It then adds, in this order, pins for translating views,
 * the tree's constraints and intrinsic-size preferences. update only pushes changed constants into
 * that solver and asks for a rebuild when it cannot; apply reads the solution, snaps edges to
 * pixels and sets frames parents first. Views are held weakly and carry flags that clearMarks
 * resets.
 */
#include "platform/ui/LayoutConstraintEngine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/foundation/NSLog.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"

namespace {

using Relation = LinearConstraintSolver::Relation;

// A required constraint the solver refuses is re-added at this priority, just under required. Its
// weight is 10^(499/125), about 9817, against 100 at priority 750, so it still outweighs lower
// preferences.
constexpr UILayoutPriority kBrokenPriority = 999;

// Leading and trailing count as left and right. Top, Bottom, CenterY, Height and Baseline fall to
// the vertical axis.
bool isHorizontal(NSLayoutAttribute attribute) {
    return attribute == NSLayoutAttributeLeft || attribute == NSLayoutAttributeRight ||
           attribute == NSLayoutAttributeLeading || attribute == NSLayoutAttributeTrailing ||
           attribute == NSLayoutAttributeCenterX || attribute == NSLayoutAttributeWidth;
}

// The part of a view's extent an attribute stands for, from its origin: 0, ½ or all of the size.
double sizeFraction(NSLayoutAttribute attribute) {
    // Leading reads 0 like Left, and Baseline reads the full height like Bottom, so a baseline
    // sits on the bottom edge here.
    switch (attribute) {
    case NSLayoutAttributeRight:
    case NSLayoutAttributeTrailing:
    case NSLayoutAttributeBottom:
    case NSLayoutAttributeBaseline: return 1.0;
    case NSLayoutAttributeCenterX:
    case NSLayoutAttributeCenterY: return 0.5;
    default: return 0.0;
    }
}

// Equal, and any value the switch does not list, become Relation::Equal.
Relation relationOf(NSLayoutRelation relation) {
    switch (relation) {
    case NSLayoutRelationLessThanOrEqual: return Relation::LessThanOrEqual;
    case NSLayoutRelationGreaterThanOrEqual: return Relation::GreaterThanOrEqual;
    case NSLayoutRelationEqual: break;
    }
    return Relation::Equal;
}

// Collects a and all its superviews, then walks up from b. The first shared view is the answer,
// which is a itself when b lies inside a. Views in separate trees give nullptr.
const UIView* nearestCommonAncestor(const UIView* a, const UIView* b) {
    std::unordered_set<const UIView*> ancestors;
    for (const UIView* v = a; v; v = v->superview().get()) ancestors.insert(v);
    for (const UIView* v = b; v; v = v->superview().get())
        if (ancestors.count(v)) return v;
    return nullptr;
}

// Counts the superviews above the view: 0 for a view with no superview.
int depthOf(const UIView* view) {
    int depth = 0;
    for (auto v = view->superview(); v; v = v->superview()) ++depth;
    return depth;
}

// What a translating view's pins hold: the frame's origin and the bounds'
// size. A turned view (a root view in landscape) lays its subviews out in
// its bounds, whose size its frame does not show.
CGRect pinnedGeometry(const UIView& view) { return CGRect{view.frame().origin, view.bounds().size}; }

// Indexes 0 to 3 are x, y, width and height, the same order as the pins and Source::pin. Any other
// index reads the height.
CGFloat component(CGRect frame, int index) {
    switch (index) {
    case 0: return frame.origin.x;
    case 1: return frame.origin.y;
    case 2: return frame.size.width;
    default: return frame.size.height;
    }
}

}  // namespace

LayoutConstraintEngine::LayoutConstraintEngine(UIView& root) : root_(root) {}

LayoutConstraintEngine::~LayoutConstraintEngine() { clearMarks(); }

// Each 125 points of priority is a factor of ten: 500 weighs 1, 750 weighs 100, 250 weighs 0.01.
// Required priorities never come here, because add passes them with weight 0, which the solver
// treats as required.
double LayoutConstraintEngine::weightForPriority(UILayoutPriority priority) {
    return std::pow(10.0, (double(priority) - 500.0) / 125.0);
}

// The cheap constant update is tried only when no rebuild is due. If it fails, or asks for a
// rebuild itself, the next check builds a new solver that reads every current value, so constants
// already half pushed do no harm.
void LayoutConstraintEngine::solveAndApply() {
    if (!needsRebuild_ && needsUpdate_) {
        needsUpdate_ = false;
        if (!update()) needsRebuild_ = true;
    }
    if (needsRebuild_) rebuild();
    apply();
}

// Runs before participants_ is cleared, so views dropped from the engine stop claiming to be in it
// or pinned by it. Views that have already gone are skipped.
void LayoutConstraintEngine::clearMarks() {
    for (const auto& p : participants_) {
        if (auto view = p.view.lock()) {
            view->inLayoutEngine_ = false;
            view->pinnedByLayoutEngine_ = false;
        }
    }
}

// Participants are keyed by raw pointer, so a repeat call returns the first index and each view
// gets its x, y, width and height variables once. The depth taken here orders frame setting in
// apply.
std::size_t LayoutConstraintEngine::participant(const std::shared_ptr<UIView>& view) {
    auto found = participantIndex_.find(view.get());
    if (found != participantIndex_.end()) return found->second;
    Participant p;
    p.view = view;
    p.raw = view.get();
    p.depth = depthOf(view.get());
    p.translates = view->translatesAutoresizingMaskIntoConstraints();
    view->inLayoutEngine_ = true;
    p.x = solver_->addVariable();
    p.y = solver_->addVariable();
    p.width = solver_->addVariable();
    p.height = solver_->addVariable();
    participants_.push_back(std::move(p));
    participantIndex_.emplace(view.get(), participants_.size() - 1);
    return participants_.size() - 1;
}

// Discards everything from the previous solve, the solver included, so variable and constraint ids
// from before mean nothing afterwards.
void LayoutConstraintEngine::rebuild() {
    clearMarks();
    needsRebuild_ = false;
    hasIgnoredConstraints_ = false;
    needsUpdate_ = false;
    solver_ = std::make_unique<LinearConstraintSolver>();
    participants_.clear();
    participantIndex_.clear();
    installed_.clear();
    required_.clear();

    // The tree's constraints in tree order, each with the view it was added to.
    struct Gathered {
        std::shared_ptr<NSLayoutConstraint> constraint;
        const UIView* ancestor;  // whose coordinates the constraint is expressed in
    };
    std::vector<Gathered> gathered;
    // Depth-first from the root. Subviews are pushed in reverse so the first subview is visited
    // first, giving tree order.
    std::vector<UIView*> stack{&root_};
    while (!stack.empty()) {
        UIView* view = stack.back();
        stack.pop_back();
        for (const auto& constraint : view->constraints()) {
            auto first = constraint->firstItem();
            auto second = constraint->secondItem();
            // A constraint that names a second attribute but whose second view is gone cannot be
            // expressed.
            const bool secondMissing = !second && constraint->secondAttribute() != NSLayoutAttributeNotAnAttribute;
            if (!first || secondMissing || !first->isDescendantOfView(view) ||
                (second && !second->isDescendantOfView(view))) {
                NSLog(fmt::format("Ignoring {}: its views are not in the tree of the view it was added to ({})",
                                  constraint->description(), view->description()));
                hasIgnoredConstraints_ = true;
                continue;
            }
            // A single-view constraint is measured in the first view's superview; a size-only one
            // never uses the ancestor.
            const UIView* ancestor =
                second ? nearestCommonAncestor(first.get(), second.get()) : first->superview().get();
            gathered.push_back(Gathered{constraint, ancestor});
        }
        const auto& subviews = view->subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) stack.push_back(it->get());
    }

    // Every view a constraint reaches, and the views between it and the
    // ancestor the constraint is expressed in (their origins add up).
    for (const auto& g : gathered) {
        for (const auto& item : {g.constraint->firstItem(), g.constraint->secondItem()}) {
            if (!item) continue;
            participant(item);
            // Walks from the item up to the ancestor, not including it, because addAttribute adds
            // a term for each of those origins. A null ancestor walks to the top of the item's
            // tree.
            for (auto v = item; v && v.get() != g.ancestor; v = v->superview()) participant(v);
        }
    }
    order_.resize(participants_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    // Stable, so views at the same depth keep the order they joined in.
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return participants_[a].depth < participants_[b].depth; });

    // Frames set from outside first: a constraint that contradicts them is the one broken.
    for (auto& p : participants_) {
        if (!p.translates) continue;
        auto view = p.view.lock();
        view->pinnedByLayoutEngine_ = true;
        p.pinnedFrame = pinnedGeometry(*view);
        const LinearConstraintSolver::Variable variables[4] = {p.x, p.y, p.width, p.height};
        for (int k = 0; k < 4; ++k) {
            Source source;
            source.pinnedView = p.raw;
            source.pin = k;
            source.first = p.raw;
            // Each pin reads variable − value = 0: for a frame at x 20 it is x − 20 = 0.
            p.pins[k] = add(Expression{{{variables[k], 1.0}}, -component(p.pinnedFrame, k)}, Relation::Equal,
                            UILayoutPriorityRequired, source);
        }
    }
    for (const auto& g : gathered) install(g.constraint, g.ancestor);
    // Only views that do not translate their masks get size preferences. The changed flag is
    // cleared before the size is read, so update sees only later changes.
    for (auto& p : participants_) {
        if (p.translates) continue;
        auto view = p.view.lock();
        view->intrinsicContentSizeChanged_ = false;
        p.intrinsicSize = view->intrinsicContentSize();
        addIntrinsicSizes(p, 0);
        addIntrinsicSizes(p, 1);
    }
}

void LayoutConstraintEngine::install(const std::shared_ptr<NSLayoutConstraint>& constraint, const UIView* ancestor) {
    auto first = constraint->firstItem();
    auto second = constraint->secondItem();
    // The row is first − multiplier·second − constant, held against 0 by the relation. For
    // example, a.width == 2·b.width + 10 becomes a.w − 2·b.w − 10 = 0.
    Expression expression;
    addAttribute(expression, first, constraint->firstAttribute(), ancestor, 1.0);
    if (second) addAttribute(expression, second, constraint->secondAttribute(), ancestor, -constraint->multiplier());
    expression.constant = -constraint->constant();
    Source source;
    source.constraint = constraint;
    source.first = first.get();
    source.second = second.get();
    Installed installed;
    installed.constraint = constraint;
    // The constant is remembered so that update can spot a changed constant and push only that.
    installed.constant = constraint->constant();
    installed.id = add(expression, relationOf(constraint->relation()), constraint->priority(), source);
    installed_.push_back(std::move(installed));
}

// An attribute in the coordinates of `ancestor`: a size is the view's own;
// a position is the view's origin plus those of the views between it and
// the ancestor, plus the part of its size the attribute reaches (the
// ancestor's own edges lie at 0 and at its size).
void LayoutConstraintEngine::addAttribute(Expression& expression, const std::shared_ptr<UIView>& view,
                                          NSLayoutAttribute attribute, const UIView* ancestor, double factor) {
    const bool horizontal = isHorizontal(attribute);
    const Participant& p = participants_[participantIndex_.at(view.get())];
    const auto size = horizontal ? p.width : p.height;
    // A size is the view's own, whatever the ancestor.
    if (attribute == NSLayoutAttributeWidth || attribute == NSLayoutAttributeHeight) {
        expression.terms.push_back({size, factor});
        return;
    }
    // For C inside B inside A, with ancestor A, C.right gives C.x + B.x + C.width. A's own left
    // adds no terms, so it lies at 0.
    for (auto v = view; v && v.get() != ancestor; v = v->superview()) {
        const Participant& step = participants_[participantIndex_.at(v.get())];
        expression.terms.push_back({horizontal ? step.x : step.y, factor});
    }
    const double fraction = sizeFraction(attribute);
    if (fraction != 0) expression.terms.push_back({size, factor * fraction});
}

void LayoutConstraintEngine::addIntrinsicSizes(Participant& p, int axis) {
    p.intrinsicConstraints[axis].clear();
    const CGFloat size = axis == 0 ? p.intrinsicSize.width : p.intrinsicSize.height;
    // A negative size, such as -1 for none, adds no preference on that axis.
    if (size < 0) return;
    const auto layoutAxis = axis == 0 ? UILayoutConstraintAxisHorizontal : UILayoutConstraintAxisVertical;
    // Reads size − intrinsic, e.g. width − 40: ≥ 0 keeps the width at least 40, ≤ 0 at most 40.
    const Expression expression{{{axis == 0 ? p.width : p.height, 1.0}}, -size};
    Source source;
    source.first = p.raw;
    // Not smaller than the content (compression resistance), not larger (hugging).
    if (auto id = add(expression, Relation::GreaterThanOrEqual,
                      p.raw->contentCompressionResistancePriorityForAxis(layoutAxis), source))
        p.intrinsicConstraints[axis].push_back(*id);
    if (auto id = add(expression, Relation::LessThanOrEqual, p.raw->contentHuggingPriorityForAxis(layoutAxis), source))
        p.intrinsicConstraints[axis].push_back(*id);
}

std::optional<LinearConstraintSolver::ConstraintId> LayoutConstraintEngine::add(const Expression& expression,
                                                                                Relation relation,
                                                                                UILayoutPriority priority,
                                                                                const Source& source) {
    // Priority 1000 or more is required and goes to the solver with weight 0. Only accepted
    // required constraints are kept in required_ for later reports.
    const bool required = priority >= UILayoutPriorityRequired;
    auto id = solver_->addConstraint(expression.terms, expression.constant, relation,
                                     required ? 0.0 : weightForPriority(priority));
    if (id) {
        if (required) required_.push_back(source);
        return id;
    }
    std::string related;
    // Lists the accepted required constraints whose first or second view is the same pointer as
    // one of this constraint's. Conflicts that run through other views are not listed.
    for (const auto& other : required_) {
        const bool shares = (other.first && (other.first == source.first || other.first == source.second)) ||
                            (other.second && (other.second == source.first || other.second == source.second));
        if (shares) related += "\n    " + describe(other);
    }
    NSLog(
        fmt::format("Unable to satisfy every required layout constraint at once. Breaking {}, which stays in "
                    "at priority {}. Required constraints on the same views:{}",
                    describe(source), kBrokenPriority, related.empty() ? " none" : related));
    // The refused constraint goes in again as a weighted preference, so the layout still leans
    // toward it. Its source is not added to required_.
    return solver_->addConstraint(expression.terms, expression.constant, relation, weightForPriority(kBrokenPriority));
}

std::string LayoutConstraintEngine::describe(const Source& source) const {
    if (auto constraint = source.constraint.lock()) return constraint->description();
    // Masking the pin with 3 keeps the index within the four names.
    static const char* const pins[4] = {"x", "y", "width", "height"};
    if (source.pinnedView)
        return fmt::format("<frame {} of {} (it translates its autoresizing mask)>", pins[source.pin & 3],
                           source.pinnedView->description());
    return fmt::format("<intrinsic size of {}>", source.first ? source.first->description() : "(gone)");
}

bool LayoutConstraintEngine::update() {
    for (auto& installed : installed_) {
        auto constraint = installed.constraint.lock();
        // Constraints that have gone, or whose constant is unchanged, are skipped.
        if (!constraint || constraint->constant() == installed.constant) continue;
        installed.constant = constraint->constant();
        // The constant is pushed with the same sign install used, −constant. A constraint with no
        // solver id only records the new value.
        if (installed.id && !solver_->setConstant(*installed.id, -installed.constant)) return false;
    }
    for (auto& p : participants_) {
        auto view = p.view.lock();
        if (!view) continue;
        if (p.translates) {
            const CGRect frame = pinnedGeometry(*view);
            // Only the components that moved are pushed, and a pin with no id is left alone.
            if (frame == p.pinnedFrame) continue;
            for (int k = 0; k < 4; ++k) {
                const CGFloat value = component(frame, k);
                if (value == component(p.pinnedFrame, k) || !p.pins[k]) continue;
                if (!solver_->setConstant(*p.pins[k], -value)) return false;
            }
            p.pinnedFrame = frame;
        } else if (view->intrinsicContentSizeChanged_) {
            view->intrinsicContentSizeChanged_ = false;
            const CGSize size = view->intrinsicContentSize();
            for (int axis = 0; axis < 2; ++axis) {
                const CGFloat before = axis == 0 ? p.intrinsicSize.width : p.intrinsicSize.height;
                const CGFloat now = axis == 0 ? size.width : size.height;
                if (before == now) continue;
                // Take a size going from -1 to 40: its ≥ and ≤ preferences do not exist yet, and
                // only a rebuild adds them. Returning true leaves the remaining participants to
                // that rebuild, which solveAndApply runs next.
                if ((before < 0) != (now < 0)) {
                    // A size appeared or went away: other constraints, not other constants.
                    needsRebuild_ = true;
                    return true;
                }
                // The ≥ and ≤ preferences both move to −now.
                for (auto id : p.intrinsicConstraints[axis])
                    if (!solver_->setConstant(id, -now)) return false;
            }
            p.intrinsicSize = size;
        }
    }
    return true;
}

// Frames, parents first, with their edges on the screen's pixel grid.
void LayoutConstraintEngine::apply() {
    // A scale below 1 is treated as 1.
    const CGFloat scale = std::max(CGFloat(1), UIScreen::mainScreen()->scale());
    auto snap = [scale](double value) { return std::round(value * scale) / scale; };
    for (std::size_t index : order_) {
        const Participant& p = participants_[index];
        if (p.translates) continue;
        auto view = p.view.lock();
        if (!view) continue;
        const double left = snap(solver_->value(p.x));
        const double top = snap(solver_->value(p.y));
        // Edges are snapped rather than origin and size. At scale 2, x 10.3 and width 20.3 give
        // left 10.5, right 30.5 and width 20, so edges that coincide land on the same pixel.
        const double right = snap(solver_->value(p.x) + solver_->value(p.width));
        const double bottom = snap(solver_->value(p.y) + solver_->value(p.height));
        // A solution whose right edge lies left of its left edge gives size 0.
        const CGRect frame = CGRectMake(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
        // setFrame is called only when the frame actually changed.
        if (frame != view->frame()) view->setFrame(frame);
    }
}
