/*
 * Turns a composed message into an xdg-email command line and starts it. handOff checks
 * isAvailable, writes each attachment into a fresh folder under the temporary directory with an
 * --attach pair for it, then appends the URI that mailtoURI builds from percent-encoded fields, an
 * HTML body first reduced by plainTextFromHTML. The enabled switch and the optional launcher sit
 * in one function-local static that every call shares; a set launcher receives the argument vector
 * in place of posix_spawnp.
 */
#include "platform/system/MailHandOff.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"

extern char** environ;

namespace {

constexpr const char* kProgram = "xdg-email";

// An empty launcher means the real program is started.
struct Settings {
    bool enabled = false;
    std::function<bool(const std::vector<std::string>&)> launcher;
};

Settings& settings() {
    static Settings instance;
    return instance;
}

// Splits PATH at ':' and answers true at the first folder holding an executable of that name;
// empty entries are skipped, and no PATH at all means unavailable.
bool isExecutableOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// The strings are copied because posix_spawnp takes non-const char pointers; argv[0] is the bare
// program name, so posix_spawnp searches PATH for it.
bool spawn(const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        NSLog(fmt::format("Could not start {}", kProgram));
        return false;
    }
    // A detached thread waits for the child so it is reaped without blocking the caller; true
    // means only that the program started.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

// RFC 3986 unreserved characters pass; everything else is %XX. Addresses keep
// their "@" readable. A line break becomes CRLF, as mail bodies want.
std::string percentEncode(const std::string& text, bool keepAt) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (keepAt && c == '@')) {
            out += static_cast<char>(c);
        } else if (c == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += "%0D%0A";
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

std::string joinedAddresses(const std::vector<std::string>& addresses) {
    std::string out;
    for (const auto& address : addresses) {
        // Empty addresses are skipped before any comma is added, so {"a@x", "", "b@y"} gives
        // a@x,b@y.
        if (address.empty()) continue;
        if (!out.empty()) out += ",";
        out += percentEncode(address, true);
    }
    return out;
}

}  // namespace

void MailHandOff::setEnabled(bool enabled) { settings().enabled = enabled; }

bool MailHandOff::isEnabled() { return settings().enabled; }

bool MailHandOff::isAvailable() {
    if (!settings().enabled) return false;
    return settings().launcher ? true : isExecutableOnPath(kProgram);
}

void MailHandOff::setLauncher(std::function<bool(const std::vector<std::string>&)> launcher) {
    settings().launcher = std::move(launcher);
}

std::string MailHandOff::mailtoURI(const Message& message) {
    std::string uri = "mailto:" + joinedAddresses(message.toRecipients);
    std::vector<std::string> fields;
    if (auto cc = joinedAddresses(message.ccRecipients); !cc.empty()) fields.push_back("cc=" + cc);
    if (auto bcc = joinedAddresses(message.bccRecipients); !bcc.empty()) fields.push_back("bcc=" + bcc);
    if (!message.subject.empty()) fields.push_back("subject=" + percentEncode(message.subject, false));
    const std::string body = message.bodyIsHTML ? plainTextFromHTML(message.body) : message.body;
    if (!body.empty()) fields.push_back("body=" + percentEncode(body, false));
    for (std::size_t i = 0; i < fields.size(); ++i) uri += (i == 0 ? "?" : "&") + fields[i];
    return uri;
}

std::string MailHandOff::plainTextFromHTML(const std::string& html) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}};
    std::string text;
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const std::size_t end = html.find('>', i);
            if (end == std::string::npos) break;  // an unfinished tag shows nothing
            std::string tag = html.substr(i + 1, end - i - 1);
            for (char& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
            // The tag is lowercased first; a block adds a break only if the text does not already
            // end in one, so "<p>a</p><p>b</p>" gives a, newline, b, newline, with no blank line
            // between.
            const bool opensBlock = tag == "p" || tag.rfind("p ", 0) == 0 || tag == "div" || tag.rfind("div ", 0) == 0;
            if (opensBlock && !text.empty() && text.back() != '\n') text += '\n';
            if (tag.rfind("br", 0) == 0 || tag == "/p" || tag == "/div" || tag == "/li") text += '\n';
            i = end + 1;
            continue;
        }
        if (html[i] == '&') {
            bool decoded = false;
            // Only the listed entities are decoded; any other, such as &copy;, stays literal, its
            // ampersand copied by the fallback below.
            for (const auto& [entity, character] : kEntities)
                if (html.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    text += character;
                    i += std::char_traits<char>::length(entity);
                    decoded = true;
                    break;
                }
            if (decoded) continue;
        }
        text += html[i++];
    }
    return text;
}

std::string MailHandOff::safeFileName(const std::string& fileName) {
    // Keeps the part after the last slash and turns every character other than a letter, digit,
    // dot, underscore or dash into an underscore: "../a b.txt" gives "a_b.txt".
    std::string base = fileName.substr(fileName.find_last_of('/') == std::string::npos ? 0 : fileName.find_last_of('/') + 1);
    std::string safe;
    for (unsigned char c : base) safe += (std::isalnum(c) || c == '.' || c == '_' || c == '-') ? char(c) : '_';
    while (!safe.empty() && (safe.front() == '.' || safe.front() == '-')) safe.erase(safe.begin());
    return safe.empty() ? "attachment" : safe;
}

bool MailHandOff::handOff(const Message& message) {
    if (!isAvailable()) return false;
    std::vector<std::string> argv{kProgram, "--utf8"};
    if (!message.attachments.empty()) {
        std::string folderTemplate = NSTemporaryDirectory() + "/mail-attachments-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so folderTemplate holds the created folder's path
        // afterwards.
        if (!mkdtemp(folderTemplate.data())) {
            NSLog("Could not make a folder for mail attachments");
            return false;
        }
        // Two files named report.pdf become 1-report.pdf and 2-report.pdf; a failed write returns
        // false before anything is started.
        for (std::size_t i = 0; i < message.attachments.size(); ++i) {
            const auto& attachment = message.attachments[i];
            // A number keeps two attachments of the same name apart.
            const std::string path = fmt::format("{}/{}-{}", folderTemplate, i + 1, safeFileName(attachment.fileName));
            if (!attachment.data.writeToFile(path, true)) {
                NSLog("Could not write a mail attachment");
                return false;
            }
            argv.push_back("--attach");
            argv.push_back(path);
        }
    }
    argv.push_back(mailtoURI(message));
    // The URI is the last argument; a test launcher receives exactly this vector.
    return settings().launcher ? settings().launcher(argv) : spawn(argv);
}
