/*
 * Runs an incremental simplex tableau in which each basic symbol owns one row, meaning basic =
 * constant + Σ coefficient·symbol, with sparse cells kept sorted by symbol. add turns a constraint
 * into a row over non-basic symbols, makes a chosen subject basic (or finds one through an
 * artificial variable) and then minimises the objective, which sums the weighted error symbols of
 * non-required constraints. setConstant moves only row constants and repairs feasibility with the
 * dual simplex, keeping the basis. rowIndex_ and basics_ map symbols to rows and back and must
 * change together, as setRow and takeRow do.
 */
#include "platform/ui/LinearConstraintSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Coefficients and constants closer to zero than this are zero: pivoting
// leaves rounding noise behind, and a pivot on noise would blow the tableau up.
constexpr double kEpsilon = 1e-8;

bool nearZero(double value) { return std::fabs(value) < kEpsilon; }

}  // namespace

// Rows.

double LinearConstraintSolver::Row::coefficientFor(Symbol symbol) const {
    // Because cells are sorted, lookup is a binary search, and a missing symbol reads 0.
    auto it = std::lower_bound(cells.begin(), cells.end(), symbol,
                               [](const Cell& cell, Symbol s) { return cell.symbol < s; });
    return it != cells.end() && it->symbol == symbol ? it->coefficient : 0.0;
}

void LinearConstraintSolver::Row::insert(Symbol symbol, double coefficient) {
    auto it = std::lower_bound(cells.begin(), cells.end(), symbol,
                               [](const Cell& cell, Symbol s) { return cell.symbol < s; });
    // Adding to an existing cell may cancel it. A sum within kEpsilon of zero removes the cell, so
    // a row never holds a zero coefficient.
    if (it != cells.end() && it->symbol == symbol) {
        it->coefficient += coefficient;
        if (nearZero(it->coefficient)) cells.erase(it);
    } else if (!nearZero(coefficient)) {
        cells.insert(it, Cell{symbol, coefficient});
    }
}

// Adds other × coefficient to this row in one merge of the two sorted cell lists, so the result
// stays sorted. Cells that cancel are dropped.
void LinearConstraintSolver::Row::insert(const Row& other, double coefficient) {
    constant += other.constant * coefficient;
    std::vector<Cell> merged;
    merged.reserve(cells.size() + other.cells.size());
    auto a = cells.begin();
    auto b = other.cells.begin();
    while (a != cells.end() || b != other.cells.end()) {
        if (b == other.cells.end() || (a != cells.end() && a->symbol < b->symbol)) {
            merged.push_back(*a++);
        } else if (a == cells.end() || b->symbol < a->symbol) {
            const double c = b->coefficient * coefficient;
            if (!nearZero(c)) merged.push_back(Cell{b->symbol, c});
            ++b;
        } else {
            const double c = a->coefficient + b->coefficient * coefficient;
            if (!nearZero(c)) merged.push_back(Cell{a->symbol, c});
            ++a;
            ++b;
        }
    }
    cells.swap(merged);
}

void LinearConstraintSolver::Row::remove(Symbol symbol) {
    auto it = std::lower_bound(cells.begin(), cells.end(), symbol,
                               [](const Cell& cell, Symbol s) { return cell.symbol < s; });
    if (it != cells.end() && it->symbol == symbol) cells.erase(it);
}

void LinearConstraintSolver::Row::reverseSign() {
    constant = -constant;
    for (auto& cell : cells) cell.coefficient = -cell.coefficient;
}

// Turns 0 = constant + a·symbol + rest into symbol = (constant + rest)/(−a). For example, 0 = 6 −
// 2s + t becomes s = 3 + 0.5t. The symbol must be in the row, or a is 0.
void LinearConstraintSolver::Row::solveFor(Symbol symbol) {
    const double factor = -1.0 / coefficientFor(symbol);
    remove(symbol);
    constant *= factor;
    for (auto& cell : cells) cell.coefficient *= factor;
}

