#pragma once
// The demo site's command line:
//   quindara-demo-site --data DIR [--port N] [--bundle DIR] [--test-mode] [--seed N]
//                      [--user NAME] [--password TEXT] [--message TEXT] [--message-id N] [--quiet] [--help]
// Parsing is a pure function; usage() is the --help text.

#include <cstdint>
#include <string>
#include <vector>

namespace demosite {

struct DemoSiteOptions {
    std::string dataDir;        // keys, database and (by default) the bundle folder
    int port = 0;               // 0: any free port
    std::string bundleDir;      // empty: <dataDir>/bundle
    bool testMode = false;      // serve the /_demo/ endpoints
    std::uint32_t seed = 1;     // catalogue, pictures and the random order
    std::string demoUser = "demo";
    std::string demoPassword = "demo";
    std::string message;        // a broadcast message from the start, or none
    std::int64_t messageId = 1;  // the id of that message
    bool logRequests = true;    // one line per request on standard error

    std::string bundleFolder() const;
};

enum class ParseOutcome { Run, Help, Error };

ParseOutcome parseDemoSiteOptions(const std::vector<std::string>& arguments, DemoSiteOptions* options,
                                  std::string* error);

std::string demoSiteUsage();

}  // namespace demosite
