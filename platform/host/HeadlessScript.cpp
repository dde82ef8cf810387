/*
 * Turns script text into a list of actions and reports every malformed line in one go. parse cuts
 * the source into lines numbered from 1. splitLine breaks each line into bare words and quoted
 * texts. A LineReader then matches the first word against the known actions and fills one
 * HeadlessScriptAction with whatever that action takes: point, seconds, text, direction, page or
 * orientation. A line that fails either step adds one "NAME:LINE: problem" message and parsing
 * goes on; any message makes the result empty. fromFile reads a file whole and hands it to parse.
 */
#include "platform/host/HeadlessScript.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Used when long-press or wait-for leaves SECONDS out.
constexpr double kDefaultLongPressSeconds = 1.0;
constexpr double kDefaultWaitForSeconds = 10.0;

// quoted marks a double-quoted text, so that "tap" in quotes is not taken for an action and a bare
// word is not taken for a text.
struct Word {
    std::string text;
    bool quoted = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into words and quoted texts, dropping a trailing comment.
// Returns false with *problem set when the line cannot be split.
bool splitLine(const std::string& line, std::vector<Word>* words, std::string* problem) {
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i])) ++i;
        // A # starts a comment only where a word would begin: in tap#1 it is part of the word, and
        // inside quotes it is part of the text.
        if (i == line.size() || line[i] == '#') return true;
        Word word;
        if (line[i] == '"') {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i == line.size() || (line[i] != '"' && line[i] != '\\' && line[i] != 'n')) {
                        *problem = i == line.size() ? "a backslash ends the line inside a text"
                                                    : std::string("unknown escape \\") + line[i] +
                                                          " in a text (only \\\", \\\\ and \\n are allowed)";
                        return false;
                    }
                    // \n stands for a line break, as in texts of several lines.
                    word.text += line[i] == 'n' ? '\n' : line[i];
                    ++i;
                    continue;
                }
                word.text += c;
            }
            if (!closed) {
                *problem = "a text is missing its closing quote";
                return false;
            }
            // A blank or the end of the line must follow the closing quote, so "OK"x fails instead
            // of becoming two words.
            if (i < line.size() && !isBlank(line[i])) {
                *problem = "a closing quote must be followed by a blank";
                return false;
            }
        } else {
            while (i < line.size() && !isBlank(line[i])) {
                // A quote inside a bare word, as in a"b, fails: a text must begin with its own
                // quote.
                if (line[i] == '"') {
                    *problem = "a quote inside a word (a text must stand on its own, in double quotes)";
                    return false;
                }
                word.text += line[i++];
            }
        }
        words->push_back(std::move(word));
    }
}

// Reads one line's words into an action; *problem says what is wrong otherwise.
class LineReader {
public:
    // Keeps references to the caller's action and problem, which read() fills; both must outlive
    // the reader.
    LineReader(std::vector<Word> words, HeadlessScriptAction* action, std::string* problem)
        : words_(std::move(words)), action_(*action), problem_(*problem) {}

    // Needs at least one word, which parse guarantees by skipping empty lines. Each branch sets
    // kind and reads its arguments through the helpers below, which stop at the first wrong one.
    // Each ends with count, so an extra word cannot pass.
    bool read() {
        const Word& verb = words_[0];
        if (verb.quoted) return fail("a line must start with an action, not a text");
        const std::string& name = verb.text;
        if (name == "tap") {
            // A quoted second word picks TapText and anything else Tap with a point: tap "OK" taps
            // a text, tap 10 20 taps a point.
            if (words_.size() >= 2 && words_[1].quoted) {
                action_.kind = HeadlessScriptAction::Kind::TapText;
                return text(1, "tap \"TEXT\"") && count(2, "tap \"TEXT\"");
            }
            action_.kind = HeadlessScriptAction::Kind::Tap;
            return point(1, "tap X Y or tap \"TEXT\"") && count(3, "tap X Y");
        }
        if (name == "double-tap") {
            action_.kind = HeadlessScriptAction::Kind::DoubleTap;
            return point(1, "double-tap X Y") && count(3, "double-tap X Y");
        }
        if (name == "long-press") {
            action_.kind = HeadlessScriptAction::Kind::LongPress;
            action_.seconds = kDefaultLongPressSeconds;
            // X and Y take words 1 and 2. A fourth word, when present, replaces the default
            // seconds, and a fifth fails in count.
            if (!point(1, "long-press X Y [SECONDS]")) return false;
            if (words_.size() > 3 && !seconds(3)) return false;
            return count(4, "long-press X Y [SECONDS]");
        }
        if (name == "swipe") return swipe();
        if (name == "type") {
            action_.kind = HeadlessScriptAction::Kind::Type;
            return text(1, "type \"TEXT\"") && count(2, "type \"TEXT\"");
        }
        if (name == "return") {
            action_.kind = HeadlessScriptAction::Kind::Return;
            return count(1, "return");
        }
        if (name == "rotate") return rotate();
        if (name == "wait") {
            // A bare wait waits for idle; wait 2 lets 2 seconds pass.
            if (words_.size() == 1) {
                action_.kind = HeadlessScriptAction::Kind::WaitUntilIdle;
                return true;
            }
            action_.kind = HeadlessScriptAction::Kind::Wait;
            return seconds(1) && count(2, "wait [SECONDS]");
        }
        if (name == "wait-for") {
            action_.kind = HeadlessScriptAction::Kind::WaitFor;
            action_.seconds = kDefaultWaitForSeconds;
            if (!text(1, "wait-for \"TEXT\" [SECONDS]")) return false;
            if (words_.size() > 2 && !seconds(2)) return false;
            return count(3, "wait-for \"TEXT\" [SECONDS]");
        }
        // Only a bare second word no makes ExpectNo: expect no "Done" checks that the text is
        // absent, while expect "no" looks for the text no.
        if (name == "expect" && words_.size() >= 2 && !words_[1].quoted && words_[1].text == "no") {
            action_.kind = HeadlessScriptAction::Kind::ExpectNo;
            return text(2, "expect no \"TEXT\"") && count(3, "expect no \"TEXT\"");
        }
        if (name == "expect") {
            action_.kind = HeadlessScriptAction::Kind::Expect;
            return text(1, "expect \"TEXT\"") && count(2, "expect \"TEXT\"");
        }
        if (name == "click") {
            action_.kind = HeadlessScriptAction::Kind::Click;
            return text(1, "click \"ID\"") && count(2, "click \"ID\"");
        }
        if (name == "screenshot") {
            action_.kind = HeadlessScriptAction::Kind::Screenshot;
            // The file may be written bare or quoted; an empty quoted name fails.
            if (words_.size() < 2 || words_[1].text.empty()) return fail("screenshot needs a FILE to write");
            action_.text = words_[1].text;
            return count(2, "screenshot FILE");
        }
        return fail("unknown action \"" + name + "\"");
    }

private:
    bool fail(std::string problem) {
        problem_ = std::move(problem);
        return false;
    }

