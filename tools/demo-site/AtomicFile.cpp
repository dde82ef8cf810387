/*
 * Replaces a file in one step. It creates or truncates "<path>.tmp", forces the mode, writes until
 * every byte is out, closes it, then renames it over `path`. Any failure stops the later steps and
 * removes the temporary.
 */
#include "tools/demo-site/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace demosite {

bool writeFileAtomically(const std::string& path, const std::string& contents, unsigned mode,
                         std::string* error) {
    // The temporary sits beside the target, so the rename stays inside one directory.
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    bool ok = fd >= 0;
    if (ok) ok = ::fchmod(fd, mode) == 0;  // an older temporary may have other bits
    std::size_t done = 0;
    // A short write continues from `done`, EINTR is retried, and a zero or negative return ends
    // the loop with a failure.
    while (ok && done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // A failed close also counts as failure, so a file whose close failed is never renamed into
    // place.
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        if (error) *error = fmt::format("cannot write {}: {}", path, std::strerror(errno));
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace demosite
