#pragma once
// LayoutConstraintEngine: solves the layout constraints of one view tree and
// places its views. The root view of a tree that uses constraints owns one;
// the tree's layout pass (UIView::layoutIfNeeded) asks it to solve before
// the views lay out their subviews.
//
// Every view a constraint names, and every view between it and the view the
// constraint relates it to, has four variables: its frame's origin (in its
// superview) and size. Views that translate their autoresizing masks are
// pinned where they are (frame origin, bounds size; their masks move them as
// before); the others get their frames from the solution, rounded to the
// screen's pixels, parents before children. A view with an intrinsic content size
// that does not translate its mask resists being smaller (compression
// resistance) and being larger (content hugging) with its priorities.
//
// Changes come in two weights. A changed structure (constraints added or
// removed, priorities, views with constraints joining or leaving the tree,
// translation switched) builds a new solver. Changed values (a constraint's constant, a
// pinned view's frame, an intrinsic size) only move constants in the
// current solver, which re-solves from where it was.
//
// Required constraints that cannot hold together are reported in the log and
// the later one is broken: it stays in as a preference of priority 999, so
// the layout still comes as close to it as the others allow.
//
// Main thread only; owned by the root view, whose views it holds weakly.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/LinearConstraintSolver.h"
#include "platform/ui/NSLayoutConstraint.h"

class UIView;

class LayoutConstraintEngine final {
public:
    explicit LayoutConstraintEngine(UIView& root);
    ~LayoutConstraintEngine();
    LayoutConstraintEngine(const LayoutConstraintEngine&) = delete;
    LayoutConstraintEngine& operator=(const LayoutConstraintEngine&) = delete;

    void setNeedsRebuild() { needsRebuild_ = true; }
    void setNeedsUpdate() { needsUpdate_ = true; }
    bool needsSolve() const { return needsRebuild_ || needsUpdate_; }
    // Some constraint named a view outside the tree: a view joining the tree may bring it in.
    bool hasIgnoredConstraints() const { return hasIgnoredConstraints_; }

    // Brings the solution up to date and sets the frames it decides.
    void solveAndApply();

    // The cost of one unit of violation at a priority below required:
    // steeply rising, so that a higher priority wins over many lower ones.
    static double weightForPriority(UILayoutPriority priority);

private:
    struct Participant {
        std::weak_ptr<UIView> view;
        UIView* raw = nullptr;
        int depth = 0;
        bool translates = true;
        LinearConstraintSolver::Variable x = 0, y = 0, width = 0, height = 0;
        // Pinned (translating) views: the frame origin and bounds size the pins hold.
        CGRect pinnedFrame;
        std::optional<LinearConstraintSolver::ConstraintId> pins[4];
        // Non-translating views: the intrinsic size the size preferences hold (-1: none).
        CGSize intrinsicSize = CGSizeMake(-1, -1);
        std::vector<LinearConstraintSolver::ConstraintId> intrinsicConstraints[2];
    };
    struct Installed {
        std::weak_ptr<NSLayoutConstraint> constraint;
        std::optional<LinearConstraintSolver::ConstraintId> id;
        CGFloat constant = 0;
    };
    struct Expression {
        std::vector<LinearConstraintSolver::Term> terms;
        double constant = 0;
    };

    void rebuild();
    // False when a change made the required constraints contradict each other.
    bool update();
    void apply();
    std::size_t participant(const std::shared_ptr<UIView>& view);
    void addAttribute(Expression& expression, const std::shared_ptr<UIView>& view, NSLayoutAttribute attribute,
                      const UIView* ancestor, double factor);
    void install(const std::shared_ptr<NSLayoutConstraint>& constraint, const UIView* ancestor);
    void addIntrinsicSizes(Participant& p, int axis);
    // Where a required constraint came from, to name it in a conflict report.
    struct Source {
        std::weak_ptr<NSLayoutConstraint> constraint;  // a constraint of the tree, or
        const UIView* pinnedView = nullptr;            // the pin of a translating view's frame
        int pin = 0;                                   // x, y, width, height
        const UIView* first = nullptr;
        const UIView* second = nullptr;
    };
    // Adds a constraint, breaking it (priority 999, with a report) when required and impossible.
    std::optional<LinearConstraintSolver::ConstraintId> add(const Expression& expression,
                                                            LinearConstraintSolver::Relation relation,
                                                            UILayoutPriority priority, const Source& source);
    std::string describe(const Source& source) const;
    void clearMarks();

    UIView& root_;
    bool needsRebuild_ = true;
    bool needsUpdate_ = false;
    bool hasIgnoredConstraints_ = false;
    std::unique_ptr<LinearConstraintSolver> solver_;
    std::vector<Participant> participants_;
    std::unordered_map<const UIView*, std::size_t> participantIndex_;
    std::vector<Installed> installed_;
    // Participants, parents before children: the order frames are set in.
    std::vector<std::size_t> order_;
    // The required constraints in the solver, to name them when one conflicts.
    std::vector<Source> required_;
};
