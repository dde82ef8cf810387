#pragma once
// A condition on objects, written in the platform's predicate format:
//   "%K == %@", "Code == %@", "(DirtyBit == 1)", "%K.%K == %d",
//   "%K == %d && %K == %d", "Name BEGINSWITH %@ || Name BEGINSWITH %@",
//   "Name CONTAINS[cd] %@", "NOT (a < 3) OR b != nil".
// Comparisons: == = != <> < <= > >= BEGINSWITH ENDSWITH CONTAINS, the
// string ones with [c] (case), [d] (diacritics) or [cd]; AND/&&, OR/||,
// NOT/!, parentheses, TRUEPREDICATE, FALSEPREDICATE. Operands: key paths,
// %K (a key from the arguments; "%K.%K" joins keys), %@ (any argument value,
// also a managed object), %d/%i/%ld/%lld/%u (integer arguments), %f, quoted
// texts, numbers, nil/NULL, YES/NO/TRUE/FALSE.
//
// Predicates are immutable and may be shared between threads. A malformed
// format or arguments that do not match it raise NSInvalidArgumentException.
// Comparing with null: only == nil / != nil match a missing value; an
// ordering or string comparison with a missing value is false.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/coredata/NSExpression.h"

class NSManagedObject;

enum class NSPredicateOperatorType {
    EqualTo,
    NotEqualTo,
    LessThan,
    LessThanOrEqualTo,
    GreaterThan,
    GreaterThanOrEqualTo,
    BeginsWith,
    EndsWith,
    Contains,
};

enum NSComparisonPredicateOptions : unsigned {
    NSCaseInsensitivePredicateOption = 1,
    NSDiacriticInsensitivePredicateOption = 2,
};

class NSPredicate final : public NSObject {
public:
    enum class Kind { True, False, Comparison, And, Or, Not };

    static std::shared_ptr<NSPredicate> predicateWithFormat(std::string_view format,
                                                            std::vector<Value> arguments = {});
    static std::shared_ptr<NSPredicate> predicateWithValue(bool value);
    static std::shared_ptr<NSPredicate> comparisonPredicate(NSExpression left, NSPredicateOperatorType type,
                                                            NSExpression right, unsigned options = 0);
    static std::shared_ptr<NSPredicate> andPredicateWithSubpredicates(std::vector<std::shared_ptr<NSPredicate>> list);
    static std::shared_ptr<NSPredicate> orPredicateWithSubpredicates(std::vector<std::shared_ptr<NSPredicate>> list);
    static std::shared_ptr<NSPredicate> notPredicateWithSubpredicate(std::shared_ptr<NSPredicate> predicate);

    Kind kind() const { return kind_; }
    const std::vector<std::shared_ptr<NSPredicate>>& subpredicates() const { return subpredicates_; }
    const NSExpression& leftExpression() const { return left_; }
    const NSExpression& rightExpression() const { return right_; }
    NSPredicateOperatorType predicateOperatorType() const { return operator_; }
    unsigned options() const { return options_; }

    bool evaluateWithObject(const NSManagedObject& object) const;
    bool evaluateWithObject(const std::shared_ptr<NSManagedObject>& object) const;
    // The predicate written back in its format, arguments filled in.
    std::string predicateFormat() const;
    std::string description() const override { return predicateFormat(); }

    NSPredicate() = default;

private:
    Kind kind_ = Kind::True;
    std::vector<std::shared_ptr<NSPredicate>> subpredicates_;
    NSExpression left_;
    NSExpression right_;
    NSPredicateOperatorType operator_ = NSPredicateOperatorType::EqualTo;
    unsigned options_ = 0;
};

using NSPredicatePtr = std::shared_ptr<NSPredicate>;

// Ordering of two values as stores and sort descriptors use it: null first,
// then numbers (by value), texts (by UTF-8 bytes), dates, data; values of
// different kinds order by kind. Returns <0, 0 or >0.
int NSCompareValues(const Value& a, const Value& b);
