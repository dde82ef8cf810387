#pragma once
// VisualFormatParser: reads one visual-format string (the language that
// NSLayoutConstraint.h describes) into constraints, or into an error that
// names the fault and its 0-based position in the string.
//
// Grammar, as read here:
//   format     := [("H"|"V") ":"] ["|" connection] view (connection view)* [connection "|"]
//   connection := "" | "-" | "-" predicates "-"
//   view       := "[" name ["(" predicate ("," predicate)* ")"] "]"
//   predicates := "(" predicate ("," predicate)* ")" | predicate
//   predicate  := ["==" | "<=" | ">="] (number | metric | view name in a size) ["@" (number | metric)]
// Standard spacing ("-" alone) is 8 points between siblings and 20 to the
// superview. The superview ("|") is the superview the first or last view
// has when the string is read.
//
// One parser per string; main thread (it reads the views' superviews).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/NSLayoutConstraint.h"

struct VisualFormatError {
    std::size_t position = 0;
    std::string message;
};

class VisualFormatParser final {
public:
    static constexpr CGFloat kStandardSiblingSpacing = 8;
    static constexpr CGFloat kStandardSuperviewSpacing = 20;

    VisualFormatParser(const std::string& format, NSLayoutFormatOptions options, const NSLayoutMetrics& metrics,
                       const NSLayoutViews& views);

    // The constraints in the order the string names them; nullopt when the
    // string is malformed (error() tells why and where).
    std::optional<std::vector<NSLayoutConstraintPtr>> parse();
    const VisualFormatError& error() const { return error_; }
    // "Unable to parse constraint format: <message> at position <n>", the
    // string and a caret under the position, on three lines.
    std::string errorDescription() const;

private:
    struct Predicate {
        NSLayoutRelation relation = NSLayoutRelationEqual;
        CGFloat constant = 0;
        std::shared_ptr<UIView> view;  // a size equal to another view's
        UILayoutPriority priority = UILayoutPriorityRequired;
    };
    enum class Edge { FromSuperview, BetweenSiblings, ToSuperview };
    struct Connection {
        bool standard = false;  // "-" alone
        std::vector<Predicate> predicates;
    };

    bool fail(std::size_t position, std::string message);
    bool atEnd() const { return position_ >= format_.size(); }
    char peek() const { return atEnd() ? '\0' : format_[position_]; }
    bool consume(char c);
    bool parseOrientation();
    bool parseConnection(Connection& connection);
    bool parseView(std::shared_ptr<UIView>& view, std::vector<Predicate>& sizes);
    bool parsePredicateList(std::vector<Predicate>& predicates, bool allowViews);
    bool parsePredicate(Predicate& predicate, bool allowViews);
    bool parseNumberOrMetric(CGFloat& value, const char* what);
    std::optional<std::string> parseName();
    std::optional<CGFloat> parseNumber();

    void addSpacing(const std::shared_ptr<UIView>& before, const std::shared_ptr<UIView>& after,
                    const Connection& connection, Edge edge);
    void addSizes(const std::shared_ptr<UIView>& view, const std::vector<Predicate>& predicates);
    bool addAlignments(const std::vector<std::shared_ptr<UIView>>& views);
    NSLayoutAttribute leadingEdge() const;
    NSLayoutAttribute trailingEdge() const;

    std::string format_;
    NSLayoutFormatOptions options_;
    const NSLayoutMetrics& metrics_;
    const NSLayoutViews& views_;
    std::size_t position_ = 0;
    bool vertical_ = false;
    std::vector<NSLayoutConstraintPtr> constraints_;
    VisualFormatError error_;
};
