// Reading the predicate format language into a predicate tree.
#include <cctype>
#include <cstdlib>

#include "platform/coredata/NSPredicate.h"
#include "platform/foundation/NSException.h"

namespace {

// Token kinds the scanner produces; Operator covers every comparison, including the word
// operators, while AND, OR and NOT in either spelling get their own kinds.
enum class Token {
    End, LeftParen, RightParen, Dot, Identifier, Text, Number, KeyArgument, ValueArgument, NumberArgument,
    Operator, And, Or, Not,
};

// A recursive-descent parser with one token of lookahead: advance() scans the next token into
// token_ and text_, and parseOr, parseAnd and parseNot give OR lower precedence than AND and AND
// lower than NOT. Arguments are consumed left to right as %K, %@ and number specifiers appear.
class FormatParser {
public:
    FormatParser(std::string_view format, std::vector<Value> arguments)
        : format_(format), arguments_(std::move(arguments)) {
        // The first token is read here so each parse method can start by looking at token_.
        advance();
    }

    std::shared_ptr<NSPredicate> parse() {
        auto predicate = parseOr();
        // Leftover tokens, such as the second operator in a == b == c, are an error rather than
        // ignored.
        if (token_ != Token::End) fail("unexpected text");
        return predicate;
    }

private:
    // Every syntax error raises NSInvalidArgumentException quoting the whole format and the
    // reason.
    [[noreturn]] void fail(const std::string& why) const {
        throw NSException(NSInvalidArgumentException,
                          "Unable to parse the format string \"" + std::string(format_) + "\" (" + why + ")");
    }

