/*
 * Reads a visual-format string left to right with a hand-written recursive-descent parser. parse()
 * drives the grammar, the parse* helpers advance position_ and report faults through fail(), and
 * the add* helpers turn each piece into constraints as soon as it is read. The members shared
 * across these calls are position_, vertical_, constraints_ and error_. vertical_ is set once by
 * parseOrientation and read by every edge and dimension choice. Superviews are read from the views
 * themselves during parsing, so the views must already sit in their hierarchy, and alignment
 * constraints from the options are added after all spacings and sizes.
 */
#include "platform/ui/VisualFormatParser.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>

#include "platform/ui/UIView.h"

namespace {

// A name starts with a letter or underscore and goes on with letters, digits or underscores, so
// "view_2" is one name and "2view" is none. The cast to unsigned char keeps negative chars out of
// the <cctype> calls.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// addAlignments accepts these only in a horizontal format, where they lie across the axis the
// spacing runs along.
bool isVerticalAttribute(long attribute) {
    return attribute == NSLayoutAttributeTop || attribute == NSLayoutAttributeBottom ||
           attribute == NSLayoutAttributeCenterY || attribute == NSLayoutAttributeBaseline;
}

// The counterpart for "V:" formats: only these alignments are accepted there.
bool isHorizontalAttribute(long attribute) {
    return attribute == NSLayoutAttributeLeft || attribute == NSLayoutAttributeRight ||
           attribute == NSLayoutAttributeLeading || attribute == NSLayoutAttributeTrailing ||
           attribute == NSLayoutAttributeCenterX;
}

}  // namespace

VisualFormatParser::VisualFormatParser(const std::string& format, NSLayoutFormatOptions options,
                                       const NSLayoutMetrics& metrics, const NSLayoutViews& views)
    : format_(format), options_(options), metrics_(metrics), views_(views) {}

// With a in the views, "H:[a" fails at position 4 (no ']'). The output is the message, the format,
// then four spaces and a caret, so the caret sits just past the last character.
std::string VisualFormatParser::errorDescription() const {
    return fmt::format("Unable to parse constraint format: {} at position {}\n{}\n{}^", error_.message, error_.position,
                       format_, std::string(error_.position, ' '));
}

// Overwrites the error and returns false, so each step can end with `return fail(...)`. The
// position is clamped to the string's length, which bounds the caret padding in errorDescription.
bool VisualFormatParser::fail(std::size_t position, std::string message) {
    error_.position = std::min(position, format_.size());
    error_.message = std::move(message);
    return false;
}

// Advances only on a match. At the end, peek() yields '\0', and the atEnd() test keeps
// consume('\0') from matching there.
bool VisualFormatParser::consume(char c) {
    if (peek() != c || atEnd()) return false;
    ++position_;
    return true;
}

std::optional<std::vector<NSLayoutConstraintPtr>> VisualFormatParser::parse() {
    // Resets the read position and output, so a result holds only this call's constraints.
    position_ = 0;
    constraints_.clear();
    if (!parseOrientation()) return std::nullopt;

    std::vector<std::shared_ptr<UIView>> views;
    // The leading bar's position is kept because the superview it names is known only after the
    // first view is read, and an error about it points back at the bar.
    const bool superviewFirst = peek() == '|';
    const std::size_t firstBar = position_;
    Connection leading;
    if (superviewFirst) {
        consume('|');
        if (!parseConnection(leading)) return std::nullopt;
    }
    std::shared_ptr<UIView> view;
    std::vector<Predicate> sizes;
    if (!parseView(view, sizes)) return std::nullopt;
    if (superviewFirst) {
        auto superview = view->superview();
        if (!superview) {
            fail(firstBar, "'|' stands for the superview, and the view after it has none");
            return std::nullopt;
        }
        addSpacing(superview, view, leading, Edge::FromSuperview);
    }
    addSizes(view, sizes);
    views.push_back(view);

    // Each round reads a connection, then either a closing '|' (which must end the string) or the
    // next view. When a view ends the string the loop stops, and nothing is tied to the
    // superview's trailing edge.
    while (!atEnd()) {
        Connection connection;
        if (!parseConnection(connection)) return std::nullopt;
        if (peek() == '|') {
            const std::size_t bar = position_;
            consume('|');
            // The closing bar names the superview of the last view read, so in "[a]-[b]-|" it is b
            // that gets tied to its superview.
            auto superview = views.back()->superview();
            if (!superview) {
                fail(bar, "'|' stands for the superview, and the view before it has none");
                return std::nullopt;
            }
            addSpacing(views.back(), superview, connection, Edge::ToSuperview);
            if (!atEnd()) {
                fail(position_, "Expected the end of the format after the closing '|'");
                return std::nullopt;
            }
            break;
        }
        std::shared_ptr<UIView> next;
        std::vector<Predicate> nextSizes;
        if (!parseView(next, nextSizes)) return std::nullopt;
        // Spacing precedes the new view's sizes, keeping the string's order: "[a]-10-[b(50)]"
        // gives b.leading == a.trailing + 10, then b.width == 50.
        addSpacing(views.back(), next, connection, Edge::BetweenSiblings);
        addSizes(next, nextSizes);
        views.push_back(next);
    }
    // Alignment needs the whole row of views, so it runs last. A bad alignment option still fails
    // the parse.
    if (!addAlignments(views)) return std::nullopt;
    return std::move(constraints_);
}

