// Auto Layout on a form of 20 views (five rows of four fields, about the
// size of the account forms): 60 constraints from visual formats plus each
// view's intrinsic height. A fresh solve (the tree's constraints changed:
// the engine builds its solver from nothing) against a re-solve after one
// spacing constant changed (the solver moves from its last solution).
// Aims: a fresh solve well under 1 ms; the re-solve a small fraction of it.
// links: platform_ui

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NSLayoutConstraint.h"
#include "platform/ui/UIView.h"

namespace {

class Field : public UIView {
public:
    CGSize intrinsicContentSize() const override { return CGSizeMake(-1, 44); }
};

struct Form {
    std::shared_ptr<UIView> root = std::make_shared<UIView>(CGRectMake(0, 0, 676, 676));
    std::vector<NSLayoutConstraintPtr> constraints;

    Form() {
        NSLayoutViews views;
        for (int i = 0; i < 20; ++i) {
            auto field = std::make_shared<Field>();
            field->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(field);
            views[fmt::format("v{}", i)] = field;
        }
        auto add = [&](const std::string& format, NSLayoutFormatOptions options = NSLayoutFormatOptions(0)) {
            for (auto& c : NSLayoutConstraint::constraintsWithVisualFormat(format, options, {}, views)) {
                constraints.push_back(c);
                root->addConstraint(c);
            }
        };
        for (int row = 0; row < 5; ++row) {
            const int a = row * 4;
            // 5 spacings and 3 equal widths; the row's views share the leader's top (3).
            add(fmt::format("H:|-[v{}]-[v{}(==v{})]-[v{}(==v{})]-[v{}(==v{})]-|", a, a + 1, a, a + 2, a, a + 3, a),
                NSLayoutFormatAlignAllTop);
        }
        add("V:|-[v0]-[v4]-[v8]-[v12]-[v16]");  // 5 spacings down the first column
    }
};

void BM_FreshSolve(benchmark::State& state) {
    Form form;
    form.root->layoutIfNeeded();
    auto& probe = form.constraints.front();
    for (auto _ : state) {
        form.root->removeConstraint(probe);
        form.root->addConstraint(probe);
        form.root->layoutIfNeeded();
    }
    state.counters["constraints"] = double(form.constraints.size());
}
BENCHMARK(BM_FreshSolve);

void BM_ReSolveAfterOneConstantChanged(benchmark::State& state) {
    Form form;
    form.root->layoutIfNeeded();
    // The spacing between the second and third row: moves ten views.
    auto& spacing = form.constraints[form.constraints.size() - 3];
    int step = 0;
    for (auto _ : state) {
        spacing->setConstant(++step % 2 ? 12 : 8);
        form.root->layoutIfNeeded();
    }
}
BENCHMARK(BM_ReSolveAfterOneConstantChanged);

}  // namespace
