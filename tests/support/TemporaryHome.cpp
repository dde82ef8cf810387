/*
 * Creates a private temporary folder and points QUINDARA_HOME at it; on destruction it deletes the
 * folder and restores or unsets the earlier value.
 */
#include "tests/support/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TemporaryHome::TemporaryHome() {
    if (const char* old = std::getenv("QUINDARA_HOME")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "quindara-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place; on failure this throws before the
    // variable is changed, and the destructor does not run.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    ::setenv("QUINDARA_HOME", path_.c_str(), 1);
}

TemporaryHome::~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (hadPrevious_)
        ::setenv("QUINDARA_HOME", previous_.c_str(), 1);
    else
        ::unsetenv("QUINDARA_HOME");
}
