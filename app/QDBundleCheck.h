#pragma once
// Checks, before launch, that the bundle holds what the application cannot
// run without: a settings file "Quindara.plist" whose root is a dictionary
// and a "public.pem" holding the site's RSA public key. The settings reader
// and the encrypter themselves treat these files as optional (every setting
// then reads as absent), which would leave the user in front of a grid that
// can never load; the program refuses to start instead, saying why.
// A pure function of the folder's contents; any thread.

#include <optional>
#include <string>

// Why the bundle folder cannot be used, or nullopt when it can.
std::optional<std::string> bundleProblem(const std::string& bundleDir);
