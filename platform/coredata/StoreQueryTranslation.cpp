/*
 * Translates a predicate tree into an SQL WHERE clause with positional bindings, and sort
 * descriptors into an ORDER BY list, giving nullopt whenever SQL might answer differently from
 * evaluating in memory. A Translator walks the predicate recursively: compound kinds join the text
 * of their parts, and a comparison is turned so the key path is on its left. keyPath then follows
 * relationship keys as nested subqueries and ends in a column comparison, whose constant is
 * appended to bindings in the order its placeholder appears in the text. A negated flag set by any
 * NOT reaches the comparisons below it so they yield 0 rather than NULL. One part that cannot
 * translate makes the whole result nullopt.
 */
#include "platform/coredata/StoreQueryTranslation.h"

#include "platform/coredata/NSManagedObject.h"

namespace {

// Whether the constant's kind matches the attribute's stored type: numeric and Boolean types take
// a number, strings take text, dates a date, and binary data a data value. A mismatch makes the
// comparison untranslatable.
bool constantFitsAttribute(const Value& constant, const NSAttributeDescription& attribute) {
    switch (attribute.attributeType()) {
    case NSInteger16AttributeType:
    case NSInteger32AttributeType:
    case NSInteger64AttributeType:
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
    case NSFloatAttributeType:
    case NSBooleanAttributeType: return constant.isNumber();
    case NSStringAttributeType: return constant.isText();
    case NSDateAttributeType: return constant.isDate();
    case NSBinaryDataAttributeType: return constant.isData();
    case NSUndefinedAttributeType: return false;
    }
    // Reached only for a type value outside the listed enumerators.
    return false;
}

// The row number a relationship comparison binds, when the constant names a
// saved object of the destination entity.
std::optional<Value> linkConstant(const Value& constant, const NSRelationshipDescription& relationship) {
    // Takes either a managed object, using its objectID, or an object ID itself.
    NSManagedObjectIDPtr id;
    if (auto object = constant.objectAs<NSManagedObject>()) id = object->objectID();
    else id = constant.objectAs<NSManagedObjectID>();
    // A temporary ID has no row yet, and an ID of another entity would compare a row number of a
    // different table, so both give nullopt.
    if (!id || id->isTemporaryID() || id->entity() != relationship.destinationEntity()) return std::nullopt;
    return Value(id->primaryKey());
}

// The operator that keeps the meaning when the operands swap sides: "5 < age" reads as "age > 5".
// Other operators come back unchanged; those that are neither equality nor orderings are rejected
// afterwards in comparison().
NSPredicateOperatorType mirrored(NSPredicateOperatorType type) {
    switch (type) {
    case NSPredicateOperatorType::LessThan: return NSPredicateOperatorType::GreaterThan;
    case NSPredicateOperatorType::LessThanOrEqualTo: return NSPredicateOperatorType::GreaterThanOrEqualTo;
    case NSPredicateOperatorType::GreaterThan: return NSPredicateOperatorType::LessThan;
    case NSPredicateOperatorType::GreaterThanOrEqualTo: return NSPredicateOperatorType::LessThanOrEqualTo;
    default: return type;
    }
}

// SQL text for the operators that translate directly; nullptr marks the rest. NotEqualTo also gets
// nullptr here, because keyPath writes it separately so that NULL columns count as unequal.
const char* sqlOperator(NSPredicateOperatorType type) {
    switch (type) {
    case NSPredicateOperatorType::EqualTo: return "=";
    case NSPredicateOperatorType::LessThan: return "<";
    case NSPredicateOperatorType::LessThanOrEqualTo: return "<=";
    case NSPredicateOperatorType::GreaterThan: return ">";
    case NSPredicateOperatorType::GreaterThanOrEqualTo: return ">=";
    default: return nullptr;
    }
}

// Builds SQL text and collects bindings as it goes; bindings accumulates across calls, so one
// instance serves one query and its bindings line up with the "?" marks of the text it returned.
class Translator {
public:
    // Constants in the order their "?" placeholders appear in the generated SQL.
    std::vector<Value> bindings;

    std::optional<std::string> predicate(const NSPredicate& p, const NSEntityDescription& entity, bool negated) {
        switch (p.kind()) {
        // True and false become SQLite's integer truth values.
        case NSPredicate::Kind::True: return std::string("1");
        case NSPredicate::Kind::False: return std::string("0");
        // Only the first subpredicate of a NOT is translated.
        case NSPredicate::Kind::Not: {
            // Under any NOT, comparisons must be two-valued, as they are in memory.
            auto inner = predicate(*p.subpredicates().front(), entity, true);
            if (!inner) return std::nullopt;
            return "NOT (" + *inner + ")";
        }
        case NSPredicate::Kind::And:
        case NSPredicate::Kind::Or: {
            bool isAnd = p.kind() == NSPredicate::Kind::And;
            // An empty AND is true and an empty OR false, their identity values.
            if (p.subpredicates().empty()) return std::string(isAnd ? "1" : "0");
            std::string sql;
            for (const auto& sub : p.subpredicates()) {
                auto part = predicate(*sub, entity, negated);
                if (!part) return std::nullopt;
                // For parts a and b this gives "(a AND b)": the first part opens the parenthesis
                // and the return closes it. negated passes through unchanged, so a NOT above an
                // AND still reaches its comparisons.
                sql += (sql.empty() ? "(" : (isAnd ? " AND " : " OR ")) + *part;
            }
            return sql + ")";
        }
        case NSPredicate::Kind::Comparison: return comparison(p, entity, negated);
        }
        // Reached only for a kind outside those handled above.
        return std::nullopt;
    }

private:
    std::optional<std::string> comparison(const NSPredicate& p, const NSEntityDescription& entity, bool negated) {
        // Comparisons with any options set are left to memory.
        if (p.options() != 0) return std::nullopt;
        const NSExpression* path = &p.leftExpression();
        const NSExpression* constant = &p.rightExpression();
        NSPredicateOperatorType type = p.predicateOperatorType();
        // Puts the key path on the left: for "5 < age" the sides swap and the operator mirrors to
        // ">", giving "age > 5".
        if (path->expressionType() != NSExpression::Type::KeyPath) {
            std::swap(path, constant);
            type = mirrored(type);
        }
        // After the swap only key path against constant is accepted; two key paths, or any other
        // expression, give nullopt.
        if (path->expressionType() != NSExpression::Type::KeyPath ||
            constant->expressionType() != NSExpression::Type::Constant)
            return std::nullopt;
        // Leaves equality, inequality and the four orderings.
        if (type != NSPredicateOperatorType::NotEqualTo && !sqlOperator(type)) return std::nullopt;
        return keyPath(entity, path->keyPath(), 0, type, constant->constantValue(), negated);
    }

