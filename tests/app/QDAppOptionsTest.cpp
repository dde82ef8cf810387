/*
 * Tests the command-line parser against a table of argument lists, each paired with the outcome it
 * should give (Run, Help or Error) and either the options expected or a fragment of the error
 * message. Each row starts from options with homeDir preset, so an Error row can show that a
 * failed parse wrote nothing. Two more tests check that the usage text names every option with its
 * placeholder, and that the built program prints usage with status 0 for help but reports an
 * unknown option, followed by usage, on standard error with status 2.
 */
#include "app/QDAppOptions.h"

#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"

namespace {

// One case of the table; only the field that matches the outcome is read, and the other stays
// default-built.
struct Row {
    const char* name;
    std::vector<std::string> arguments;
    QDAppParseOutcome outcome;
    QDAppOptions expected;       // compared when the outcome is Run
    const char* errorFragment;   // looked for when the outcome is Error
};

// The defaulted trailing arguments let a row name only what it sets; the order must match the
// order QDAppOptions's braces take, bundle first and launch URL last.
QDAppOptions with(std::string bundle, std::string home, bool headless, std::string script = {},
                  std::string screenshot = {}, std::string url = {}) {
    return QDAppOptions{std::move(bundle), std::move(home), headless, std::move(script), std::move(screenshot),
                        std::move(url)};
}

}  // namespace

TEST(QDAppOptions, ParsesTheCommandLineAsCommonProgramsDo) {
    // The rows accept both "--opt value" and "--opt=value", make script or screenshot imply
    // headless, and take only one positional word, which must have a scheme. Help wins even over a
    // later unknown option.
    const std::vector<Row> rows{
        {"nothing", {}, QDAppParseOutcome::Run, with("", "", false), ""},
        {"folders as next arguments", {"--bundle", "b", "--home", "h"}, QDAppParseOutcome::Run,
         with("b", "h", false), ""},
        {"folders after '='", {"--bundle=b", "--home=h"}, QDAppParseOutcome::Run, with("b", "h", false), ""},
        {"headless", {"--headless"}, QDAppParseOutcome::Run, with("", "", true), ""},
        {"a script implies headless", {"--script", "s.txt"}, QDAppParseOutcome::Run,
         with("", "", true, "s.txt"), ""},
        {"a screenshot implies headless", {"--screenshot=g.png"}, QDAppParseOutcome::Run,
         with("", "", true, "", "g.png"), ""},
        {"a launch URL", {"fb123://authorize#token=x", "--headless"}, QDAppParseOutcome::Run,
         with("", "", true, "", "", "fb123://authorize#token=x"), ""},
        {"help wins over the rest", {"--home", "h", "--help", "--bogus"}, QDAppParseOutcome::Help, {}, ""},
        {"short help", {"-h"}, QDAppParseOutcome::Help, {}, ""},
        {"unknown option", {"--bogus"}, QDAppParseOutcome::Error, {}, "unknown option '--bogus'"},
        {"missing value at the end", {"--bundle"}, QDAppParseOutcome::Error, {}, "--bundle needs a value"},
        {"empty value after '='", {"--home="}, QDAppParseOutcome::Error, {}, "--home needs a value"},
        {"headless takes no value", {"--headless=yes"}, QDAppParseOutcome::Error, {}, "takes no value"},
        {"a stray word is no URL", {"grid"}, QDAppParseOutcome::Error, {}, "unexpected argument 'grid'"},
        {"two URLs", {"a://x", "b://y"}, QDAppParseOutcome::Error, {}, "unexpected argument 'b://y'"},
        {"script and screenshot together", {"--script", "s", "--screenshot", "g"}, QDAppParseOutcome::Error, {},
         "cannot be combined"},
    };
    for (const Row& row : rows) {
        // Tags any failure with the row's name so the failing case is identifiable.
        SCOPED_TRACE(row.name);
        QDAppOptions options;
        // A value no row expects, so Error rows can prove the parse left the options alone.
        options.homeDir = "untouched";
        std::string error;
        // ASSERT returns from the whole test, so a wrong outcome stops the remaining rows from
        // being checked.
        ASSERT_EQ(parseAppOptions(row.arguments, &options, &error), row.outcome);
        if (row.outcome == QDAppParseOutcome::Run) {
            EXPECT_EQ(options.bundleDir, row.expected.bundleDir);
            EXPECT_EQ(options.homeDir, row.expected.homeDir);
            EXPECT_EQ(options.headless, row.expected.headless);
            EXPECT_EQ(options.scriptFile, row.expected.scriptFile);
            EXPECT_EQ(options.screenshotFile, row.expected.screenshotFile);
            EXPECT_EQ(options.launchURL, row.expected.launchURL);
        } else if (row.outcome == QDAppParseOutcome::Error) {
            // Only a fragment is matched so the surrounding wording can change; the whole message
            // is printed on failure.
            EXPECT_NE(error.find(row.errorFragment), std::string::npos) << error;
            EXPECT_EQ(options.homeDir, "untouched") << "a failed parse leaves the options alone";
        }
    }
}

TEST(QDAppOptions, UsageNamesEveryOption) {
    const std::string usage = appUsage();
    // Each option must appear together with its placeholder, so "--bundle" alone would not satisfy
    // "--bundle DIR".
    for (const char* option : {"--bundle DIR", "--home DIR", "--headless", "--script FILE", "--screenshot FILE",
                               "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(QDAppOptions, TheProgramAnswersHelpAndBadOptionsAsCommonProgramsDo) {
    const ProgramRun help = runProgram({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    // rfind with position 0 can only match at the start, so this requires the output to begin with
    // the usage line.
    EXPECT_EQ(help.standardOutput.rfind("usage: quindara", 0), 0u) << help.standardOutput;

    const ProgramRun bad = runProgram({"--speed", "11"});
    // Status 2 marks a usage error, and the usage must follow the message on standard error.
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_NE(bad.standardError.find("unknown option '--speed'"), std::string::npos) << bad.standardError;
    EXPECT_NE(bad.standardError.find("usage: quindara"), std::string::npos);
}