bool VisualFormatParser::parseOrientation() {
    // The prefix counts only when the second character is ':'. "X:" is therefore an error, while a
    // string with no colon there is read as horizontal from position 0.
    if (format_.size() >= 2 && format_[1] == ':') {
        if (format_[0] == 'H' || format_[0] == 'V') {
            vertical_ = format_[0] == 'V';
            position_ = 2;
            return true;
        }
        return fail(0, "Expected the orientation 'H:' or 'V:'");
    }
    vertical_ = false;
    return true;
}

bool VisualFormatParser::parseConnection(Connection& connection) {
    // A default Predicate is == 0 at the required priority, so "[a][b]" gives b.leading ==
    // a.trailing.
    if (peek() == '[' || peek() == '|') {
        // Adjacent: no space between the two.
        connection.predicates.push_back(Predicate{});
        return true;
    }
    if (!consume('-')) return fail(position_, "Expected '-', '[' or '|'");
    // A lone '-' keeps predicates empty and sets standard. addSpacing then picks 8 or 20 from the
    // kind of edge.
    if (peek() == '[' || peek() == '|') {
        connection.standard = true;
        return true;
    }
    if (atEnd()) return fail(position_, "Expected a view or '|' after '-'");
    // Spacing predicates never name views. The closing '-' is required, so "-10[b]" fails here
    // while "-10-[b]" reads 10.
    if (!parsePredicateList(connection.predicates, false)) return false;
    if (!consume('-')) return fail(position_, "Expected '-' after the spacing");
    return true;
}

bool VisualFormatParser::parseView(std::shared_ptr<UIView>& view, std::vector<Predicate>& sizes) {
    if (!consume('[')) return fail(position_, atEnd() ? "Expected a view" : "Expected '[' to begin a view");
    const std::size_t namePosition = position_;
    auto name = parseName();
    if (!name) return fail(namePosition, "Expected a view name");
    auto it = views_.find(*name);
    if (it == views_.end() || !it->second)
        return fail(namePosition, fmt::format("'{}' is not the name of a view in the views dictionary", *name));
    view = it->second;
    // Sizes must be in parentheses, and only there may a predicate name another view, as in
    // "[a(==b)]".
    if (peek() == '(' && !parsePredicateList(sizes, true)) return false;
    if (!consume(']')) return fail(position_, "Expected ']' to end the view");
    return true;
}

bool VisualFormatParser::parsePredicateList(std::vector<Predicate>& predicates, bool allowViews) {
    // Both forms fill one vector, so "-(>=8,<=20)-" gives two constraints for one gap.
    if (consume('(')) {
        do {
            Predicate predicate;
            if (!parsePredicate(predicate, allowViews)) return false;
            predicates.push_back(std::move(predicate));
        } while (consume(','));
        if (!consume(')')) return fail(position_, "Expected ',' or ')'");
        return true;
    }
    Predicate predicate;
    if (!parsePredicate(predicate, false)) return false;
    predicates.push_back(std::move(predicate));
    return true;
}

