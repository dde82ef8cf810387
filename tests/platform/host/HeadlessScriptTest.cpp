// Reading scripts: every action's forms, and every way a line can be
// malformed, reported with its line number before anything runs.
#include "platform/host/HeadlessScript.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "tests/support/TemporaryHome.h"

namespace {

using Kind = HeadlessScriptAction::Kind;

// Builds an expected action with only kind and text set; every other field keeps the default of a
// new HeadlessScriptAction, which is what the parser must leave in fields a form does not use.
HeadlessScriptAction action(Kind kind, std::string text = {}) {
    HeadlessScriptAction a;
    a.kind = kind;
    a.text = std::move(text);
    return a;
}

// Adds a point and seconds; seconds defaults to 0 for taps and double taps, and long-press rows
// pass their duration.
HeadlessScriptAction at(Kind kind, double x, double y, double seconds = 0) {
    HeadlessScriptAction a = action(kind);
    a.point = CGPointMake(x, y);
    a.seconds = seconds;
    return a;
}

// For waits: a duration, with the text that wait-for also needs.
HeadlessScriptAction lasting(Kind kind, double seconds, std::string text = {}) {
    HeadlessScriptAction a = action(kind, std::move(text));
    a.seconds = seconds;
    return a;
}

// Sets only the direction of a plain swipe.
HeadlessScriptAction swiping(HeadlessSwipeDirection direction) {
    HeadlessScriptAction a = action(Kind::Swipe);
    a.direction = direction;
    return a;
}

// Sets the page number, counted from 1, of a swipe to page.
HeadlessScriptAction toPage(int page) {
    HeadlessScriptAction a = action(Kind::SwipeToPage);
    a.page = page;
    return a;
}

// Sets the target orientation of a rotate action.
HeadlessScriptAction turning(UIDeviceOrientation orientation) {
    HeadlessScriptAction a = action(Kind::Rotate);
    a.orientation = orientation;
    return a;
}

// Compares every field, including ones the action's form ignores, so a parser that leaves a stray
// value fails; seconds is compared as a double within a few units in the last place.
void expectSameAction(const HeadlessScriptAction& actual, const HeadlessScriptAction& expected) {
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(actual.point, expected.point);
    EXPECT_DOUBLE_EQ(actual.seconds, expected.seconds);
    EXPECT_EQ(actual.text, expected.text);
    EXPECT_EQ(actual.direction, expected.direction);
    EXPECT_EQ(actual.page, expected.page);
    EXPECT_EQ(actual.orientation, expected.orientation);
}

}  // namespace

