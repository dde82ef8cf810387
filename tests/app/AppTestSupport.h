#pragma once
// Helpers of the application's tests: a bundle folder assembled as
// scripts/run-app does (the demo site's settings and key, the application's
// information file, the images and fonts made at build time), and running
// the built program as a child process.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A fresh temporary folder, removed at destruction.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Fills `folder` with the bundle of the test program's demo site.
void assembleBundle(const std::string& folder);

// Keeps `password` in the Secret Service under the application's keychain
// service, as a login of an earlier run left it. Empty when kept, else why
// not (no D-Bus session bus, no Secret Service). `forgetKeptPassword` removes
// it and puts the in-memory keychain back.
std::string keepPasswordAsAnEarlierRunDid(const std::string& username, const std::string& password);
void forgetKeptPassword(const std::string& username);

struct ProgramRun {
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs the built `quindara` with these arguments and waits for it to end
// (turning this process's main run loop meanwhile when asked, for a program
// that talks to this process). Its home is `home`, or a temporary folder when
// empty; its analytics hits and crash reports go to the test program's demo site.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::string& home = {},
                      bool turnRunLoop = false);

// Writes `script` into `folder` and runs the program on it, with the bundle that
// assembleBundle() made in folder/bundle. With a `keptName`, the screenshots the
// script wrote into `folder` are copied to <temporary folder>/<keptName>, where a
// person can look at them after the run.
ProgramRun runProgramScript(const std::string& folder, const std::string& home, const std::string& script,
                            const std::string& keptName = {});

// The site's API path of a page of cards ("cards/<source>/<period>/<sort>/<page>").
std::string cardsPath(int period, int sort, int page, int source = 0);

// Writes the user defaults of a home whose user has seen the gestures guide;
// with a user name, that user's login is kept there too.
void writeHomeDefaults(const std::string& home, const std::string& username = {});

// A PNG file's pixels (empty when it cannot be read); at() is 0xRRGGBB.
struct PngPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint32_t at(int x, int y) const;
};
PngPicture readPngPicture(const std::string& path);