bool VisualFormatParser::parsePredicate(Predicate& predicate, bool allowViews) {
    const std::string_view rest = std::string_view(format_).substr(position_);
    // The relation defaults to ==. Only the two-character forms are read, so a lone '<' is left
    // for the number parse, which fails on it.
    if (rest.substr(0, 2) == "==") {
        predicate.relation = NSLayoutRelationEqual;
        position_ += 2;
    } else if (rest.substr(0, 2) == "<=") {
        predicate.relation = NSLayoutRelationLessThanOrEqual;
        position_ += 2;
    } else if (rest.substr(0, 2) == ">=") {
        predicate.relation = NSLayoutRelationGreaterThanOrEqual;
        position_ += 2;
    }
    const std::size_t objectPosition = position_;
    // A number is tried before a name. In a size list, a name that is both a view and a metric is
    // taken as the view, and a view entry holding nullptr counts as absent.
    if (auto number = parseNumber()) {
        predicate.constant = *number;
    } else if (auto name = parseName()) {
        auto view = allowViews ? views_.find(*name) : views_.end();
        auto metric = metrics_.find(*name);
        if (view != views_.end() && view->second) {
            predicate.view = view->second;
        } else if (metric != metrics_.end()) {
            predicate.constant = metric->second;
        } else {
            return fail(objectPosition, allowViews ? fmt::format("'{}' is neither a metric nor a view name", *name)
                                                   : fmt::format("'{}' is not the name of a metric", *name));
        }
    } else {
        return fail(objectPosition,
                    allowViews ? "Expected a number, a metric or a view name" : "Expected a number or a metric name");
    }
    // "@750" keeps 750, while "@0" or anything above UILayoutPriorityRequired fails at the
    // priority's first character.
    if (consume('@')) {
        const std::size_t priorityPosition = position_;
        CGFloat priority = 0;
        if (!parseNumberOrMetric(priority, "priority")) return false;
        if (!(priority > 0 && priority <= UILayoutPriorityRequired))
            return fail(priorityPosition, "A priority must be greater than 0 and at most 1000");
        predicate.priority = UILayoutPriority(priority);
    }
    return true;
}

// Takes a literal or a metric name but never a view; `what` only words the error.
bool VisualFormatParser::parseNumberOrMetric(CGFloat& value, const char* what) {
    const std::size_t start = position_;
    if (auto number = parseNumber()) {
        value = *number;
        return true;
    }
    if (auto name = parseName()) {
        auto metric = metrics_.find(*name);
        if (metric == metrics_.end()) return fail(start, fmt::format("'{}' is not the name of a metric", *name));
        value = metric->second;
        return true;
    }
    return fail(start, fmt::format("Expected a number or a metric name for the {}", what));
}

std::optional<std::string> VisualFormatParser::parseName() {
    // Returns nullopt without moving, so the caller can try another form at the same place.
    if (!isNameStart(peek())) return std::nullopt;
    const std::size_t start = position_;
    while (!atEnd() && isNameChar(format_[position_])) ++position_;
    return format_.substr(start, position_ - start);
}