// Turns lhs = constant + cells into 0 = constant + cells − lhs, then solves that for rhs. This is
// the pivot step that makes rhs basic in place of lhs.
void LinearConstraintSolver::Row::solveFor(Symbol lhs, Symbol rhs) {
    insert(lhs, -1.0);
    solveFor(rhs);
}

// Replaces symbol with the expression row stands for. The result says whether the symbol appeared,
// so callers recheck only the rows that changed.
bool LinearConstraintSolver::Row::substitute(Symbol symbol, const Row& row) {
    const double coefficient = coefficientFor(symbol);
    if (coefficient == 0.0) return false;
    remove(symbol);
    insert(row, coefficient);
    return true;
}

// The solver.

LinearConstraintSolver::LinearConstraintSolver() {
    // Symbol 0 is taken here and never handed out, so 0 can mean no symbol in subject, entering
    // and leaving choices and in Marker::other.
    kinds_.push_back(Kind::External);  // symbol 0 stands for "none"
    rowIndex_.push_back(-1);
}

LinearConstraintSolver::Variable LinearConstraintSolver::addVariable() { return newSymbol(Kind::External); }

LinearConstraintSolver::Symbol LinearConstraintSolver::newSymbol(Kind kind) {
    kinds_.push_back(kind);
    rowIndex_.push_back(-1);
    return Symbol(kinds_.size() - 1);
}

// A variable that is not basic sits at 0.
double LinearConstraintSolver::value(Variable variable) const {
    const Row* row = rowOf(variable);
    return row ? row->constant : 0.0;
}

std::optional<LinearConstraintSolver::ConstraintId> LinearConstraintSolver::addConstraint(
    const std::vector<Term>& terms, double constant, Relation relation, double weight) {
    Constraint definition;
    definition.terms = terms;
    definition.constant = constant;
    definition.relation = relation;
    // A weight of zero or below marks the constraint required.
    definition.weight = weight > 0 ? weight : 0;
    return add(definition);
}

std::optional<LinearConstraintSolver::ConstraintId> LinearConstraintSolver::add(const Constraint& definition) {
    Marker tag;
    Row row = createRow(definition.terms, definition.constant, definition.relation, definition.weight, tag);
    Symbol subject = chooseSubject(row, tag);
    // Only a required equality can leave a row all dummies, since every other kind adds a slack or
    // error symbol; the row then repeats earlier equalities. With a zero constant it is kept with
    // its dummy as basic; otherwise it contradicts them.
    if (subject == 0 && allDummies(row)) {
        // Nothing left to adjust: the constraint holds already or never can.
        if (!nearZero(row.constant)) return std::nullopt;
        subject = tag.marker;
    }
    // The artificial search may already have pivoted the tableau. On failure, rebuild restores it
    // from the constraints already in, which do not include this one.
    if (subject == 0) {
        if (!addWithArtificialVariable(row)) {
            rebuild();
            return std::nullopt;
        }
    } else {
        // The subject becomes basic: it is solved for, replaced in every other row and in the
        // objective, and given its own row.
        row.solveFor(subject);
        substitute(subject, row);
        setRow(subject, std::move(row));
    }
    Constraint stored = definition;
    stored.tag = tag;
    // The id is the position in constraints_, which setConstant indexes.
    constraints_.push_back(std::move(stored));
    optimize(objective_);
    return ConstraintId(constraints_.size() - 1);
}

// Builds the tableau afresh from the constraints that are in: the way back
// after a refused constraint left it half changed.
void LinearConstraintSolver::rebuild() {
    // Old symbols are not reused. The replay creates new markers and errors, and add refreshes
    // each stored tag.
    auto definitions = std::move(constraints_);
    constraints_.clear();
    rows_.clear();
    basics_.clear();
    std::fill(rowIndex_.begin(), rowIndex_.end(), -1);
    objective_ = Row();
    artificial_.reset();
    infeasible_.clear();
    for (auto& definition : definitions) {
        if (add(definition)) continue;
        // They held together before; should rounding say otherwise, the
        // constraint stays in as a strong preference so that ids keep their meaning.
        definition.weight = 1e6;
        add(definition);
    }
}