    // Case-insensitive match of a scanned word against an uppercase keyword, so "and", "And" and
    // "AND" all match "AND"; the expected text must be uppercase.
    static bool keyword(const std::string& word, const char* expected) {
        if (word.size() != std::char_traits<char>::length(expected)) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(word[i])) != expected[i]) return false;
        return true;
    }

    Value nextArgument() {
        // Running out of arguments is an error; surplus arguments are not checked.
        if (nextArgument_ >= arguments_.size()) fail("too few arguments");
        return arguments_[nextArgument_++];
    }

    void advance() {
        while (pos_ < format_.size() && std::isspace(static_cast<unsigned char>(format_[pos_]))) ++pos_;
        text_.clear();
        if (pos_ >= format_.size()) {
            token_ = Token::End;
            return;
        }
        char c = format_[pos_];
        // peek gives '\0' past the end, so the minus check below never reads beyond the format.
        auto peek = [&](std::size_t ahead) { return pos_ + ahead < format_.size() ? format_[pos_ + ahead] : '\0'; };
        if (c == '(' || c == ')' || c == '.') {
            token_ = c == '(' ? Token::LeftParen : (c == ')' ? Token::RightParen : Token::Dot);
            ++pos_;
            return;
        }
        if (c == '%') {
            // Length modifiers l, q and h are skipped, so %ld and %lld read as %d; %K and %@ are
            // accepted only with no modifier, which pos_ == start + 1 checks.
            std::size_t start = ++pos_;
            while (pos_ < format_.size() && (format_[pos_] == 'l' || format_[pos_] == 'q' || format_[pos_] == 'h')) ++pos_;
            char spec = pos_ < format_.size() ? format_[pos_++] : '\0';
            if (spec == 'K' && pos_ == start + 1) token_ = Token::KeyArgument;
            else if (spec == '@' && pos_ == start + 1) token_ = Token::ValueArgument;
            else if (spec == 'd' || spec == 'i' || spec == 'u' || spec == 'f' || spec == 'g') token_ = Token::NumberArgument;
            else fail("unknown format specifier");
            return;
        }
        if (c == '"' || c == '\'') {
            ++pos_;
            while (pos_ < format_.size() && format_[pos_] != c) {
                // A backslash copies the next character as is, so 'it\'s' reads as it's; no escape
                // is translated.
                if (format_[pos_] == '\\' && pos_ + 1 < format_.size()) ++pos_;
                text_ += format_[pos_++];
            }
            // Reaching the end without the closing quote is an error.
            if (pos_ >= format_.size()) fail("unterminated text");
            ++pos_;
            token_ = Token::Text;
            return;
        }
        // A minus sign starts a number only when a digit follows it, so -5 is one Number token.
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
            std::size_t start = pos_++;
            // Digits and dots are taken together; a dot marks the number as real later in
            // parseExpression.
            while (pos_ < format_.size() && (std::isdigit(static_cast<unsigned char>(format_[pos_])) || format_[pos_] == '.'))
                ++pos_;
            text_ = std::string(format_.substr(start, pos_ - start));
            token_ = Token::Number;
            return;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            std::size_t start = pos_;
            while (pos_ < format_.size() &&
                   (std::isalnum(static_cast<unsigned char>(format_[pos_])) || format_[pos_] == '_' || format_[pos_] == '$'))
                ++pos_;
            text_ = std::string(format_.substr(start, pos_ - start));
            // Word operators are keywords in any letter case; anything else, including nil, YES or
            // TRUEPREDICATE, stays an Identifier for the parse methods to recognize.
            if (keyword(text_, "AND")) token_ = Token::And;
            else if (keyword(text_, "OR")) token_ = Token::Or;
            else if (keyword(text_, "NOT")) token_ = Token::Not;
            else if (keyword(text_, "BEGINSWITH") || keyword(text_, "ENDSWITH") || keyword(text_, "CONTAINS")) {
                token_ = Token::Operator;
                readOptions();
            } else token_ = Token::Identifier;
            return;
        }
        // Longer symbols come before their prefixes, so == is not read as = twice and <= not as <
        // followed by =.
        static const char* const symbols[] = {"&&", "||", "==", "!=", "<>", "<=", "=<", ">=", "=>", "=", "<", ">", "!"};
        for (const char* symbol : symbols) {
            std::size_t length = std::char_traits<char>::length(symbol);
            if (format_.substr(pos_, length) == symbol) {
                pos_ += length;
                text_ = symbol;
                if (text_ == "&&") token_ = Token::And;
                else if (text_ == "||") token_ = Token::Or;
                else if (text_ == "!") token_ = Token::Not;
                else {
                    token_ = Token::Operator;
                    // Any comparison symbol may carry options, for example ==[c].
                    readOptions();
                }
                return;
            }
        }
        fail(std::string("unexpected character '") + c + "'");
    }

    // "[c]", "[d]" or "[cd]" right after an operator.
    void readOptions() {
        // Options are reset for each operator token so one operator's flags never carry over to
        // the next.
        operatorOptions_ = 0;
        if (pos_ >= format_.size() || format_[pos_] != '[') return;
        ++pos_;
        while (pos_ < format_.size() && format_[pos_] != ']') {
            // Option letters are case-insensitive; an empty [] gives no options.
            char option = static_cast<char>(std::tolower(static_cast<unsigned char>(format_[pos_++])));
            if (option == 'c') operatorOptions_ |= NSCaseInsensitivePredicateOption;
            else if (option == 'd') operatorOptions_ |= NSDiacriticInsensitivePredicateOption;
            else fail("unknown comparison option");
        }
        if (pos_ >= format_.size()) fail("missing ]");
        ++pos_;
    }

    std::shared_ptr<NSPredicate> parseOr() {
        // OR binds loosest: a || b && c groups as a OR (b AND c), and a single operand is returned
        // unwrapped rather than as a one-element OR.
        std::vector<std::shared_ptr<NSPredicate>> list{parseAnd()};
        while (token_ == Token::Or) {
            advance();
            list.push_back(parseAnd());
        }
        return list.size() == 1 ? list.front() : NSPredicate::orPredicateWithSubpredicates(std::move(list));
    }

    std::shared_ptr<NSPredicate> parseAnd() {
        // AND gathers NOT-level operands the same way, so a && b && c becomes one AND with three
        // children.
        std::vector<std::shared_ptr<NSPredicate>> list{parseNot()};
        while (token_ == Token::And) {
            advance();
            list.push_back(parseNot());
        }
        return list.size() == 1 ? list.front() : NSPredicate::andPredicateWithSubpredicates(std::move(list));
    }

    std::shared_ptr<NSPredicate> parseNot() {
        if (token_ == Token::Not) {
            advance();
            // NOT applies to the next NOT-level item only, so NOT a == 1 AND b == 2 negates just
            // the first comparison; NOT NOT nests.
            return NSPredicate::notPredicateWithSubpredicate(parseNot());
        }
        if (token_ == Token::LeftParen) {
            advance();
            // Parentheses restart at the OR level and need a matching ).
            auto inner = parseOr();
            if (token_ != Token::RightParen) fail("missing )");
            advance();
            return inner;
        }
        // TRUEPREDICATE and FALSEPREDICATE are recognized only where a whole predicate may start.
        if (token_ == Token::Identifier && keyword(text_, "TRUEPREDICATE")) {
            advance();
            return NSPredicate::predicateWithValue(true);
        }
        if (token_ == Token::Identifier && keyword(text_, "FALSEPREDICATE")) {
            advance();
            return NSPredicate::predicateWithValue(false);
        }
        NSExpression left = parseExpression();
        if (token_ != Token::Operator) fail("expected a comparison");
        // The options are taken before parseOperator advances, since scanning a later operator
        // would overwrite operatorOptions_.
        unsigned options = operatorOptions_;
        NSPredicateOperatorType type = parseOperator();
        NSExpression right = parseExpression();
        return NSPredicate::comparisonPredicate(std::move(left), type, std::move(right), options);
    }

    NSPredicateOperatorType parseOperator() {
        std::string op = text_;
        advance();
        // Each alias maps to one operator type; the final fallback is reached only for CONTAINS,
        // because advance() makes no other Operator tokens.
        if (op == "==" || op == "=") return NSPredicateOperatorType::EqualTo;
        if (op == "!=" || op == "<>") return NSPredicateOperatorType::NotEqualTo;
        if (op == "<") return NSPredicateOperatorType::LessThan;
        if (op == "<=" || op == "=<") return NSPredicateOperatorType::LessThanOrEqualTo;
        if (op == ">") return NSPredicateOperatorType::GreaterThan;
        if (op == ">=" || op == "=>") return NSPredicateOperatorType::GreaterThanOrEqualTo;
        if (keyword(op, "BEGINSWITH")) return NSPredicateOperatorType::BeginsWith;
        if (keyword(op, "ENDSWITH")) return NSPredicateOperatorType::EndsWith;
        return NSPredicateOperatorType::Contains;
    }

    NSExpression parseExpression() {
        if (token_ == Token::Identifier || token_ == Token::KeyArgument) {
            if (token_ == Token::Identifier) {
                // nil, NULL, YES, TRUE, NO and FALSE become constants in any letter case, so a key
                // with one of these names can only be given through %K.
                if (keyword(text_, "NIL") || keyword(text_, "NULL")) return constant(Value());
                if (keyword(text_, "YES") || keyword(text_, "TRUE")) return constant(Value(true));
                if (keyword(text_, "NO") || keyword(text_, "FALSE")) return constant(Value(false));
            }
            std::vector<std::string> path;
            // Keys and %K arguments joined by dots build one key path; with arguments "a" and "b",
            // %K.%K gives the path a.b.
            while (true) {
                if (token_ == Token::KeyArgument) {
                    Value key = nextArgument();
                    // %K needs a non-empty text argument; a number or null argument is an error.
                    if (!key.isText() || key.ifText()->empty()) fail("%K needs a key text");
                    path.push_back(*key.ifText());
                } else if (token_ == Token::Identifier) {
                    path.push_back(text_);
                } else {
                    fail("expected a key");
                }
                advance();
                if (token_ != Token::Dot) break;
                advance();
            }
            return NSExpression::expressionForKeyPath(std::move(path));
        }
        if (token_ == Token::ValueArgument) {
            // %@ takes the argument as is, whatever its kind.
            Value value = nextArgument();
            advance();
            return NSExpression::expressionForConstantValue(std::move(value));
        }
        if (token_ == Token::NumberArgument) {
            Value value = nextArgument();
            // Number specifiers check only that the argument is a number, so %d does not reject a
            // real.
            if (!value.isNumber()) fail("a number specifier needs a number argument");
            advance();
            return NSExpression::expressionForConstantValue(std::move(value));
        }
        if (token_ == Token::Text) return constant(Value(text_));
        if (token_ == Token::Number) {
            // A literal with a dot becomes a double (2.5), otherwise a 64-bit integer (42).
            if (text_.find('.') != std::string::npos) return constant(Value(std::strtod(text_.c_str(), nullptr)));
            return constant(Value(static_cast<int64_t>(std::strtoll(text_.c_str(), nullptr, 10))));
        }
        fail("expected a value or a key");
    }

    // Consumes the current token and wraps a literal value as a constant expression.
    NSExpression constant(Value value) {
        advance();
        return NSExpression::expressionForConstantValue(std::move(value));
    }

    std::string_view format_;
    std::vector<Value> arguments_;
    // Index of the next unread argument.
    std::size_t nextArgument_ = 0;
    std::size_t pos_ = 0;
    Token token_ = Token::End;
    std::string text_;
    // Options read by readOptions for the most recent operator token.
    unsigned operatorOptions_ = 0;
};

}  // namespace

// Each call builds a fresh parser and parses the format anew.
std::shared_ptr<NSPredicate> NSPredicate::predicateWithFormat(std::string_view format, std::vector<Value> arguments) {
    return FormatParser(format, std::move(arguments)).parse();
}