std::optional<CGFloat> VisualFormatParser::parseNumber() {
    // Scans ahead without moving position_: an optional sign, digits, then an optional '.' and
    // digits. "-8" gives -8 and ".5" gives 0.5, while a lone sign or "." is refused with the
    // position unchanged.
    std::size_t end = position_;
    if (end < format_.size() && (format_[end] == '-' || format_[end] == '+')) ++end;
    const std::size_t digitsStart = end;
    while (end < format_.size() && isDigit(format_[end])) ++end;
    if (end < format_.size() && format_[end] == '.') {
        ++end;
        while (end < format_.size() && isDigit(format_[end])) ++end;
    }
    const std::string text = format_.substr(position_, end - position_);
    if (end == digitsStart || text.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    position_ = end;
    return std::strtod(text.c_str(), nullptr);
}

NSLayoutAttribute VisualFormatParser::leadingEdge() const {
    return vertical_ ? NSLayoutAttributeTop : NSLayoutAttributeLeading;
}

NSLayoutAttribute VisualFormatParser::trailingEdge() const {
    return vertical_ ? NSLayoutAttributeBottom : NSLayoutAttributeTrailing;
}

void VisualFormatParser::addSpacing(const std::shared_ptr<UIView>& before, const std::shared_ptr<UIView>& after,
                                    const Connection& connection, Edge edge) {
    // A standard connection becomes a single == constraint, 8 between siblings or 20 against the
    // superview. Any other connection gives one constraint per predicate.
    std::vector<Predicate> predicates = connection.predicates;
    if (connection.standard) {
        Predicate standard;
        standard.constant = edge == Edge::BetweenSiblings ? kStandardSiblingSpacing : kStandardSuperviewSpacing;
        predicates = {standard};
    }
    for (const auto& p : predicates) {
        NSLayoutConstraintPtr constraint;
        switch (edge) {
        // "|-(>=20)-[a]" gives a.leading >= superview.leading + 20.
        case Edge::FromSuperview:
            constraint = NSLayoutConstraint::constraintWithItem(after, leadingEdge(), p.relation, before, leadingEdge(),
                                                                1, p.constant);
            break;
        case Edge::BetweenSiblings:
            constraint = NSLayoutConstraint::constraintWithItem(after, leadingEdge(), p.relation, before,
                                                                trailingEdge(), 1, p.constant);
            break;
        // Here the superview is the first item. "[a]-(>=20)-|" gives superview.trailing >=
        // a.trailing + 20, so the relation reads in the string's direction.
        case Edge::ToSuperview:
            constraint = NSLayoutConstraint::constraintWithItem(after, trailingEdge(), p.relation, before,
                                                                trailingEdge(), 1, p.constant);
            break;
        }
        constraint->setPriority(p.priority);
        constraints_.push_back(std::move(constraint));
    }
}

void VisualFormatParser::addSizes(const std::shared_ptr<UIView>& view, const std::vector<Predicate>& predicates) {
    // Sizes run along the format's axis. A view predicate relates the two sizes with no constant,
    // and otherwise the size is compared with the constant alone, e.g. "[a(>=50@750)]" gives
    // a.width >= 50 at 750.
    const NSLayoutAttribute dimension = vertical_ ? NSLayoutAttributeHeight : NSLayoutAttributeWidth;
    for (const auto& p : predicates) {
        auto constraint =
            p.view ? NSLayoutConstraint::constraintWithItem(view, dimension, p.relation, p.view, dimension, 1, 0)
                   : NSLayoutConstraint::constraintWithItem(view, dimension, p.relation, nullptr,
                                                            NSLayoutAttributeNotAnAttribute, 1, p.constant);
        constraint->setPriority(p.priority);
        constraints_.push_back(std::move(constraint));
    }
}

bool VisualFormatParser::addAlignments(const std::vector<std::shared_ptr<UIView>>& views) {
    // Each set bit of the masked options is read as the attribute whose value is its index, for
    // indexes 0 to 15.
    const unsigned long mask = options_ & NSLayoutFormatAlignmentMask;
    for (long attribute = 0; attribute < 16; ++attribute) {
        if (!(mask & (1ul << attribute))) continue;
        // Alignment must cross the spacing axis. The error points at position 0 because it comes
        // from the options, not the string.
        const bool across = vertical_ ? isHorizontalAttribute(attribute) : isVerticalAttribute(attribute);
        if (!across)
            return fail(0, vertical_ ? "A vertical format can only align views on a horizontal attribute"
                                     : "A horizontal format can only align views on a vertical attribute");
        // Each later view aligns with the first, so n views give n - 1 constraints per attribute
        // and a lone view gives none.
        for (std::size_t i = 1; i < views.size(); ++i)
            constraints_.push_back(NSLayoutConstraint::constraintWithItem(views[i], NSLayoutAttribute(attribute),
                                                                          NSLayoutRelationEqual, views[0],
                                                                          NSLayoutAttribute(attribute), 1, 0));
    }
    return true;
}
