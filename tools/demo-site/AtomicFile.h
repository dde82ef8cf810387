#pragma once
// Files the site writes for others to read (keys, the bundle's settings) are
// replaced whole: written to "<path>.tmp" with their final permission bits and
// renamed over the old file, so a reader never sees half a file.

#include <string>

namespace demosite {

// False with a reason on failure; the temporary file is removed then.
bool writeFileAtomically(const std::string& path, const std::string& contents, unsigned mode,
                         std::string* error);

}  // namespace demosite