    // Fails when the line has words beyond the `expected` ones.
    bool count(std::size_t expected, const char* form) {
        // For example, count(3, ...) on tap 1 2 3 reports "3" as unexpected.
        if (words_.size() <= expected) return true;
        return fail("unexpected \"" + words_[expected].text + "\" after " + form);
    }

    bool text(std::size_t index, const char* form) {
        if (index >= words_.size() || !words_[index].quoted)
            return fail(std::string("expected ") + form + ", with the text in double quotes");
        if (words_[index].text.empty()) return fail("the text must not be empty");
        action_.text = words_[index].text;
        return true;
    }

    // A finite number not below zero.
    bool number(std::size_t index, const char* what, double* value) {
        // The word must parse fully with from_chars. It fails when quoted, empty, only partly
        // parsed (such as 12px) or not finite (such as inf). Negatives fail with their own
        // message.
        const std::string& word = words_[index].text;
        const char* end = word.data() + word.size();
        const auto [stop, status] = std::from_chars(word.data(), end, *value);
        if (words_[index].quoted || word.empty() || status != std::errc() || stop != end || !std::isfinite(*value))
            return fail(std::string("expected a number for ") + what + ", found \"" + word + "\"");
        if (*value < 0) return fail(std::string(what) + " must not be negative, found \"" + word + "\"");
        return true;
    }

    bool point(std::size_t index, const char* form) {
        // Needs two words from index on, e.g. words 1 and 2 for tap X Y. X is checked before Y, so
        // only the first bad one is reported.
        if (words_.size() < index + 2) return fail(std::string("expected ") + form);
        double x = 0, y = 0;
        if (!number(index, "X", &x) || !number(index + 1, "Y", &y)) return false;
        action_.point = CGPointMake(x, y);
        return true;
    }

    bool seconds(std::size_t index) { return number(index, "SECONDS", &action_.seconds); }

    bool swipe() {
        static const std::pair<const char*, HeadlessSwipeDirection> directions[] = {
            {"left", HeadlessSwipeDirection::Left},
            {"right", HeadlessSwipeDirection::Right},
            {"up", HeadlessSwipeDirection::Up},
            {"down", HeadlessSwipeDirection::Down},
        };
        const char* form = "swipe left|right|up|down or swipe to page N";
        if (words_.size() < 2 || words_[1].quoted) return fail(std::string("expected ") + form);
        // swipe to page N needs the bare words to and page, then N as a whole number from 1 parsed
        // in full; swipe to page 0 and swipe to page 2.5 both fail.
        if (words_[1].text == "to") {
            action_.kind = HeadlessScriptAction::Kind::SwipeToPage;
            if (words_.size() < 4 || words_[2].quoted || words_[2].text != "page")
                return fail("expected swipe to page N");
            const std::string& word = words_[3].text;
            const char* end = word.data() + word.size();
            int page = 0;
            const auto [stop, status] = std::from_chars(word.data(), end, page);
            if (words_[3].quoted || status != std::errc() || stop != end || page < 1)
                return fail("the page must be a whole number from 1, found \"" + word + "\"");
            action_.page = page;
            return count(4, "swipe to page N");
        }
        // Any other second word must be one of the four direction names, matched exactly.
        action_.kind = HeadlessScriptAction::Kind::Swipe;
        for (const auto& [word, direction] : directions) {
            if (words_[1].text == word) {
                action_.direction = direction;
                return count(2, "swipe DIRECTION");
            }
        }
        return fail(std::string("expected ") + form + ", found \"" + words_[1].text + "\"");
    }

