/*
 * Checks bundleProblem on a freshly assembled bundle, which must pass, and on copies each spoilt
 * in one way by a shared table, which must give a message containing that row's fragment. The same
 * table then drives the program run with that bundle, which must exit with status 1 and print a
 * prefixed message on standard error.
 */
#include "app/QDBundleCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/app/AppTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Writes in binary mode so the broken content lands byte for byte, replacing whatever file the
// bundle had.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// A bundle spoilt in one way, and what the message must say.
struct Spoilt {
    const char* name;
    // Changes an already assembled bundle in place, so it must run after assembleBundle.
    std::function<void(const fs::path& bundle)> spoil;
    const char* messageFragment;
};

// A function-local static builds the table once and lets both tests share it.
const std::vector<Spoilt>& spoiltBundles() {
    static const std::vector<Spoilt> rows{
        {"no settings file", [](const fs::path& b) { fs::remove(b / "Quindara.plist"); },
         "Quindara.plist is missing"},
        {"settings file is not a property list", [](const fs::path& b) { writeFile(b / "Quindara.plist", "<plist><dict><key>"); },
         "is not a property list holding a dictionary"},
        {"settings root is not a dictionary",
         [](const fs::path& b) {
             // A well-formed property list with an array at the root gets the same message as an
             // unparsable file, so the check covers both the parse and the root's type.
             writeFile(b / "Quindara.plist",
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
         },
         "is not a property list holding a dictionary"},
        {"settings file is a folder",
         [](const fs::path& b) {
             fs::remove(b / "Quindara.plist");
             // A folder in the file's place must be reported as missing, not as unreadable.
             fs::create_directory(b / "Quindara.plist");
         },
         "Quindara.plist is missing"},
        {"no public key", [](const fs::path& b) { fs::remove(b / "public.pem"); }, "public.pem is missing"},
        {"public key file holds no key", [](const fs::path& b) { writeFile(b / "public.pem", "not a key\n"); },
         "holds no RSA public key"},
        {"public key cut short",
         [](const fs::path& b) {
             std::ifstream in(b / "public.pem");
             std::string text((std::istreambuf_iterator<char>(in)), {});
             // Keeps only the first half of the key's text, so a file that begins like a key but
             // ends early must still be refused.
             writeFile(b / "public.pem", text.substr(0, text.size() / 2));
         },
         "holds no RSA public key"},
    };
    return rows;
}

}  // namespace

TEST(QDBundleCheck, AcceptsTheDemoSiteBundleAndNamesWhatIsWrongWithASpoiltOne) {
    TemporaryFolder folder;
    assembleBundle(folder.path());
    EXPECT_EQ(bundleProblem(folder.path()), std::nullopt);
    // value_or turns a missing message into an empty string, so the check fails if an absent
    // folder were accepted.
    EXPECT_NE(bundleProblem(folder.path() + "/absent").value_or(""), "");

    for (const Spoilt& row : spoiltBundles()) {
        SCOPED_TRACE(row.name);
        // A fresh folder per row keeps one row's damage from reaching the next.
        TemporaryFolder spoilt;
        assembleBundle(spoilt.path());
        row.spoil(spoilt.path());
        const auto problem = bundleProblem(spoilt.path());
        // ASSERT, because the next line dereferences problem.
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find(row.messageFragment), std::string::npos) << *problem;
    }
}

// The program itself: a clear message and a failing exit status, never a crash.
TEST(QDBundleCheck, TheProgramRefusesASpoiltBundleWithAMessageAndExitStatusOne) {
    for (const Spoilt& row : spoiltBundles()) {
        SCOPED_TRACE(row.name);
        TemporaryFolder spoilt;
        assembleBundle(spoilt.path());
        row.spoil(spoilt.path());
        const ProgramRun run = runProgram({"--bundle", spoilt.path(), "--headless"});
        EXPECT_EQ(run.exitStatus, 1);
        // The message must carry the program's name prefix as well as the row's fragment.
        EXPECT_NE(run.standardError.find(std::string("quindara: ")), std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find(row.messageFragment), std::string::npos) << run.standardError;
    }
}
