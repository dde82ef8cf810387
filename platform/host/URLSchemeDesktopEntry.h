#pragma once
// URLSchemeDesktopEntry: the desktop entry that makes the desktop start the
// application for URLs of its schemes ("x-scheme-handler/<scheme>" types),
// written on request (an installer step or a command-line option), never
// at an ordinary start.
//
// The entry runs the program with the URL as its one argument ("%u"); a
// second start hands the URL to the running instance (URLSchemeForwarder).
// Scheme names that are not valid (RFC 3986) are left out, and the program
// path is quoted as the desktop entry format asks, so neither can add lines
// or arguments to the entry.
//
// Stateless; any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSError;

class URLSchemeDesktopEntry final {
public:
    // The entry's text for the program at `executablePath` named `name`;
    // nullopt when the path is not absolute or holds control characters.
    static std::optional<std::string> text(const std::string& name, const std::string& executablePath,
                                           const std::vector<std::string>& schemes);
    // "$XDG_DATA_HOME/applications", else "$HOME/.local/share/applications".
    static std::optional<std::string> applicationsFolder();
    // Writes "<fileName>.desktop" into `folder` (made when missing) and
    // answers its path; the file replaces an older one atomically.
    static std::optional<std::string> install(const std::string& folder, const std::string& fileName,
                                              const std::string& name, const std::string& executablePath,
                                              const std::vector<std::string>& schemes,
                                              std::shared_ptr<NSError>* error = nullptr);
};
