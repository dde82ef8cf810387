/*
 * Evaluates and prints predicate trees and defines the value ordering that comparisons share. Each
 * NSPredicate node is a constant, a comparison of two expressions, or an AND, OR or NOT over child
 * nodes; the factories only fill in those fields. evaluateWithObject walks the tree with
 * short-circuiting, resolves each comparison's expressions against the object and hands both
 * values to compareValues, which chooses between folded text equality, Value equality,
 * NSCompareValues ordering and substring tests. predicateFormat walks the same tree back into
 * text.
 */
#include "platform/coredata/NSPredicate.h"

#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/TextFolding.h"
#include "platform/foundation/NSException.h"

namespace {

// Ranks a value's kind for ordering: null 0, number 1, date 2, text 3, data 4 and anything else 5,
// so every number sorts before every date.
int kindRank(const Value& value) {
    if (value.isNull()) return 0;
    if (value.isNumber()) return 1;
    if (value.isDate()) return 2;
    if (value.isText()) return 3;
    if (value.isData()) return 4;
    return 5;
}

template <typename T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Ordering operators apply only to two non-null values of one orderable kind; otherwise they are
// false, so 3 < nil and 3 < "4" both fail.
bool comparable(const Value& a, const Value& b) {
    return !a.isNull() && !b.isNull() && kindRank(a) == kindRank(b) && kindRank(a) < 5;
}

// Spells each operator in its canonical format form; aliases such as = or <> print as == and !=.
const char* operatorText(NSPredicateOperatorType type) {
    switch (type) {
    case NSPredicateOperatorType::EqualTo: return "==";
    case NSPredicateOperatorType::NotEqualTo: return "!=";
    case NSPredicateOperatorType::LessThan: return "<";
    case NSPredicateOperatorType::LessThanOrEqualTo: return "<=";
    case NSPredicateOperatorType::GreaterThan: return ">";
    case NSPredicateOperatorType::GreaterThanOrEqualTo: return ">=";
    case NSPredicateOperatorType::BeginsWith: return "BEGINSWITH";
    case NSPredicateOperatorType::EndsWith: return "ENDSWITH";
    case NSPredicateOperatorType::Contains: return "CONTAINS";
    }
    return "?";
}

// Decides one comparison. Options change only text equality and the three string operators;
// ordering, and equality of non-text values, ignore them.
bool compareValues(NSPredicateOperatorType type, unsigned options, const Value& left, const Value& right) {
    const bool folding = options != 0;
    if (folding && left.isText() && right.isText() &&
        (type == NSPredicateOperatorType::EqualTo || type == NSPredicateOperatorType::NotEqualTo)) {
        // Both sides are folded with the same case and diacritic flags and the folded texts
        // compared, so equality and inequality stay exact opposites.
        bool equal = foldTextForComparison(*left.ifText(), options & NSCaseInsensitivePredicateOption,
                                           options & NSDiacriticInsensitivePredicateOption) ==
                     foldTextForComparison(*right.ifText(), options & NSCaseInsensitivePredicateOption,
                                           options & NSDiacriticInsensitivePredicateOption);
        return type == NSPredicateOperatorType::EqualTo ? equal : !equal;
    }
    switch (type) {
    // Without folding, equality falls to Value's own operator==, which is used for every kind
    // including null.
    case NSPredicateOperatorType::EqualTo: return left == right;
    case NSPredicateOperatorType::NotEqualTo: return !(left == right);
    case NSPredicateOperatorType::LessThan:
        return comparable(left, right) && NSCompareValues(left, right) < 0;
    case NSPredicateOperatorType::LessThanOrEqualTo:
        return comparable(left, right) && NSCompareValues(left, right) <= 0;
    case NSPredicateOperatorType::GreaterThan:
        return comparable(left, right) && NSCompareValues(left, right) > 0;
    case NSPredicateOperatorType::GreaterThanOrEqualTo:
        return comparable(left, right) && NSCompareValues(left, right) >= 0;
    default: break;
    }
    // String operators need two texts; a null or non-text side makes them false.
    if (!left.isText() || !right.isText()) return false;
    std::string text = foldTextForComparison(*left.ifText(), options & NSCaseInsensitivePredicateOption,
                                             options & NSDiacriticInsensitivePredicateOption);
    std::string part = foldTextForComparison(*right.ifText(), options & NSCaseInsensitivePredicateOption,
                                             options & NSDiacriticInsensitivePredicateOption);
    // When text is shorter than part, compare sees the whole text against the longer part and
    // reports a difference, so "ab" BEGINSWITH "abc" is false.
    if (type == NSPredicateOperatorType::BeginsWith) return text.compare(0, part.size(), part) == 0;
    // The size check comes first because text.size() - part.size() would wrap around for a longer
    // part.
    if (type == NSPredicateOperatorType::EndsWith)
        return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
    // An empty part is found at position 0, so CONTAINS "" is true for any text.
    return text.find(part) != std::string::npos;
}

}  // namespace