LinearConstraintSolver::Row LinearConstraintSolver::createRow(const std::vector<Term>& terms, double constant,
                                                              Relation relation, double weight, Marker& tag) {
    Row row;
    row.constant = constant;
    // Basic variables are replaced by their rows, so the new row holds only non-basic symbols.
    for (const auto& term : terms) {
        if (nearZero(term.coefficient)) continue;
        if (const Row* basic = rowOf(term.variable))
            row.insert(*basic, term.coefficient);
        else
            row.insert(term.variable, term.coefficient);
    }
    if (relation == Relation::Equal) {
        // Gives expression − plus + minus = 0, so the violation is plus − minus and each unit
        // costs weight. At the optimum one of the two is 0, so the cost is weight × |violation|.
        if (weight > 0) {
            const Symbol plus = newSymbol(Kind::Error);
            const Symbol minus = newSymbol(Kind::Error);
            row.insert(plus, -1.0);
            row.insert(minus, 1.0);
            objective_.insert(plus, weight);
            objective_.insert(minus, weight);
            tag = Marker{plus, -1.0, minus, 1.0};
        } else {
            // The optimiser never enters a dummy, so the equality holds exactly unless the dummy
            // is basic.
            const Symbol dummy = newSymbol(Kind::Dummy);
            row.insert(dummy, 1.0);
            tag = Marker{dummy, 1.0, 0, 0};
        }
    } else {
        // expression <= 0 becomes expression + slack = 0, and >= the opposite.
        const double coefficient = relation == Relation::LessThanOrEqual ? 1.0 : -1.0;
        const Symbol slack = newSymbol(Kind::Slack);
        row.insert(slack, coefficient);
        tag = Marker{slack, coefficient, 0, 0};
        // The error absorbs a violation at weight per unit: for ≤, expression + slack − error = 0
        // lets expression rise up to error.
        if (weight > 0) {
            const Symbol error = newSymbol(Kind::Error);
            row.insert(error, -coefficient);
            objective_.insert(error, weight);
            tag.other = error;
            tag.otherCoefficient = -coefficient;
        }
    }
    // Keeps the constant ≥ 0, so a restricted basic symbol starts non-negative.
    if (row.constant < 0) row.reverseSign();
    return row;
}

LinearConstraintSolver::Symbol LinearConstraintSolver::chooseSubject(const Row& row, const Marker& tag) const {
    // An external variable is preferred, the lowest-numbered one since cells are sorted; it is
    // unrestricted, so any value is allowed.
    for (const auto& cell : row.cells)
        if (kinds_[cell.symbol] == Kind::External) return cell.symbol;
    // A marker or error qualifies only with a negative coefficient: from 0 = c + a·s + … with c ≥
    // 0 and a < 0, s starts at c/(−a) ≥ 0.
    if (isPivotable(tag.marker) && row.coefficientFor(tag.marker) < 0) return tag.marker;
    if (tag.other != 0 && isPivotable(tag.other) && row.coefficientFor(tag.other) < 0) return tag.other;
    return 0;
}

bool LinearConstraintSolver::allDummies(const Row& row) const {
    // An empty row counts as all dummies.
    return std::all_of(row.cells.begin(), row.cells.end(),
                       [&](const Cell& cell) { return kinds_[cell.symbol] == Kind::Dummy; });
}

