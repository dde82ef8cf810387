#pragma once
// What the content model needs to know of the login to word its titles and
// paths: whether credentials are stored, and the stored user name.
//
// The authentication manager is the source of truth; it registers itself
// through setSource() when it is made, and until then the user counts as
// logged out. current() asks the source afresh on every call (so a login
// lost outside the application shows at once); call it on the main thread,
// where the source lives.

#include <functional>
#include <optional>
#include <string>

struct QDLoginState {
    bool hasCredentials = false;
    std::optional<std::string> username;

    // The login as the registered source reports it now.
    static QDLoginState current();
    // Replaces the source; an empty function goes back to "logged out".
    static void setSource(std::function<QDLoginState()> source);
};
