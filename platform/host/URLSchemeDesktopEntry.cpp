/*
 * Builds a desktop entry that registers the program as the handler of its URL schemes, and
 * installs it as a file. text checks the program path, keeps only valid scheme names as
 * x-scheme-handler types, and escapes the name and the path so neither can break a line or the
 * Exec quoting. install checks the file name, calls text, creates the folder, and writes through a
 * temporary file that a rename puts in place. applicationsFolder picks the folder by the XDG rule,
 * and failures come back as POSIX-domain NSError values.
 */
#include "platform/host/URLSchemeDesktopEntry.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

namespace {

// Any byte below 0x20, or DEL, counts; a newline in a path or name could otherwise start a new key
// line in the entry.
bool hasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// The first byte must be a letter, then letters, digits, '+', '-' or '.': "web+foo" passes, "1abc"
// and "a b" do not. The casts keep high bytes from reaching the ctype calls as negative values.
bool isValidScheme(const std::string& scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// A string value: backslashes doubled, line ends written as escapes.
std::string stringValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// One quoted argument of Exec: ", `, $ and \ escaped by a backslash, then
// the string rule over that (backslashes doubled again), and % as %%.
std::string execArgument(const std::string& argument) {
    // Worked through: /a"b becomes "/a\"b" after this pass and "/a\\"b" after the next; /x%y
    // becomes "/x%%y", so the desktop does not read %y as a field code.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

std::shared_ptr<NSError> makeError(int code, const std::string& description) {
    return NSError::errorWithDomain(NSPOSIXErrorDomain, code,
                                    Value::dictionary({{NSLocalizedDescriptionKey, description}}));
}

}  // namespace

std::optional<std::string> URLSchemeDesktopEntry::text(const std::string& name, const std::string& executablePath,
                                                       const std::vector<std::string>& schemes) {
    // An empty or relative path, or one with control characters, yields nullopt, which install
    // reports as EINVAL.
    if (executablePath.empty() || executablePath[0] != '/' || hasControlCharacters(executablePath)) return std::nullopt;
    std::string mimeTypes;
    for (const auto& scheme : schemes)
        if (isValidScheme(scheme)) mimeTypes += fmt::format("x-scheme-handler/{};", scheme);
    std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    // An empty name falls back to a fixed default name.
    entry += fmt::format("Name={}\n", stringValue(name.empty() ? "Quindara" : name));
    // %u stays unescaped so the desktop puts the one URL being opened there.
    entry += fmt::format("Exec={} %u\n", execArgument(executablePath));
    entry += "Terminal=false\nCategories=Graphics;Viewer;\n";
    // With no valid scheme, the MimeType line is left out.
    if (!mimeTypes.empty()) entry += fmt::format("MimeType={}\n", mimeTypes);
    return entry;
}

std::optional<std::string> URLSchemeDesktopEntry::applicationsFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is tried; nullopt when neither is absolute.
    if (data && data[0] == '/') return std::string(data) + "/applications";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/applications";
    return std::nullopt;
}

std::optional<std::string> URLSchemeDesktopEntry::install(const std::string& folder, const std::string& fileName,
                                                          const std::string& name, const std::string& executablePath,
                                                          const std::vector<std::string>& schemes,
                                                          std::shared_ptr<NSError>* error) {
    auto fail = [error](int code, const std::string& description) -> std::optional<std::string> {
        if (error) *error = makeError(code, description);
        return std::nullopt;
    };
    // The file name is ours to choose, but keep it a plain name all the same.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName[0] == '.' ||
        hasControlCharacters(fileName))
        return fail(EINVAL, "not a plain file name: " + fileName);
    auto entry = text(name, executablePath, schemes);
    if (!entry) return fail(EINVAL, "the program path must be absolute and plain: " + executablePath);
    std::error_code ec;
    // An existing folder is not an error; ec carries failures such as a permission error.
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(ec.value(), fmt::format("{}: {}", folder, ec.message()));
    const std::string path = fmt::format("{}/{}.desktop", folder, fileName);
    // The temporary name ends in the process id rather than .desktop, so two processes installing
    // at once write different files.
    const std::string temporary = fmt::format("{}/.{}.desktop.{}", folder, fileName, getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << *entry;
        out.close();
        // Checked after close so a failed flush counts too, and the partial temporary is removed.
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return fail(EIO, "could not write " + temporary);
        }
    }
    // A rename within one folder replaces an older entry in one step, so a reader sees the old
    // file or the new one, never a half-written one. errno is saved before remove can change it.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        std::filesystem::remove(temporary, ec);
        return fail(code, fmt::format("{}: {}", path, std::strerror(code)));
    }
    return path;
}