    bool rotate() {
        static const std::pair<const char*, UIDeviceOrientation> orientations[] = {
            {"portrait", UIDeviceOrientationPortrait},
            {"landscape-left", UIDeviceOrientationLandscapeLeft},
            {"landscape-right", UIDeviceOrientationLandscapeRight},
            {"upside-down", UIDeviceOrientationPortraitUpsideDown},
        };
        // kind is set before the checks; on failure the whole action is dropped anyway.
        action_.kind = HeadlessScriptAction::Kind::Rotate;
        const char* form = "rotate portrait|landscape-left|landscape-right|upside-down";
        if (words_.size() < 2 || words_[1].quoted) return fail(std::string("expected ") + form);
        for (const auto& [word, orientation] : orientations) {
            if (words_[1].text == word) {
                action_.orientation = orientation;
                return count(2, "rotate ORIENTATION");
            }
        }
        return fail(std::string("expected ") + form + ", found \"" + words_[1].text + "\"");
    }

    std::vector<Word> words_;
    HeadlessScriptAction& action_;
    std::string& problem_;
};

}  // namespace

std::optional<HeadlessScript> HeadlessScript::parse(const std::string& source, const std::string& name,
                                                    std::string* error) {
    HeadlessScript script;
    script.name_ = name;
    std::string messages;
    std::istringstream lines(source);
    std::string line;
    // Every line goes through both steps even after an earlier failure, so one run lists each bad
    // line. action.line keeps the 1-based number for the runner's messages.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::vector<Word> words;
        std::string problem;
        HeadlessScriptAction action;
        action.line = number;
        if (splitLine(line, &words, &problem)) {
            // Blank lines and comment-only lines give no words and so no action.
            if (words.empty()) continue;
            if (LineReader(std::move(words), &action, &problem).read()) {
                script.actions_.push_back(std::move(action));
                continue;
            }
        }
        // Reached when either splitLine or read fails; problem holds whichever message was set.
        messages += name + ":" + std::to_string(number) + ": " + problem + "\n";
    }
    if (!messages.empty()) {
        // Drops the final line break, so the messages are joined by breaks with none trailing.
        // Without an error pointer they are discarded.
        messages.pop_back();
        if (error) *error = std::move(messages);
        return std::nullopt;
    }
    return script;
}

std::optional<HeadlessScript> HeadlessScript::fromFile(const std::string& path, std::string* error) {
    std::error_code ignored;
    std::ifstream file;
    // Only a regular file is opened, so a directory or a missing path leaves the stream closed and
    // ends in the read error. The filesystem error code is not used.
    if (std::filesystem::is_regular_file(path, ignored)) file.open(path, std::ios::binary);
    std::ostringstream source;
    // The file is copied whole in binary mode, so line ends reach getline unchanged; a \r left at
    // a line's end is then a blank to splitLine.
    if (file) source << file.rdbuf();
    if (!file.is_open() || file.bad()) {
        if (error) *error = path + ": cannot read the script";
        return std::nullopt;
    }
    return parse(source.str(), path, error);
}

std::string HeadlessScript::usage() {
    return "A script holds one action a line; # starts a comment, texts stand in double quotes\n"
           "(\\\", \\\\ and \\n, a line break, inside). Points are X Y in points, as the screen is turned now.\n"
           "  tap X Y                    tap at a point\n"
           "  tap \"TEXT\"                 tap the frontmost visible view showing TEXT (its\n"
           "                             accessibility label, label text or button title)\n"
           "  double-tap X Y             tap twice at a point\n"
           "  long-press X Y [SECONDS]   hold a finger down (1 second unless given)\n"
           "  swipe left|right|up|down   drag a finger quickly across the middle of the screen\n"
           "  swipe to page N            swipe the frontmost paging scroll view to its page N (from 1)\n"
           "  type \"TEXT\"                type into the focused text field\n"
           "  return                     press the Return key\n"
           "  rotate portrait|landscape-left|landscape-right|upside-down\n"
           "  wait                       wait until the interface is idle\n"
           "  wait SECONDS               let SECONDS pass, running the application meanwhile\n"
           "  wait-for \"TEXT\" [SECONDS]  wait until a view showing TEXT is visible (10 seconds unless given)\n"
           "  expect \"TEXT\"              fail unless a view showing TEXT is visible\n"
           "  click \"ID\"                 click the element with that id in the frontmost visible web\n"
           "                             page (a link is followed, a form is sent)\n"
           "  expect no \"TEXT\"           fail while a view showing TEXT is visible\n"
           "  screenshot FILE            write the screen to FILE as PNG\n"
           "The script is read whole before it runs; it stops at the first action that fails.\n";
}