TEST(HeadlessScript, ReadsEveryActionForm) {
    // Pairs a source line with the single action it must parse to.
    struct Row {
        const char* line;
        HeadlessScriptAction expected;
    };
    // Notable forms: long-press without seconds gets 1.0 and wait-for without seconds gets 10; a
    // quoted # stays text; expect "no" is an Expect of the text no, while expect no "TEXT" is
    // ExpectNo; screenshot takes a bare or a quoted path; and tabs or runs of blanks separate
    // words anywhere.
    const std::array rows{
        Row{"tap 10 20.5", at(Kind::Tap, 10, 20.5)},
        Row{"tap \"Sign in\"", action(Kind::TapText, "Sign in")},
        Row{"tap \"say \\\"hi\\\" \\\\ bye\"", action(Kind::TapText, "say \"hi\" \\ bye")},
        Row{"tap \"# not a comment\"", action(Kind::TapText, "# not a comment")},
        Row{"double-tap 0 1024", at(Kind::DoubleTap, 0, 1024)},
        Row{"long-press 5 6", at(Kind::LongPress, 5, 6, 1.0)},
        Row{"long-press 5 6 2.5", at(Kind::LongPress, 5, 6, 2.5)},
        Row{"swipe left", swiping(HeadlessSwipeDirection::Left)},
        Row{"swipe right", swiping(HeadlessSwipeDirection::Right)},
        Row{"swipe up", swiping(HeadlessSwipeDirection::Up)},
        Row{"swipe down", swiping(HeadlessSwipeDirection::Down)},
        Row{"swipe to page 3", toPage(3)},
        Row{"type \"h\xC3\xA9llo world\"", action(Kind::Type, "h\xC3\xA9llo world")},
        Row{"return", action(Kind::Return)},
        Row{"rotate portrait", turning(UIDeviceOrientationPortrait)},
        Row{"rotate landscape-left", turning(UIDeviceOrientationLandscapeLeft)},
        Row{"rotate landscape-right", turning(UIDeviceOrientationLandscapeRight)},
        Row{"rotate upside-down", turning(UIDeviceOrientationPortraitUpsideDown)},
        Row{"wait", action(Kind::WaitUntilIdle)},
        Row{"wait 0.25", lasting(Kind::Wait, 0.25)},
        Row{"wait-for \"Done\"", lasting(Kind::WaitFor, 10, "Done")},
        Row{"wait-for \"Done\" 3", lasting(Kind::WaitFor, 3, "Done")},
        Row{"expect \"Cards\"", action(Kind::Expect, "Cards")},
        Row{"click \"card-link\"", action(Kind::Click, "card-link")},
        Row{"expect no \"Cards\"", action(Kind::ExpectNo, "Cards")},
        Row{"expect \"no\"", action(Kind::Expect, "no")},
        Row{"wait-for \"two\\nlines\"", lasting(Kind::WaitFor, 10, "two\nlines")},
        Row{"screenshot out/grid.png", action(Kind::Screenshot, "out/grid.png")},
        Row{"screenshot \"my shots/grid.png\"", action(Kind::Screenshot, "my shots/grid.png")},
        Row{"\t  tap   1\t2   # blanks of any kind, and a comment after", at(Kind::Tap, 1, 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        std::string error;
        auto script = HeadlessScript::parse(row.line, "s", &error);
        ASSERT_TRUE(script) << error;
        ASSERT_EQ(script->actions().size(), 1u);
        expectSameAction(script->actions()[0], row.expected);
        EXPECT_EQ(script->actions()[0].line, 1);
    }
}

TEST(HeadlessScript, SkipsBlankAndCommentLinesButCountsThem) {
    const std::string source =
        "# Open the second page\n"
        "\n"
        "   \n"
        "wait\r\n"
        "  # indented comment\n"
        "swipe to page 2\n"
        "screenshot page2.png";  // no final newline
    // parse can also be called without an error string when only success is checked.
    auto script = HeadlessScript::parse(source, "grid.script");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->name(), "grid.script");
    ASSERT_EQ(script->actions().size(), 3u);
    EXPECT_EQ(script->actions()[0].line, 4);
    EXPECT_EQ(script->actions()[1].line, 6);
    EXPECT_EQ(script->actions()[2].line, 7);
    EXPECT_EQ(script->actions()[2].text, "page2.png");

    // A source holding only comments and blanks is still a valid script, with no actions.
    auto empty = HeadlessScript::parse("# nothing to do\n\n", "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->actions().empty());
}

TEST(HeadlessScript, MalformedLinesAreReportedWithTheirLineNumbers) {
    struct Row {
        const char* name;
        const char* source;
        const char* error;
    };
    // Each source must fail, and the whole error text must match, prefixed by the name s and the
    // script line. Among the cases: 1e, 5px and inf are not numbers, a negative X is refused, a
    // quoted 5 is a text so the 6 after it is extra, and page numbers must be whole and at least
    // 1.
    const std::array rows{
        Row{"unknown action", "wait\njump 1 2", "s:2: unknown action \"jump\""},
        Row{"action as text", "\"tap\" 1 2", "s:1: a line must start with an action, not a text"},
        Row{"tap without arguments", "tap", "s:1: expected tap X Y or tap \"TEXT\""},
        Row{"tap with one number", "tap 5", "s:1: expected tap X Y or tap \"TEXT\""},
        Row{"tap with a word", "tap OK", "s:1: expected tap X Y or tap \"TEXT\""},
        Row{"tap with a bad number", "tap 5 1e", "s:1: expected a number for Y, found \"1e\""},
        Row{"tap with a unit", "tap 5px 6", "s:1: expected a number for X, found \"5px\""},
        Row{"tap off the screen", "tap -5 6", "s:1: X must not be negative, found \"-5\""},
        Row{"tap at infinity", "tap inf 6", "s:1: expected a number for X, found \"inf\""},
        Row{"tap with a quoted number", "tap \"5\" 6", "s:1: unexpected \"6\" after tap \"TEXT\""},
        Row{"tap with an extra number", "tap 1 2 3", "s:1: unexpected \"3\" after tap X Y"},
        Row{"tap with an empty text", "tap \"\"", "s:1: the text must not be empty"},
        Row{"double-tap on a text", "double-tap \"OK\"", "s:1: expected double-tap X Y"},
        Row{"long-press with bad seconds", "long-press 1 2 soon",
            "s:1: expected a number for SECONDS, found \"soon\""},
        Row{"long-press with too much", "long-press 1 2 3 4", "s:1: unexpected \"4\" after long-press X Y [SECONDS]"},
        Row{"swipe nowhere", "swipe", "s:1: expected swipe left|right|up|down or swipe to page N"},
        Row{"swipe sideways", "swipe sideways",
            "s:1: expected swipe left|right|up|down or swipe to page N, found \"sideways\""},
        Row{"swipe twice", "swipe left right", "s:1: unexpected \"right\" after swipe DIRECTION"},
        Row{"swipe to nothing", "swipe to", "s:1: expected swipe to page N"},
        Row{"swipe to a screen", "swipe to screen 2", "s:1: expected swipe to page N"},
        Row{"swipe to page 0", "swipe to page 0", "s:1: the page must be a whole number from 1, found \"0\""},
        Row{"swipe to half a page", "swipe to page 1.5",
            "s:1: the page must be a whole number from 1, found \"1.5\""},
        Row{"type a word", "type hello", "s:1: expected type \"TEXT\", with the text in double quotes"},
        Row{"type two texts", "type \"a\" \"b\"", "s:1: unexpected \"b\" after type \"TEXT\""},
        Row{"return with a word", "return now", "s:1: unexpected \"now\" after return"},
        Row{"expect no text", "expect no", "s:1: expected expect no \"TEXT\", with the text in double quotes"},
        Row{"expect no two texts", "expect no \"a\" \"b\"", "s:1: unexpected \"b\" after expect no \"TEXT\""},
        Row{"rotate nowhere", "rotate",
            "s:1: expected rotate portrait|landscape-left|landscape-right|upside-down"},
        Row{"rotate sideways", "rotate landscape",
            "s:1: expected rotate portrait|landscape-left|landscape-right|upside-down, found \"landscape\""},
        Row{"wait for a word", "wait forever", "s:1: expected a number for SECONDS, found \"forever\""},
        Row{"wait backwards", "wait -1", "s:1: SECONDS must not be negative, found \"-1\""},
        Row{"wait with too much", "wait 1 2", "s:1: unexpected \"2\" after wait [SECONDS]"},
        Row{"wait-for a word", "wait-for Done",
            "s:1: expected wait-for \"TEXT\" [SECONDS], with the text in double quotes"},
        Row{"wait-for with bad seconds", "wait-for \"Done\" x", "s:1: expected a number for SECONDS, found \"x\""},
        Row{"expect nothing", "expect", "s:1: expected expect \"TEXT\", with the text in double quotes"},
        Row{"screenshot nowhere", "screenshot", "s:1: screenshot needs a FILE to write"},
        Row{"screenshot to an empty name", "screenshot \"\"", "s:1: screenshot needs a FILE to write"},
        Row{"screenshot to two files", "screenshot a.png b.png", "s:1: unexpected \"b.png\" after screenshot FILE"},
        Row{"unclosed text", "\n\ntap \"OK", "s:3: a text is missing its closing quote"},
        Row{"unknown escape", "type \"a\\tb\"", "s:1: unknown escape \\t in a text (only \\\", \\\\ and \\n are allowed)"},
        Row{"backslash at the end", "type \"a\\", "s:1: a backslash ends the line inside a text"},
        Row{"text glued to a word", "tap \"OK\"please", "s:1: a closing quote must be followed by a blank"},
        Row{"quote inside a word", "tap O\"K\"",
            "s:1: a quote inside a word (a text must stand on its own, in double quotes)"},
        Row{"every bad line, in order", "tap\nwait\nswipe up\nfly\n\nrotate 90",
            "s:1: expected tap X Y or tap \"TEXT\"\n"
            "s:4: unknown action \"fly\"\n"
            "s:6: expected rotate portrait|landscape-left|landscape-right|upside-down, found \"90\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_FALSE(HeadlessScript::parse(row.source, "s", &error));
        EXPECT_EQ(error, row.error);
    }
}

TEST(HeadlessScript, ReadsAFileAndNamesItInMessages) {
    TemporaryHome home;
    const std::string path = home.path() + "/demo.script";
    std::ofstream(path) << "wait\nswipe to page 2\nrotate sideways\n";
    std::string error;
    EXPECT_FALSE(HeadlessScript::fromFile(path, &error));
    EXPECT_EQ(error,
              path + ":3: expected rotate portrait|landscape-left|landscape-right|upside-down, found \"sideways\"");

    // Opening the path again truncates it, replacing the bad script with a valid two-line one
    // whose name is its path.
    std::ofstream(path) << "wait\nswipe to page 2\n";
    auto script = HeadlessScript::fromFile(path, &error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->name(), path);
    EXPECT_EQ(script->actions().size(), 2u);

    // A missing file and a directory both fail with the same cannot-read message, and no parsing
    // is attempted.
    for (const std::string& unreadable : {home.path() + "/missing.script", home.path()}) {
        SCOPED_TRACE(unreadable);
        EXPECT_FALSE(HeadlessScript::fromFile(unreadable, &error));
        EXPECT_EQ(error, unreadable + ": cannot read the script");
    }
}

TEST(HeadlessScript, UsageNamesEveryAction) {
    const std::string usage = HeadlessScript::usage();
    // The trailing blank in "wait " keeps the bare wait form from being matched only inside
    // "wait-for".
    for (const char* form : {"tap X Y", "tap \"TEXT\"", "double-tap X Y", "long-press X Y [SECONDS]",
                             "swipe left|right|up|down", "swipe to page N", "type \"TEXT\"", "return",
                             "rotate portrait|landscape-left|landscape-right|upside-down", "wait ",
                             "wait SECONDS", "wait-for \"TEXT\" [SECONDS]", "expect \"TEXT\"", "click \"ID\"",
                             "screenshot FILE"}) {
        // Each form only has to appear somewhere in the usage text, in any order.
        EXPECT_NE(usage.find(form), std::string::npos) << form;
    }
}