    // Resolves keys[at] on entity. A key before the last must be a relationship and becomes an IN
    // subquery on the destination entity; the last key becomes the column comparison. Example:
    // keys {owner, age}, GreaterThan and 30 on a pet entity give owner IN (SELECT Z_PK FROM person
    // WHERE age > ?), identifiers quoted, with 30 bound.
    std::optional<std::string> keyPath(const NSEntityDescription& entity, const std::vector<std::string>& keys,
                                       std::size_t at, NSPredicateOperatorType type, const Value& constant,
                                       bool negated) {
        auto property = entity.propertyNamed(keys[at]);
        // An unknown key name gives nullopt.
        if (!property) return std::nullopt;
        const std::string column = SQLiteStore::quoteIdentifier(property->name());
        auto relationship = std::dynamic_pointer_cast<NSRelationshipDescription>(property);
        if (at + 1 < keys.size()) {
            // Through a link: only forms where a missing link and a failed
            // comparison agree (no nil, no inequality).
            if (!relationship || constant.isNull() || type == NSPredicateOperatorType::NotEqualTo)
                return std::nullopt;
            auto destination = relationship->destinationEntity();
            // The inner comparison is built with negated false: a destination row whose value is
            // NULL is simply not selected by the subquery.
            auto inner = keyPath(*destination, keys, at + 1, type, constant, false);
            if (!inner) return std::nullopt;
            std::string sql = column + " IN (SELECT Z_PK FROM " + SQLiteStore::quoteIdentifier(destination->name()) +
                              " WHERE " + *inner + ")";
            // The IN is NULL when the link column is NULL, so under a NOT it is forced to 0, and
            // the NOT then selects objects without the link.
            return negated ? "IFNULL(" + sql + ", 0)" : sql;
        }
        // A nil constant compares with IS NULL or IS NOT NULL; an ordering against nil is always
        // false, written as 0.
        if (constant.isNull()) {
            if (type == NSPredicateOperatorType::EqualTo) return column + " IS NULL";
            if (type == NSPredicateOperatorType::NotEqualTo) return column + " IS NOT NULL";
            return std::string("0");
        }
        Value bound = constant;
        // On the last key a relationship compares its link column with the destination's row
        // number, which gives meaning only to equality and inequality.
        if (relationship) {
            if (type != NSPredicateOperatorType::EqualTo && type != NSPredicateOperatorType::NotEqualTo)
                return std::nullopt;
            auto link = linkConstant(constant, *relationship);
            if (!link) return std::nullopt;
            bound = *link;
        } else if (!constantFitsAttribute(constant, static_cast<const NSAttributeDescription&>(*property))) {
            return std::nullopt;
        }
        // Each branch below writes exactly one placeholder, so one binding is pushed here.
        bindings.push_back(bound);
        // In SQL "x <> ?" is NULL for a NULL column, while a missing value differs from any
        // non-nil constant, so NULL rows are added explicitly; the result is two-valued and needs
        // no IFNULL.
        if (type == NSPredicateOperatorType::NotEqualTo) return "(" + column + " <> ? OR " + column + " IS NULL)";
        std::string sql = column + " " + sqlOperator(type) + " ?";
        // Under a NOT a NULL column would make NOT(NULL) NULL and drop the row. With age NULL,
        // NOT(IFNULL(age > ?, 0)) is NOT 0, which is 1, and the row is kept.
        return negated ? "IFNULL(" + sql + ", 0)" : sql;
    }
};

}  // namespace

// A null predicate gives an empty clause with no bindings; otherwise the clause and the
// translator's bindings are moved into the query together.
std::optional<StoreQuery> storeQueryForPredicate(const NSPredicate* predicate, const NSEntityDescription& entity) {
    StoreQuery query;
    if (!predicate) return query;
    Translator translator;
    auto where = translator.predicate(*predicate, entity, false);
    if (!where) return std::nullopt;
    query.where = *where;
    query.bindings = std::move(translator.bindings);
    return query;
}

// Null descriptors are skipped; a key that is not an attribute of the entity makes the whole list
// nullopt. Example: name ascending then age descending gives "name ASC, age DESC" with quoted
// identifiers.
std::optional<std::string> storeOrderForSortDescriptors(const std::vector<NSSortDescriptorPtr>& descriptors,
                                                        const NSEntityDescription& entity) {
    std::string order;
    for (const auto& descriptor : descriptors) {
        if (!descriptor) continue;
        auto attribute = entity.attributeNamed(descriptor->key());
        if (!attribute) return std::nullopt;
        order += (order.empty() ? "" : ", ") + SQLiteStore::quoteIdentifier(attribute->name()) +
                 (descriptor->ascending() ? " ASC" : " DESC");
    }
    // No descriptors give "".
    return order;
}
