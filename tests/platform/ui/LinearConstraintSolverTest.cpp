/*
 * Exercises a solver over numbered variables whose constraints are linear sums of terms plus a
 * constant, related to zero by equality or an inequality. A weight of 0 makes a constraint
 * required, and a positive weight makes it a preference whose error costs that much per unit. Each
 * test adds its variables first, then constraints, and reads results back through value();
 * constants are changed later through the id that addConstraint returns. Refused additions and
 * changes show up as results that test false, and one test checks every incremental change against
 * a solver built from scratch.
 */
#include "platform/ui/LinearConstraintSolver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Relation = LinearConstraintSolver::Relation;

}  // namespace

TEST(LinearConstraintSolver, WeightedPreferencesGiveWayToRequiredOnesByCost) {
    LinearConstraintSolver solver;
    auto x = solver.addVariable();
    auto y = solver.addVariable();
    // x + y == 100 must hold; x == 30 costs 1 a unit, y == 100 costs 10 a unit.
    ASSERT_TRUE(solver.addConstraint({{x, 1}, {y, 1}}, -100, Relation::Equal, 0));
    ASSERT_TRUE(solver.addConstraint({{x, 1}}, -30, Relation::Equal, 1));
    ASSERT_TRUE(solver.addConstraint({{y, 1}}, -100, Relation::Equal, 10));
    // Giving way on x costs 30 × 1 = 30, while keeping x at 30 would push y to 70 and cost 30 × 10
    // = 300, so x drops to 0 and y keeps 100.
    EXPECT_NEAR(solver.value(x), 0, 1e-9);
    EXPECT_NEAR(solver.value(y), 100, 1e-9);
}

TEST(LinearConstraintSolver, InequalitiesBoundAPreference) {
    LinearConstraintSolver solver;
    auto x = solver.addVariable();
    ASSERT_TRUE(solver.addConstraint({{x, 1}}, -50, Relation::Equal, 1));            // x wants 50
    ASSERT_TRUE(solver.addConstraint({{x, 1}}, -20, Relation::LessThanOrEqual, 0));  // x <= 20
    // The required bound beats the preference for 50, so x stops at 20, the nearest value it
    // allows.
    EXPECT_NEAR(solver.value(x), 20, 1e-9);
    ASSERT_TRUE(solver.addConstraint({{x, 1}}, -10, Relation::GreaterThanOrEqual, 0));  // x >= 10
    // The lower bound of 10 is already met at 20, so adding it leaves x where it was.
    EXPECT_NEAR(solver.value(x), 20, 1e-9);
}

TEST(LinearConstraintSolver, AContradictoryRequiredConstraintIsRefusedAndTheRestStays) {
    LinearConstraintSolver solver;
    auto x = solver.addVariable();
    auto y = solver.addVariable();
    ASSERT_TRUE(solver.addConstraint({{x, 1}}, -10, Relation::Equal, 0));
    ASSERT_TRUE(solver.addConstraint({{y, 1}, {x, -1}}, -5, Relation::GreaterThanOrEqual, 0));  // y >= x + 5
    // With x fixed at 10, y >= x + 5 means y >= 15, so this required bound cannot hold with the
    // others and addConstraint returns a result that tests false instead of an id.
    EXPECT_FALSE(solver.addConstraint({{y, 1}}, -12, Relation::LessThanOrEqual, 0));            // y <= 12, but y >= 15
    EXPECT_FALSE(solver.addConstraint({{x, 1}}, -20, Relation::Equal, 0));
    // Only the two accepted constraints are counted; neither refused one leaves anything behind.
    EXPECT_EQ(solver.constraintCount(), 2u);
    // The solver still works and still holds what it had.
    ASSERT_TRUE(solver.addConstraint({{y, 1}}, -40, Relation::Equal, 1));
    // The preference y == 40 lies inside y >= 15, so both values come out exact.
    EXPECT_NEAR(solver.value(x), 10, 1e-9);
    EXPECT_NEAR(solver.value(y), 40, 1e-9);
}