// Different kinds order by rank alone, so null sorts before everything; within one kind the values
// themselves decide.
int NSCompareValues(const Value& a, const Value& b) {
    int rankA = kindRank(a), rankB = kindRank(b);
    if (rankA != rankB) return threeWay(rankA, rankB);
    switch (rankA) {
    case 1:
        // A real on either side compares both as doubles (2 against 2.5 gives -1); two integers
        // compare as integers so large 64-bit values are not rounded.
        if (a.isReal() || b.isReal()) return threeWay(a.doubleValue(), b.doubleValue());
        return threeWay(a.integerValue(), b.integerValue());
    case 2: return threeWay(*a.ifDate(), *b.ifDate());
    case 3: {
        // std::string::compare orders by bytes, so "B" sorts before "a".
        int order = a.ifText()->compare(*b.ifText());
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    case 4: {
        const auto& x = a.ifData()->vector();
        const auto& y = b.ifData()->vector();
        // Byte vectors compare lexicographically, so a prefix sorts before any longer data that
        // starts with it.
        return threeWay(x, y);
    }
    // Two nulls, or two values of rank 5, count as equal.
    default: return 0;
    }
}

// A True or False node ignores the object it is tested with; a default-constructed NSPredicate is
// also True.
std::shared_ptr<NSPredicate> NSPredicate::predicateWithValue(bool value) {
    auto predicate = std::make_shared<NSPredicate>();
    predicate->kind_ = value ? Kind::True : Kind::False;
    return predicate;
}

std::shared_ptr<NSPredicate> NSPredicate::comparisonPredicate(NSExpression left, NSPredicateOperatorType type,
                                                              NSExpression right, unsigned options) {
    auto predicate = std::make_shared<NSPredicate>();
    predicate->kind_ = Kind::Comparison;
    predicate->left_ = std::move(left);
    predicate->right_ = std::move(right);
    predicate->operator_ = type;
    predicate->options_ = options;
    return predicate;
}

// An empty list is allowed: an empty AND evaluates true and an empty OR false.
std::shared_ptr<NSPredicate> NSPredicate::andPredicateWithSubpredicates(std::vector<std::shared_ptr<NSPredicate>> list) {
    auto predicate = std::make_shared<NSPredicate>();
    predicate->kind_ = Kind::And;
    predicate->subpredicates_ = std::move(list);
    return predicate;
}

std::shared_ptr<NSPredicate> NSPredicate::orPredicateWithSubpredicates(std::vector<std::shared_ptr<NSPredicate>> list) {
    auto predicate = std::make_shared<NSPredicate>();
    predicate->kind_ = Kind::Or;
    predicate->subpredicates_ = std::move(list);
    return predicate;
}

// NOT must have an inner predicate because evaluation and printing read subpredicates_.front()
// without checking.
std::shared_ptr<NSPredicate> NSPredicate::notPredicateWithSubpredicate(std::shared_ptr<NSPredicate> inner) {
    if (!inner) throw NSException(NSInvalidArgumentException, "NOT needs a predicate.");
    auto predicate = std::make_shared<NSPredicate>();
    predicate->kind_ = Kind::Not;
    predicate->subpredicates_ = {std::move(inner)};
    return predicate;
}

// A null object makes every predicate false, TRUEPREDICATE included.
bool NSPredicate::evaluateWithObject(const std::shared_ptr<NSManagedObject>& object) const {
    return object && evaluateWithObject(*object);
}

bool NSPredicate::evaluateWithObject(const NSManagedObject& object) const {
    switch (kind_) {
    case Kind::True: return true;
    case Kind::False: return false;
    case Kind::Not: return !subpredicates_.front()->evaluateWithObject(object);
    // AND stops at the first false child and OR at the first true one, so later children are not
    // evaluated.
    case Kind::And:
        for (const auto& sub : subpredicates_)
            if (!sub->evaluateWithObject(object)) return false;
        return true;
    case Kind::Or:
        for (const auto& sub : subpredicates_)
            if (sub->evaluateWithObject(object)) return true;
        return false;
    case Kind::Comparison:
        // Both expressions are resolved against the object first; compareValues sees only their
        // values.
        return compareValues(operator_, options_, left_.expressionValueWithObject(object),
                             right_.expressionValueWithObject(object));
    }
    return false;
}

std::string NSPredicate::predicateFormat() const {
    switch (kind_) {
    case Kind::True: return "TRUEPREDICATE";
    case Kind::False: return "FALSEPREDICATE";
    case Kind::Not: {
        const auto& inner = *subpredicates_.front();
        // Only AND and OR children need parentheses, so NOT over a comparison prints bare but NOT
        // over an OR prints as NOT (...).
        bool compound = inner.kind_ == Kind::And || inner.kind_ == Kind::Or;
        return "NOT " + (compound ? "(" + inner.predicateFormat() + ")" : inner.predicateFormat());
    }
    case Kind::And:
    case Kind::Or: {
        std::string text;
        for (const auto& sub : subpredicates_) {
            // Every nested AND or OR is parenthesized, even one of the same kind, so an AND
            // holding an OR prints as x AND (y OR z).
            bool nested = sub->kind_ == Kind::And || sub->kind_ == Kind::Or;
            if (!text.empty()) text += kind_ == Kind::And ? " AND " : " OR ";
            text += nested ? "(" + sub->predicateFormat() + ")" : sub->predicateFormat();
        }
        return text;
    }
    case Kind::Comparison: {
        std::string op = operatorText(operator_);
        // Options print right after the operator as [c], [d] or [cd], the form the parser reads
        // back.
        if (options_) {
            op += "[";
            if (options_ & NSCaseInsensitivePredicateOption) op += "c";
            if (options_ & NSDiacriticInsensitivePredicateOption) op += "d";
            op += "]";
        }
        return left_.description() + " " + op + " " + right_.description();
    }
    }
    return "";
}
