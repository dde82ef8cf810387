/*
 * Checks where the standard folder functions point: everything lies under the home directory that
 * the test sets up, and each folder is created on demand. With no home setting, the home is a
 * quindara folder under XDG_DATA_HOME.
 */
#include "platform/foundation/NSPathUtilities.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "tests/support/TemporaryHome.h"

TEST(NSPathUtilities, StandardFoldersLieUnderTheHomeAndAreCreated) {
    TemporaryHome home;
    EXPECT_EQ(NSHomeDirectory(), home.path());
    // The temporary directory ends with a slash; the search paths do not.
    EXPECT_EQ(NSTemporaryDirectory(), home.path() + "/tmp/");
    EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/tmp"));
    struct Row {
        NSSearchPathDirectory directory;
        const char* relative;
    };
    const std::array<Row, 4> rows{{
        {NSDocumentDirectory, "/Documents"},
        {NSLibraryDirectory, "/Library"},
        {NSCachesDirectory, "/Library/Caches"},
        {NSPreferencesDirectory, "/Library/Preferences"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.relative);
        // The user domain gives exactly one path per folder, and that folder must exist after the
        // call.
        auto paths = NSSearchPathForDirectoriesInDomains(row.directory, NSUserDomainMask, true);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0], home.path() + row.relative);
        EXPECT_TRUE(std::filesystem::is_directory(paths[0]));
    }
    // The system domain gives no paths at all.
    EXPECT_TRUE(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSSystemDomainMask, true).empty());
}

TEST(NSPathUtilities, WithoutAHomeSettingTheDataFolderIsUsed) {
    TemporaryHome scratch;  // restores the environment afterwards
    const char* oldXDG = std::getenv("XDG_DATA_HOME");
    // Copied because the pointer returned by getenv may not stay valid across the setenv calls
    // below.
    std::string savedXDG = oldXDG ? oldXDG : "";
    ::unsetenv("QUINDARA_HOME");
    ::setenv("XDG_DATA_HOME", (scratch.path() + "/data").c_str(), 1);
    // With the home setting gone, the home becomes XDG_DATA_HOME plus "/quindara", and it is
    // created.
    EXPECT_EQ(NSHomeDirectory(), scratch.path() + "/data/quindara");
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path() + "/data/quindara"));
    // Puts XDG_DATA_HOME back as it was, or removes it, then sets the home setting to the scratch
    // path for the rest of the test.
    if (oldXDG)
        ::setenv("XDG_DATA_HOME", savedXDG.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    ::setenv("QUINDARA_HOME", scratch.path().c_str(), 1);
}