// Finds a feasible place for a row that has no obvious subject: minimise an
// artificial variable standing for the row; the row can hold when it reaches 0.
bool LinearConstraintSolver::addWithArtificialVariable(const Row& row) {
    // Slack kind makes the artificial restricted, so optimisation keeps it non-negative.
    const Symbol artificial = newSymbol(Kind::Slack);
    setRow(artificial, row);
    artificial_ = row;
    // substitute keeps artificial_ current while it is minimised, so its constant is the
    // artificial's value.
    optimize(*artificial_);
    const bool success = nearZero(artificial_->constant);
    artificial_.reset();
    if (rowOf(artificial)) {
        Row basic = takeRow(artificial);
        // A basic artificial with an empty row is only a constant, so dropping that row loses
        // nothing.
        if (basic.cells.empty()) return success;
        Symbol entering = 0;
        for (const auto& cell : basic.cells) {
            if (isPivotable(cell.symbol)) {
                entering = cell.symbol;
                break;
            }
        }
        // With no symbol to pivot the artificial out, the row cannot be kept.
        if (entering == 0) return false;
        basic.solveFor(artificial, entering);
        substitute(entering, basic);
        setRow(entering, std::move(basic));
    }
    // Once non-basic, the artificial is 0, so its cells can be removed outright.
    for (auto& r : rows_) r.remove(artificial);
    objective_.remove(artificial);
    return success;
}

// Primal simplex: lowers the objective while every restricted variable stays
// non-negative. Lowest-index choices (entering and, among equal ratios,
// leaving) cannot cycle; the cap is a second line of defence.
bool LinearConstraintSolver::optimize(Row& objective) {
    // The cap grows with the tableau: 20 rows and 100 symbols allow 1000 + 50·120 = 7000 pivots.
    const std::size_t limit = 1000 + 50 * (rows_.size() + kinds_.size());
    for (std::size_t iteration = 0; iteration < limit; ++iteration) {
        Symbol entering = 0;
        for (const auto& cell : objective.cells) {
            // Dummies never enter, which keeps required equalities exact. The first match is the
            // lowest-numbered symbol.
            if (kinds_[cell.symbol] != Kind::Dummy && cell.coefficient < -kEpsilon) {
                entering = cell.symbol;
                break;
            }
        }
        if (entering == 0) return true;
        Symbol leaving = 0;
        double bestRatio = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // Only restricted basics limit the step. The ratio is how far entering can rise before
            // that row's basic reaches 0. Ties go to the lower symbol, which does not depend on
            // the row order that takeRow shuffles.
            if (!isRestricted(basics_[i])) continue;
            const double coefficient = rows_[i].coefficientFor(entering);
            if (coefficient >= 0) continue;
            const double ratio = -rows_[i].constant / coefficient;
            if (ratio < bestRatio || (ratio == bestRatio && basics_[i] < leaving)) {
                bestRatio = ratio;
                leaving = basics_[i];
            }
        }
        if (leaving == 0) return false;  // unbounded: a cost can never fall below zero, so not reached
        pivot(leaving, entering);
    }
    return false;
}

// Dual simplex: the objective stays optimal while rows made negative by a
// constant change are brought back to feasibility.
bool LinearConstraintSolver::dualOptimize() {
    const std::size_t limit = 1000 + 50 * (rows_.size() + kinds_.size());
    std::size_t iteration = 0;
    while (!infeasible_.empty()) {
        if (++iteration > limit) return false;
        // Symbols are handled last in, first out. One that has left the basis, or that an earlier
        // pivot already repaired, is skipped.
        const Symbol leaving = infeasible_.back();
        infeasible_.pop_back();
        const Row* row = rowOf(leaving);
        if (!row || row->constant >= -kEpsilon) continue;
        Symbol entering = 0;
        double bestRatio = std::numeric_limits<double>::infinity();
        for (const auto& cell : row->cells) {
            // Picks the symbol that costs the objective least per unit of repair, among those with
            // positive coefficients that are not dummies, so the objective stays optimal.
            if (cell.coefficient <= 0 || kinds_[cell.symbol] == Kind::Dummy) continue;
            const double ratio = objective_.coefficientFor(cell.symbol) / cell.coefficient;
            if (ratio < bestRatio) {
                bestRatio = ratio;
                entering = cell.symbol;
            }
        }
        if (entering == 0) return false;  // the required constraints contradict each other
        pivot(leaving, entering);
    }
    return true;
}

