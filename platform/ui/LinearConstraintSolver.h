#pragma once
// LinearConstraintSolver: the arithmetic under Auto Layout, an incremental
// simplex solver for linear equations and inequalities with priorities.
//
// A constraint reads  sum(coefficient × variable) + constant  (<=, ==, >=)  0
// and has a weight: weight 0 marks a required constraint, which must hold
// exactly; a positive weight marks a preference, which holds as far as the
// required ones allow, each unit of violation costing its weight. The
// solution minimises the total cost; a variable nothing determines is 0.
//
// Incremental: adding a constraint pivots it into the current optimum
// (primal simplex). Changing a constraint's constant keeps the basis and
// repairs feasibility with dual simplex pivots, which costs a small fraction
// of solving afresh: that is what moving one view or changing one spacing does.
//
// Failure is an answer, never an exception or an endless loop: a required
// constraint that contradicts the required ones already added is refused
// (addConstraint answers nullopt and the solver is as before), and a constant
// change that makes the required ones contradictory answers false (the
// caller then builds a new solver and decides which constraint to break).
// Pivoting follows the lowest-index rule, which cannot cycle, and is capped
// all the same.
//
// Variables are plain indices handed out by addVariable. Not thread-safe:
// one owner (the layout engine of one view tree, on the main thread).

#include <cstdint>
#include <optional>
#include <vector>

class LinearConstraintSolver final {
public:
    using Variable = uint32_t;
    using ConstraintId = uint32_t;
    enum class Relation { LessThanOrEqual, Equal, GreaterThanOrEqual };
    struct Term {
        Variable variable;
        double coefficient;
    };

    LinearConstraintSolver();

    Variable addVariable();
    // `weight` 0: required; otherwise the cost of one unit of violation (> 0).
    std::optional<ConstraintId> addConstraint(const std::vector<Term>& terms, double constant, Relation relation,
                                              double weight);
    // Replaces the constant of an added constraint; false when the required
    // constraints can no longer hold together (the solver is then unusable
    // until rebuilt).
    bool setConstant(ConstraintId id, double constant);
    double value(Variable variable) const;

    std::size_t constraintCount() const { return constraints_.size(); }

private:
    using Symbol = uint32_t;
    enum class Kind : uint8_t { External, Slack, Error, Dummy };
    struct Cell {
        Symbol symbol;
        double coefficient;
    };
    // basic = constant + sum(cells); cells sorted by symbol.
    struct Row {
        double constant = 0;
        std::vector<Cell> cells;

        double coefficientFor(Symbol symbol) const;
        void insert(Symbol symbol, double coefficient);
        void insert(const Row& other, double coefficient);
        void remove(Symbol symbol);
        void reverseSign();
        // The row stands for 0 = row; make it  symbol = row'  (symbol leaves the cells).
        void solveFor(Symbol symbol);
        // The row stands for lhs = row; make it  rhs = row'.
        void solveFor(Symbol lhs, Symbol rhs);
        bool substitute(Symbol symbol, const Row& row);
    };
    struct Marker {
        Symbol marker = 0;
        double markerCoefficient = 0;  // of the marker in the constraint's own row
        Symbol other = 0;
        double otherCoefficient = 0;
    };
    // What was added, kept to build the tableau again after a refused constraint.
    struct Constraint {
        std::vector<Term> terms;
        double constant = 0;
        Relation relation = Relation::Equal;
        double weight = 0;
        Marker tag;
    };

    Symbol newSymbol(Kind kind);
    std::optional<ConstraintId> add(const Constraint& definition);
    void rebuild();
    Row createRow(const std::vector<Term>& terms, double constant, Relation relation, double weight, Marker& tag);
    Symbol chooseSubject(const Row& row, const Marker& tag) const;
    bool allDummies(const Row& row) const;
    bool addWithArtificialVariable(const Row& row);
    bool optimize(Row& objective);
    bool dualOptimize();
    void pivot(Symbol leaving, Symbol entering);
    void substitute(Symbol symbol, const Row& row);
    Row* rowOf(Symbol symbol);
    const Row* rowOf(Symbol symbol) const;
    void setRow(Symbol basic, Row row);
    Row takeRow(Symbol basic);
    void noteIfInfeasible(Symbol basic, const Row& row);
    bool isRestricted(Symbol symbol) const { return kinds_[symbol] != Kind::External; }
    bool isPivotable(Symbol symbol) const { return kinds_[symbol] == Kind::Slack || kinds_[symbol] == Kind::Error; }

    std::vector<Kind> kinds_;        // by symbol; symbol 0 is unused
    std::vector<int32_t> rowIndex_;  // by symbol: index into rows_, or -1
    std::vector<Symbol> basics_;     // rows_[i] belongs to basics_[i]
    std::vector<Row> rows_;
    Row objective_;
    std::optional<Row> artificial_;
    std::vector<Symbol> infeasible_;
    std::vector<Constraint> constraints_;
};
