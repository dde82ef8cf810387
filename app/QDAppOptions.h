#pragma once
// The program's command line:
//   quindara [--bundle DIR] [--home DIR] [--headless] [--script FILE]
//            [--screenshot FILE] [--help] [URL]
// Options take their value as the next argument or after "=" ("--home=DIR").
// A script implies headless; a screenshot is taken only without a script and
// implies headless too. The optional URL is one the desktop opens the
// program with (a login reply of the social network), left to the URL
// hand-off. Parsing is a pure function; usage() is the --help text.

#include <string>
#include <vector>

struct QDAppOptions {
    std::string bundleDir;       // empty: the bundle found beside the program
    std::string homeDir;         // empty: the default home folder
    bool headless = false;       // no window even when a display is available
    std::string scriptFile;      // run this script of driver actions, then end
    std::string screenshotFile;  // write the grid after its first page, then end
    std::string launchURL;       // the URL the program was started with, if any
};

enum class QDAppParseOutcome { Run, Help, Error };

QDAppParseOutcome parseAppOptions(const std::vector<std::string>& arguments, QDAppOptions* options,
                                  std::string* error);

std::string appUsage();