bool LinearConstraintSolver::setConstant(ConstraintId id, double constant) {
    // An unknown id does nothing and reports success.
    if (id >= constraints_.size()) return true;
    Constraint& constraint = constraints_[id];
    const double delta = constant - constraint.constant;
    if (delta == 0) return true;
    constraint.constant = constant;
    // Starts a fresh list, since only rows moved by this change need repair.
    infeasible_.clear();
    // The constraint's row reads  expression + a·marker + b·other = 0: a new
    // constant is the old one with the marker (or the other error) shifted
    // by delta/a, which moves only row constants; the basis stays.
    const Marker& tag = constraint.tag;
    bool contradiction = false;
    auto shift = [&](Symbol basic, Row& row, double amount) {
        row.constant += amount;
        noteIfInfeasible(basic, row);
        // A basic dummy stands for an equality that repeats others (its row
        // holds only dummies): anything but zero means they now disagree.
        if (kinds_[basic] == Kind::Dummy && !nearZero(row.constant)) contradiction = true;
    };
    // Required x = 10 gives x = 10 − d with dummy d non-basic. Setting x = 20 (constant −20, delta
    // −10) takes the last branch and shifts x's row by −1 × −10 / 1 = 10, giving x = 20 − d.
    if (Row* row = rowOf(tag.marker)) {
        shift(tag.marker, *row, -delta / tag.markerCoefficient);
    } else if (Row* other = tag.other != 0 ? rowOf(tag.other) : nullptr) {
        shift(tag.other, *other, -delta / tag.otherCoefficient);
    } else {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const double coefficient = rows_[i].coefficientFor(tag.marker);
            if (coefficient != 0) shift(basics_[i], rows_[i], coefficient * delta / tag.markerCoefficient);
        }
    }
    // A contradiction skips the repair and returns false; the layout engine then builds a new
    // solver.
    if (contradiction) return false;
    return dualOptimize();
}

void LinearConstraintSolver::pivot(Symbol leaving, Symbol entering) {
    // leaving must be basic, and entering must appear in its row.
    Row row = takeRow(leaving);
    row.solveFor(leaving, entering);
    substitute(entering, row);
    setRow(entering, std::move(row));
}

void LinearConstraintSolver::substitute(Symbol symbol, const Row& row) {
    // Only rows that held the symbol are checked for a negative constant.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].substitute(symbol, row)) noteIfInfeasible(basics_[i], rows_[i]);
    objective_.substitute(symbol, row);
    if (artificial_) artificial_->substitute(symbol, row);
}

void LinearConstraintSolver::noteIfInfeasible(Symbol basic, const Row& row) {
    if (isRestricted(basic) && row.constant < -kEpsilon) infeasible_.push_back(basic);
}

LinearConstraintSolver::Row* LinearConstraintSolver::rowOf(Symbol symbol) {
    // A symbol outside the table reads as non-basic.
    const int32_t index = symbol < rowIndex_.size() ? rowIndex_[symbol] : -1;
    return index < 0 ? nullptr : &rows_[std::size_t(index)];
}

const LinearConstraintSolver::Row* LinearConstraintSolver::rowOf(Symbol symbol) const {
    const int32_t index = symbol < rowIndex_.size() ? rowIndex_[symbol] : -1;
    return index < 0 ? nullptr : &rows_[std::size_t(index)];
}

void LinearConstraintSolver::setRow(Symbol basic, Row row) {
    // basic must not already own a row.
    rowIndex_[basic] = int32_t(rows_.size());
    basics_.push_back(basic);
    rows_.push_back(std::move(row));
}

LinearConstraintSolver::Row LinearConstraintSolver::takeRow(Symbol basic) {
    const auto index = std::size_t(rowIndex_[basic]);
    Row row = std::move(rows_[index]);
    // Swap-remove: the last row fills the gap and its basic's index is repointed, so removal costs
    // no shifting.
    const std::size_t last = rows_.size() - 1;
    if (index != last) {
        rows_[index] = std::move(rows_[last]);
        basics_[index] = basics_[last];
        rowIndex_[basics_[index]] = int32_t(index);
    }
    rows_.pop_back();
    basics_.pop_back();
    rowIndex_[basic] = -1;
    return row;
}
