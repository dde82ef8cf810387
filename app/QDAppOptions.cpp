/*
 * Parses the command line into QDAppOptions in one pass and renders the --help text. An argument
 * without a leading "-" is the launch URL: at most one is allowed, and it must contain ":".
 * "--headless" is a flag, and four options fill a string field from "=value" or from the next
 * argument. Everything goes into a local copy that is moved into *options only on Run, so Help and
 * Error leave the caller's options untouched.
 */
#include "app/QDAppOptions.h"

#include <fmt/format.h>

#include "platform/host/HeadlessScript.h"

namespace {

// Splits "--name=value"; `value` is set only when there was an "=".
void splitInlineValue(const std::string& argument, std::string* name, std::string* value, bool* hasValue) {
    const auto equals = argument.find('=');
    *hasValue = equals != std::string::npos;
    *name = *hasValue ? argument.substr(0, equals) : argument;
    // "--home=" gives hasValue with an empty value, which the caller rejects; "--x=a=b" keeps
    // "a=b", since only the first "=" splits.
    if (*hasValue) *value = argument.substr(equals + 1);
}

}  // namespace

QDAppParseOutcome parseAppOptions(const std::vector<std::string>& arguments, QDAppOptions* options,
                                  std::string* error) {
    QDAppOptions parsed;
    // error may be null; the outcome is Error either way.
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return QDAppParseOutcome::Error;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Arguments are checked in order: "--bogus --help" fails on "--bogus", while "--help
        // --bogus" gives Help.
        if (argument == "--help" || argument == "-h") return QDAppParseOutcome::Help;
        if (!argument.starts_with("-")) {
            // A second positional argument is refused, even one that contains ":".
            if (!parsed.launchURL.empty()) return fail(fmt::format("unexpected argument '{}'", argument));
            // The ":" test is the only check, so "x:" passes and a bare word such as "file" is
            // refused.
            if (argument.find(':') == std::string::npos)
                return fail(fmt::format("unexpected argument '{}' (only a URL may be given)", argument));
            parsed.launchURL = argument;
            continue;
        }
        std::string name, value;
        bool hasValue = false;
        splitInlineValue(argument, &name, &value, &hasValue);
        if (name == "--headless") {
            if (hasValue) return fail("--headless takes no value");
            parsed.headless = true;
            continue;
        }
        // Giving an option again overwrites it, so the last value wins.
        std::string* target = name == "--bundle"       ? &parsed.bundleDir
                              : name == "--home"       ? &parsed.homeDir
                              : name == "--script"     ? &parsed.scriptFile
                              : name == "--screenshot" ? &parsed.screenshotFile
                                                       : nullptr;
        if (!target) return fail(fmt::format("unknown option '{}'", name));
        if (!hasValue) {
            if (i + 1 >= arguments.size()) return fail(fmt::format("{} needs a value", name));
            // The next argument is taken even when it starts with "-": "--home --headless" sets
            // homeDir to "--headless".
            value = arguments[++i];
        }
        // Catches both "--home=" and an empty next argument.
        if (value.empty()) return fail(fmt::format("{} needs a value", name));
        *target = value;
    }
    if (!parsed.scriptFile.empty() && !parsed.screenshotFile.empty())
        return fail("--script and --screenshot cannot be combined (a script takes its own screenshots)");
    // A script or a screenshot forces headless even without --headless.
    if (!parsed.scriptFile.empty() || !parsed.screenshotFile.empty()) parsed.headless = true;
    *options = std::move(parsed);
    return QDAppParseOutcome::Run;
}

std::string appUsage() {
    return "usage: quindara [options] [URL]\n"
           "\n"
           "Shows the gallery's card grid, in a window when a display is available.\n"
           "\n"
           "options:\n"
           "  --bundle DIR       the bundle folder (Quindara.plist, public.pem, images, fonts)\n"
           "  --home DIR         the user's data folder (settings, login, caches)\n"
           "  --headless         run without a window even when a display is available\n"
           "  --script FILE      run a script of driver actions headless, then end;\n"
           "                     the exit status is not zero when a line fails\n"
           "  --screenshot FILE  headless: write the grid once its first page has loaded,\n"
           "                     print the file's path and end\n"
           "  --help             show this text\n"
           "\n"
           "script lines:\n" +
           HeadlessScript::usage();
}
