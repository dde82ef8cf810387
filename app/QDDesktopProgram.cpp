/*
 * Finds the quindara-desktop executable beside the running one through /proc/self/exe and replaces
 * this process with it.
 */
#include "app/QDDesktopProgram.h"

#include <limits.h>
#include <unistd.h>

#include <filesystem>

std::string desktopProgramPath() {
    char executable[PATH_MAX];
    // readlink writes no terminator; the returned length bounds the string, and 0 or -1 gives an
    // empty path.
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0) return {};
    return (std::filesystem::path(std::string(executable, length)).parent_path() / "quindara-desktop").string();
}

void execDesktopProgram(char** argv) {
    const std::string path = desktopProgramPath();
    if (path.empty() || ::access(path.c_str(), X_OK) != 0) return;
    ::execv(path.c_str(), argv);
}