// A row of ten boxes with fixed gaps, widths that prefer 50 and a container
// edge: changing any one constant re-solves to what a fresh solver finds.
TEST(LinearConstraintSolver, AChangedConstantReSolvesToTheFreshSolution) {
    struct Definition {
        std::vector<LinearConstraintSolver::Term> terms;
        double constant;
        Relation relation;
        double weight;
    };
    // Adds every definition in order and returns the ids in the same order, so ids[k] names
    // definitions[k]; the * relies on each addition being accepted.
    auto build = [](LinearConstraintSolver& solver, const std::vector<Definition>& definitions) {
        std::vector<LinearConstraintSolver::ConstraintId> ids;
        for (const auto& d : definitions)
            ids.push_back(*solver.addConstraint(d.terms, d.constant, d.relation, d.weight));
        return ids;
    };
    std::vector<Definition> definitions;
    // Variables 1..20: x and width of ten boxes (added in this order below).
    auto xOf = [](int i) { return LinearConstraintSolver::Variable(1 + 2 * i); };
    auto wOf = [](int i) { return LinearConstraintSolver::Variable(2 + 2 * i); };
    definitions.push_back({{{xOf(0), 1}}, -10, Relation::Equal, 0});
    for (int i = 1; i < 10; ++i)  // x[i] == x[i-1] + w[i-1] + 8
        definitions.push_back({{{xOf(i), 1}, {xOf(i - 1), -1}, {wOf(i - 1), -1}}, -8, Relation::Equal, 0});
    for (int i = 0; i < 10; ++i) {
        // The widths prefer 50 at different weights, 1 to 10, so when an edge forces widths below
        // 50 the cheapest one gives way first and both solvers reach the same optimum.
        definitions.push_back({{{wOf(i), 1}}, -50, Relation::Equal, 1.0 + i});
        definitions.push_back({{{wOf(i), 1}}, -20, Relation::GreaterThanOrEqual, 0});
    }
    definitions.push_back({{{xOf(9), 1}, {wOf(9), 1}}, -600, Relation::LessThanOrEqual, 0});  // right edge <= 600

    LinearConstraintSolver incremental;
    for (int i = 0; i < 20; ++i) incremental.addVariable();
    auto ids = build(incremental, definitions);
    for (std::size_t k = 0; k < definitions.size(); ++k) {
        // Gaps, edges and sizes grow or shrink, alternately; all stay feasible.
        const double constant = definitions[k].constant * (k % 2 ? 1.5 : 0.75);
        // Changes build on each other: k = 0 turns x[0] == 10 into x[0] == 7.5 and k = 1 widens
        // the first gap from 8 to 12. Storing the new constant lets the fresh solver see every
        // change made so far.
        ASSERT_TRUE(incremental.setConstant(ids[k], constant)) << k;
        definitions[k].constant = constant;
        // The fresh solver gives the answer the incremental one must match; like the incremental
        // one, it relies on addVariable handing out ids 1 to 20 in the order xOf and wOf expect.
        LinearConstraintSolver fresh;
        for (int i = 0; i < 20; ++i) fresh.addVariable();
        build(fresh, definitions);
        for (LinearConstraintSolver::Variable v = 1; v <= 20; ++v)
            ASSERT_NEAR(incremental.value(v), fresh.value(v), 1e-6) << "constraint " << k << " variable " << v;
    }
}

TEST(LinearConstraintSolver, AConstantThatMakesRequiredConstraintsContradictoryIsReported) {
    LinearConstraintSolver solver;
    auto x = solver.addVariable();
    auto atMost = solver.addConstraint({{x, 1}}, -100, Relation::LessThanOrEqual, 0);
    auto exactly = solver.addConstraint({{x, 1}}, -80, Relation::Equal, 0);
    ASSERT_TRUE(atMost && exactly);
    // x == 90 still lies under x <= 100, so the change is accepted and x follows it.
    EXPECT_TRUE(solver.setConstant(*exactly, -90));
    EXPECT_NEAR(solver.value(x), 90, 1e-9);
    // x == 120 breaks the required x <= 100, so setConstant reports false.
    EXPECT_FALSE(solver.setConstant(*exactly, -120));
}

TEST(LinearConstraintSolver, ARepeatedEqualityThatNowDisagreesIsReported) {
    LinearConstraintSolver solver;
    auto x = solver.addVariable();
    auto first = solver.addConstraint({{x, 1}}, -10, Relation::Equal, 0);
    auto second = solver.addConstraint({{x, 1}}, -10, Relation::Equal, 0);
    ASSERT_TRUE(first && second);
    // The duplicate was accepted while both constraints said x == 10; changing one constant makes
    // the pair contradict each other.
    EXPECT_FALSE(solver.setConstant(*first, -5));  // x == 5 against x == 10
}
