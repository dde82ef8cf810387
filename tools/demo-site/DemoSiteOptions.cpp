/*
 * Turns the demo site's command-line words into a DemoSiteOptions value and supplies the --help
 * text. parseDemoSiteOptions walks the arguments once and fills a fresh options value. It hands
 * that value to the caller only when every argument was understood and --data was given, so a
 * failed parse or a help request leaves the caller's options untouched. Numeric options go through
 * parseNumber, which accepts plain decimal digits up to a limit set per option. bundleFolder()
 * works out the default bundle location from the data folder.
 */
#include "tools/demo-site/DemoSiteOptions.h"

#include <filesystem>

#include <fmt/format.h>

namespace demosite {
namespace {

// Accepts one to ten decimal digits with no sign or blanks. Ten digits are at most 9999999999,
// which fits easily in 64 bits, so the limit check after the loop is exact: with limit 65535,
// "65535" passes and "65536" fails. On failure *value is left as it was.
bool parseNumber(const std::string& text, std::uint64_t limit, std::uint64_t* value) {
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (number > limit) return false;
    *value = number;
    return true;
}

}  // namespace

// An explicit --bundle wins; otherwise the folder is "bundle" inside the data folder, so data
// "/tmp/d" gives "/tmp/d/bundle".
std::string DemoSiteOptions::bundleFolder() const {
    return bundleDir.empty() ? (std::filesystem::path(dataDir) / "bundle").string() : bundleDir;
}

std::string demoSiteUsage() {
    return "usage: quindara-demo-site --data DIR [--port N] [--bundle DIR] [--test-mode] [--seed N]\n"
           "                          [--user NAME] [--password TEXT] [--message TEXT] [--message-id N]\n"
           "                          [--quiet]\n"
           "\n"
           "Serves a demo of the site server's REST interface, its pictures and pages on\n"
           "127.0.0.1 only, and prints \"Demo site: http://127.0.0.1:PORT/\" as its first line.\n"
           "\n"
           "  --data DIR       keeps the site's key pair, database and bundle folder (made if missing)\n"
           "  --port N         port to listen on; 0 or absent picks a free one\n"
           "  --bundle DIR     where to write Quindara.plist, Info.plist and public.pem (default DIR/bundle)\n"
           "  --test-mode      also serve /_demo/last-request, /_demo/requests, /_demo/message\n"
           "                   and the controls /_demo/fail, /_demo/hold and /_demo/release\n"
           "                   (they show opened credentials, passwords included)\n"
           "  --seed N         seed of the catalogue, the pictures and the random order (default 1)\n"
           "  --user NAME      the demo account's user name (default demo)\n"
           "  --password TEXT  the demo account's password (default demo)\n"
           "  --message TEXT   a broadcast message for the control endpoint\n"
           "  --message-id N   the message's id (1 unless given); the application shows a message\n"
           "                   once, and only when its id is larger than the last one it showed\n"
           "  --quiet          no request log on standard error\n"
           "  --help           this text\n"
           "\n"
           "SIGTERM or SIGINT stops the site cleanly.\n";
}

ParseOutcome parseDemoSiteOptions(const std::vector<std::string>& arguments, DemoSiteOptions* options,
                                  std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return ParseOutcome::Error;
    };
    DemoSiteOptions parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Help is reported the moment it is seen, so options after it are not checked, while an
        // unknown option before it ends the parse with an error instead.
        if (argument == "--help" || argument == "-h") return ParseOutcome::Help;
        if (argument == "--test-mode") {
            parsed.testMode = true;
            continue;
        }
        if (argument == "--quiet") {
            parsed.logRequests = false;
            continue;
        }
        // Every other known option takes the next word as its value, even one that starts with
        // "--", so "--user --quiet" sets the user name to "--quiet".
        const bool takesValue = argument == "--data" || argument == "--port" || argument == "--bundle" ||
                                argument == "--seed" || argument == "--user" || argument == "--password" ||
                                argument == "--message" || argument == "--message-id";
        if (!takesValue) return fail(fmt::format("unknown option \"{}\"", argument));
        if (i + 1 >= arguments.size()) return fail(fmt::format("{} needs a value", argument));
        // Moves past the value here, so the loop's own increment lands on the next option.
        const std::string& value = arguments[++i];
        std::uint64_t number = 0;
        if (argument == "--data") {
            parsed.dataDir = value;
        } else if (argument == "--bundle") {
            parsed.bundleDir = value;
        } else if (argument == "--port") {
            if (!parseNumber(value, 65535, &number)) return fail(fmt::format("--port \"{}\" is not 0 to 65535", value));
            parsed.port = static_cast<int>(number);
        } else if (argument == "--seed") {
            if (!parseNumber(value, 0xFFFFFFFFULL, &number))
                return fail(fmt::format("--seed \"{}\" is not a number from 0 to 4294967295", value));
            parsed.seed = static_cast<std::uint32_t>(number);
        } else if (argument == "--user") {
            parsed.demoUser = value;
        } else if (argument == "--password") {
            parsed.demoPassword = value;
        } else if (argument == "--message-id") {
            // The id must be at least 1 and at most the largest signed 64-bit value, so the cast
            // below cannot turn negative.
            if (!parseNumber(value, 0x7FFFFFFFFFFFFFFFULL, &number) || number == 0)
                return fail(fmt::format("--message-id \"{}\" is not a positive number", value));
            parsed.messageId = static_cast<std::int64_t>(number);
        } else {
            parsed.message = value;
        }
    }
    // Checked after the loop so --data may appear anywhere; an option given twice simply keeps its
    // last value.
    if (parsed.dataDir.empty()) return fail("--data DIR is required");
    *options = std::move(parsed);
    return ParseOutcome::Run;
}

}  // namespace demosite
